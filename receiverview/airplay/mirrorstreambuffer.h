#pragma once

#include <cstdint>
#include <memory>

// Reassembles one connection's mirror stream: packets of a 128-byte header
// (payload length in bytes 0-3 and type in bytes 4-5, little-endian; the rest
// is ignored) followed by the payload. Bytes may arrive cut anywhere; each
// complete packet is handed to the sink once, in stream order.
//
// Both buffers (2 MiB each) are allocated once, at construction. A chunk
// larger than the free room is taken in pieces, with a parse between them,
// so no byte of a well-formed stream is ever dropped. A header whose packet
// could never fit (128 + length over 2 MiB) ends the stream: append()
// returns Overlong and the held bytes are dropped; the owner closes the
// connection. A filter may refuse a type: parsing then stops at that header
// for good (its bytes stay), and once the buffer is full further chunks are
// dropped, until reset().
//
// One thread at a time.
class MirrorStreamBuffer
{
public:
    static constexpr int kCapacity = 2 * 1024 * 1024;
    static constexpr int kHeaderSize = 128;

    // The payload is valid only during the call.
    using PacketSink = void (*)(void *context, const uint8_t *payload, int length, uint16_t type);
    // False for a type that stops parsing.
    using TypeFilter = bool (*)(uint16_t type);

    enum Result {
        Parsed,   // everything taken in; complete packets delivered
        Dropped,  // bytes did not fit behind a stopped header and were dropped
        Overlong, // a packet can never fit: the stream is unusable
    };

    // Throws std::bad_alloc when the buffers cannot be had.
    MirrorStreamBuffer(PacketSink sink, void *context, TypeFilter filter = nullptr);

    Result append(const uint8_t *data, int count);
    void reset() { m_used = 0; }
    int used() const { return m_used; }
    // The header waiting at the front, when a whole one is held.
    bool frontHeader(uint32_t *length, uint16_t *type) const;
    // The length of the header that ended the stream (Overlong), for the log.
    uint32_t overlongLength() const { return m_overlongLength; }

private:
    // Delivers what is complete; false when the stream is unusable.
    bool parse();

    PacketSink m_sink;
    void *m_context;
    TypeFilter m_filter;
    std::unique_ptr<uint8_t[]> m_assembly;
    std::unique_ptr<uint8_t[]> m_payload;
    int m_used = 0;
    uint32_t m_overlongLength = 0;
};
