/*
 * Reorders RTP packets through a window of 32 slots that runs from m_first to m_last. put() files
 * a packet under its sequence number modulo 32 and moves m_last up; take() reads the slot at
 * m_first and moves the front on. Both ends wrap with the 16-bit sequence number, so they are
 * compared through isBefore() and not with a plain less-than.
 */
#include "receiverview/airplay/audiopacketring.h"

#include "receiverview/airplay/airplay_raopservice.h"

#include <cstring>

namespace
{
// a is before b in 16-bit serial arithmetic.
bool isBefore(uint16_t a, uint16_t b)
{
    // For a = 65535 and b = 0 the difference is 65535, whose top bit is set, so 65535 comes before
    // 0.
    return (uint16_t(a - b) & 0x8000) != 0;
}

uint32_t read32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
} // namespace

AudioPacketRing::AudioPacketRing(int selector)
    : m_selector(selector), m_block(new uint8_t[kSlots * kSlotBytes])
{
    for (int i = 0; i < kSlots; ++i) {
        m_slots[i].audio = m_block.get() + i * kSlotBytes;
    }
}

bool AudioPacketRing::put(const uint8_t *packet, int length)
{
    if (!packet || length < kMinPacket || length > kMaxPacket) {
        return false;
    }
    const int payload = length - kMinPacket;
    if (payload > kSlotBytes) {
        return false;
    }
    const uint16_t sequence = uint16_t(packet[2] << 8 | packet[3]);
    if (!m_empty && isBefore(sequence, m_first)) {
        return false;
    }
    // With the front at 10, packet 41 is 31 ahead and still fits, while 42 would land in the slot
    // of 10 and restarts the ring.
    if (!m_empty && int16_t(uint16_t(sequence - m_first)) >= kSlots) {
        reset(sequence);
    }
    Slot &slot = m_slots[sequence % kSlots];
    if (slot.available && slot.sequence == sequence) {
        return false;
    }
    slot.flags = packet[0];
    slot.payloadType = packet[1];
    slot.sequence = sequence;
    slot.timestamp = read32(packet + 4);
    slot.ssrc = read32(packet + 8);
    slot.available = true;
    if (m_selector == AudioCodecPcm || m_selector == AudioCodecAlac) {
        std::memcpy(slot.audio, packet + kMinPacket, size_t(payload));
        slot.length = payload;
    } else {
        slot.length = 0;
    }
    if (m_empty) {
        m_first = sequence;
        m_last = sequence;
        m_empty = false;
    } else if (isBefore(m_last, sequence)) {
        m_last = sequence;
    }
    return true;
}

const uint8_t *AudioPacketRing::take(int *length)
{
    *length = 0;
    if (m_empty || isBefore(m_last, m_first)) {
        return nullptr;
    }
    Slot &slot = m_slots[m_first % kSlots];
    // The front moves even when the slot is empty, so a null result can mean one missing packet
    // rather than an empty ring.
    ++m_first;
    if (!slot.available) {
        return nullptr;
    }
    slot.available = false;
    *length = slot.length;
    return slot.audio;
}

void AudioPacketRing::clearSlots()
{
    for (Slot &slot : m_slots) {
        slot.available = false;
        slot.length = 0;
    }
}

void AudioPacketRing::reset()
{
    clearSlots();
    m_empty = true;
}

void AudioPacketRing::reset(uint16_t sequence)
{
    clearSlots();
    m_first = sequence;
    // One before the first, which take() reads as nothing held; the put() that restarted the ring
    // then raises it to its own packet.
    m_last = uint16_t(sequence - 1);
}
