#pragma once

#include <cstdint>
#include <memory>

// Puts one RTP audio stream's packets back in sequence order. 32 slots
// (sequence number modulo 32) share one 64 KiB block; each holds the RTP
// header fields and up to 2048 payload bytes. Sequence numbers compare in
// 16-bit serial arithmetic, so 65535 is followed by 0.
//
// Packets are handed out without waiting for missing ones: a gap at the
// front is skipped for good. A packet before the front is late and dropped;
// one 32 or more ahead restarts the ring at itself; a second copy of a held
// packet is dropped. A payload over 2048 bytes does not fit a slot and the
// packet is dropped. With the AAC selector payloads are kept as length 0
// (no AAC decoder runs here).
//
// One thread at a time.
class AudioPacketRing
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kSlotBytes = 2048;
    static constexpr int kMinPacket = 12;
    static constexpr int kMaxPacket = 32768;

    // Throws std::bad_alloc.
    explicit AudioPacketRing(int selector);

    // False when the packet was refused or dropped.
    bool put(const uint8_t *packet, int length);
    // The next packet's payload (valid until the next call), or none.
    const uint8_t *take(int *length);
    // Empties every slot; with a sequence number the ring starts there,
    // without one it is empty until the next packet.
    void reset();
    void reset(uint16_t sequence);

    bool isEmpty() const { return m_empty; }
    uint16_t first() const { return m_first; }

private:
    struct Slot {
        bool available = false;
        uint8_t flags = 0;
        uint8_t payloadType = 0;
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        uint32_t ssrc = 0;
        int length = 0;
        uint8_t *audio = nullptr;
    };
    void clearSlots();

    int m_selector;
    bool m_empty = true;
    uint16_t m_first = 0;
    uint16_t m_last = 0;
    std::unique_ptr<uint8_t[]> m_block;
    Slot m_slots[kSlots];
};
