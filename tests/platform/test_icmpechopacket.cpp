/*
 * Exercises the building, checksumming and matching of ICMP echo messages on byte arrays in
 * memory, without opening a socket. The request from buildRequest is checked field by field, and
 * it is also the raw material for the matching cases: icmpMessage rewrites its type and code, and
 * withIpHeader can put an IPv4 header in front. Each resulting datagram goes through
 * isAwaitedReply against one fixed expectation, and most cases differ from an accepted reply in a
 * single respect.
 */
#include "platform/icmpechopacket.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace
{

constexpr uint32_t kTarget = 0x7f000005; // 127.0.0.5
// The two bytes of the identifier differ, as do those of the sequence, so a swapped byte order
// would show in the request test.
constexpr uint16_t kIdentifier = 0xbeef;
constexpr uint16_t kSequence = 0x0102;

// The pointer borrows the array's storage: it is valid only while the array lives and stays
// unmodified.
const uint8_t *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uint8_t *>(data.constData());
}

QByteArray icmpMessage(uint8_t type, uint16_t identifier, uint16_t sequence, uint8_t code = 0)
{
    QByteArray message = IcmpEchoPacket::buildRequest(identifier, sequence, QByteArray(32, 0x45));
    // The checksum was computed for the request and is not renewed here, so a message turned into
    // type 0 carries a stale one. The reply cases still expect a match, which makes them depend on
    // matching that ignores the checksum.
    message[0] = char(type);
    message[1] = char(code);
    return message;
}

// An IPv4 header of `words` 32-bit words in front of `body`.
QByteArray withIpHeader(const QByteArray &body, uint32_t source = kTarget, int words = 5,
                        uint8_t protocol = 1, uint8_t version = 4)
{
    // Fields not set below, such as total length and header checksum, stay zero even in the cases
    // that must match.
    QByteArray header(words * 4, '\0');
    // Five words give 0x45. The length has only four bits, so 15 words, or 60 bytes, is the
    // largest header.
    header[0] = char((version << 4) | (words & 0x0f));
    header[9] = char(protocol);
    for (int i = 0; i < 4; ++i) {
        // Network byte order: 0x7f000005 is stored as 7f 00 00 05.
        header[12 + i] = char(source >> (24 - 8 * i));
    }
    // With four words the array ends at offset 16, so these bytes are appended: the header is then
    // 20 bytes long while its length field claims 16.
    header.replace(16, 4, QByteArray::fromHex("7f000001")); // destination
    return header + body;
}

TEST(IcmpEchoPacketTest, RequestCarriesTypeIdentifierSequenceAndChecksum)
{
    const QByteArray payload(32, 0x45);
    const QByteArray request = IcmpEchoPacket::buildRequest(kIdentifier, kSequence, payload);
    // Eight header bytes plus the 32 of payload.
    ASSERT_EQ(request.size(), 40);
    EXPECT_EQ(request.left(2), QByteArray::fromHex("0800"));
    EXPECT_EQ(request.mid(4, 4), QByteArray::fromHex("beef0102"));
    EXPECT_EQ(request.mid(8), payload);
    // A message with its checksum in place sums to zero.
    EXPECT_EQ(IcmpEchoPacket::checksum(bytes(request), size_t(request.size())), 0);
}

TEST(IcmpEchoPacketTest, ChecksumOfKnownWordsAndOddLength)
{
    // The worked example of the Internet checksum: the words sum to 0xddf2.
    const QByteArray words = QByteArray::fromHex("0001f203f4f5f6f7");
    // The raw sum is 0x2ddf0; adding the carry 2 back gives 0xddf2, whose complement is 0x220d.
    EXPECT_EQ(IcmpEchoPacket::checksum(bytes(words), size_t(words.size())), 0x220d);
    // An odd trailing byte counts as the high half of a word.
    const QByteArray odd = QByteArray::fromHex("01");
    EXPECT_EQ(IcmpEchoPacket::checksum(bytes(odd), 1), 0xfeff);
    // Nothing is summed, so the result is the complement of zero, and the null pointer must not be
    // read.
    EXPECT_EQ(IcmpEchoPacket::checksum(nullptr, 0), 0xffff);
}

TEST(IcmpEchoPacketTest, OnlyTheAwaitedReplyMatches)
{
    const QByteArray reply = icmpMessage(0, kIdentifier, kSequence);
    struct Case {
        const char *name;
        QByteArray datagram;
        bool raw;
        // Passed beside the datagram, so it can disagree with the source address inside the IP
        // header; a raw reply must agree with the target in both.
        uint32_t sender;
        bool matches;
    } cases[] = {
        {"datagram reply", reply, false, kTarget, true},
        {"datagram reply, only the header", reply.left(8), false, kTarget, true},
        {"datagram, one byte short", reply.left(7), false, kTarget, false},
        {"datagram, empty", QByteArray(), false, kTarget, false},
        {"datagram request", icmpMessage(8, kIdentifier, kSequence), false, kTarget, false},
        {"datagram, other code", icmpMessage(0, kIdentifier, kSequence, 1), false, kTarget, false},
        {"datagram, other identifier", icmpMessage(0, kIdentifier + 1, kSequence), false, kTarget,
         false},
        {"datagram, other sequence", icmpMessage(0, kIdentifier, kSequence + 1), false, kTarget,
         false},
        {"datagram, other sender", reply, false, kTarget + 1, false},
        {"raw reply", withIpHeader(reply), true, kTarget, true},
        {"raw reply with IP options", withIpHeader(reply, kTarget, 6), true, kTarget, true},
        {"raw, our own request", withIpHeader(icmpMessage(8, kIdentifier, kSequence)), true,
         kTarget, false},
        {"raw, another program's reply", withIpHeader(icmpMessage(0, kIdentifier + 7, 9)), true,
         kTarget, false},
        {"raw, unreachable", withIpHeader(icmpMessage(3, kIdentifier, kSequence)), true, kTarget,
         false},
        {"raw without IP header", reply, true, kTarget, false},
        {"raw, header length below 20", withIpHeader(reply, kTarget, 4), true, kTarget, false},
        {"raw, header longer than the datagram", withIpHeader(reply, kTarget, 15).left(40), true,
         kTarget, false},
        {"raw, ICMP cut short", withIpHeader(reply).left(27), true, kTarget, false},
        {"raw, not ICMP", withIpHeader(reply, kTarget, 5, 17), true, kTarget, false},
        {"raw, IPv6 version", withIpHeader(reply, kTarget, 5, 1, 6), true, kTarget, false},
        {"raw, header source differs", withIpHeader(reply, kTarget + 1), true, kTarget, false},
        {"raw, sender differs", withIpHeader(reply), true, kTarget + 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IcmpEchoPacket::Expectation expected;
        expected.target = kTarget;
        expected.identifier = kIdentifier;
        expected.sequence = kSequence;
        expected.withIpHeader = c.raw;
        EXPECT_EQ(IcmpEchoPacket::isAwaitedReply(bytes(c.datagram), size_t(c.datagram.size()),
                                                 c.sender, expected),
                  c.matches);
    }
}

} // namespace
