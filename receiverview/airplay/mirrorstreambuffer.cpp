#include "receiverview/airplay/mirrorstreambuffer.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t readLength(const uint8_t *header)
{
    return uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
           uint32_t(header[3]) << 24;
}

uint16_t readType(const uint8_t *header)
{
    return uint16_t(header[4] | header[5] << 8);
}
} // namespace

MirrorStreamBuffer::MirrorStreamBuffer(PacketSink sink, void *context, TypeFilter filter)
    : m_sink(sink), m_context(context), m_filter(filter), m_assembly(new uint8_t[kCapacity]),
      m_payload(new uint8_t[kCapacity])
{
}

MirrorStreamBuffer::Result MirrorStreamBuffer::append(const uint8_t *data, int count)
{
    if (!data || count <= 0) {
        return Parsed;
    }
    while (count > 0) {
        const int room = kCapacity - m_used;
        if (room == 0) {
            // Only a stopped header keeps a full buffer from draining.
            return Dropped;
        }
        const int piece = std::min(room, count);
        std::memcpy(m_assembly.get() + m_used, data, size_t(piece));
        m_used += piece;
        data += piece;
        count -= piece;
        if (!parse()) {
            m_used = 0;
            return Overlong;
        }
    }
    return Parsed;
}

bool MirrorStreamBuffer::frontHeader(uint32_t *length, uint16_t *type) const
{
    if (m_used < kHeaderSize) {
        return false;
    }
    *length = readLength(m_assembly.get());
    *type = readType(m_assembly.get());
    return true;
}

bool MirrorStreamBuffer::parse()
{
    int start = 0;
    while (m_used - start >= kHeaderSize) {
        const int held = m_used - start;
        const uint8_t *header = m_assembly.get() + start;
        const uint32_t length = readLength(header);
        const uint16_t type = readType(header);
        if (m_filter && !m_filter(type)) {
            // Stays in place: every later parse stops at it again.
            break;
        }
        if (length == 0) {
            if (held > kHeaderSize) {
                start += kHeaderSize;
                continue;
            }
            break;
        }
        // In 64 bits: a length near 2^32 must not wrap into a small total.
        const uint64_t total = uint64_t(kHeaderSize) + length;
        if (total > uint64_t(kCapacity)) {
            m_overlongLength = length;
            return false;
        }
        if (uint64_t(held) < total) {
            break;
        }
        std::memcpy(m_payload.get(), header + kHeaderSize, length);
        start += int(total);
        m_sink(m_context, m_payload.get(), int(length), type);
    }
    if (start > 0) {
        m_used -= start;
        if (m_used > 0) {
            std::memmove(m_assembly.get(), m_assembly.get() + start, size_t(m_used));
        }
    }
    return true;
}
