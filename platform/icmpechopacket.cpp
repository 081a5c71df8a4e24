/*
 * Builds echo requests and recognises their replies in plain byte buffers, with no state between
 * calls. Numbers are put together byte by byte, most significant first, so neither the host's byte
 * order nor the buffer's alignment matters. isAwaitedReply() checks lengths before it reads the
 * bytes they cover.
 */
#include "platform/icmpechopacket.h"

namespace IcmpEchoPacket
{

namespace
{
uint16_t readBigEndian16(const uint8_t *data)
{
    return uint16_t((data[0] << 8) | data[1]);
}

uint32_t readBigEndian32(const uint8_t *data)
{
    return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) |
           uint32_t(data[3]);
}
} // namespace

uint16_t checksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        sum += readBigEndian16(data + i);
    }
    // An odd last byte counts as the high half of a word padded with zero.
    if (i < size) {
        sum += uint32_t(data[i]) << 8;
    }
    // One fold can carry again: 0x1FFFF becomes 0x10000, then 0x0001.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return uint16_t(~sum);
}

QByteArray buildRequest(uint16_t identifier, uint16_t sequence, const QByteArray &payload)
{
    QByteArray message(kHeaderBytes, '\0');
    message[0] = char(kEchoRequest);
    message[4] = char(identifier >> 8);
    message[5] = char(identifier & 0xff);
    message[6] = char(sequence >> 8);
    message[7] = char(sequence & 0xff);
    message.append(payload);
    // Summed while bytes 2 and 3 are still zero: identifier 1, sequence 1 and no payload add up to
    // 0x0802, complemented 0xF7FD.
    const uint16_t sum =
        checksum(reinterpret_cast<const uint8_t *>(message.constData()), size_t(message.size()));
    message[2] = char(sum >> 8);
    message[3] = char(sum & 0xff);
    return message;
}

bool isAwaitedReply(const uint8_t *data, size_t size, uint32_t sender, const Expectation &expected)
{
    if (data == nullptr || sender != expected.target) {
        return false;
    }
    size_t offset = 0;
    if (expected.withIpHeader) {
        if (size < size_t(kMinIpHeaderBytes) || (data[0] >> 4) != 4) {
            return false;
        }
        // The low nibble counts 32-bit words: 0x45 gives 20 bytes.
        const size_t headerBytes = size_t(data[0] & 0x0f) * 4;
        constexpr uint8_t kProtocolIcmp = 1;
        if (headerBytes < size_t(kMinIpHeaderBytes) || headerBytes > size ||
            data[9] != kProtocolIcmp || readBigEndian32(data + 12) != expected.target) {
            return false;
        }
        offset = headerBytes;
    }
    // The subtraction cannot wrap: offset is 0 or a header length already checked against size.
    if (size - offset < size_t(kHeaderBytes)) {
        return false;
    }
    const uint8_t *icmp = data + offset;
    return icmp[0] == kEchoReply && icmp[1] == 0 &&
           readBigEndian16(icmp + 4) == expected.identifier &&
           readBigEndian16(icmp + 6) == expected.sequence;
}

} // namespace IcmpEchoPacket
