/*
 * Builds mirror streams by hand and checks what MirrorStreamBuffer and MirrorHandler deliver from
 * them through their callbacks. A stream is a row of packets, each a 128-byte header with length
 * and type followed by the payload, and it is fed in pieces of several sizes, since the cut must
 * not change the result. The buffer tests collect into a local vector passed as the callback
 * context, while the handler tests share one global list that has to be cleared first. Apart from
 * plain delivery, they cover empty headers, chunks larger than the buffer, impossible lengths and
 * unknown types.
 */
#include "receiverview/airplay/mirrorstreambuffer.h"
#include "receiverview/mirrorhandler.h"
#include "session/mirrorpacket.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One delivered packet as a callback saw it. The selector is -1 unless the packet came through the
// audio callback, so a comparison also shows which route it took.
struct Packet {
    QByteArray payload;
    int type;
    int selector;
    bool operator==(const Packet &other) const
    {
        return payload == other.payload && type == other.type && selector == other.selector;
    }
};

// Length goes into bytes 0 to 3 and type into bytes 4 and 5, both low byte first: length 3000
// (0x0BB8) becomes B8 0B 00 00 and type 300 (0x012C) becomes 2C 01. The rest keeps the 0x5A
// filler, so a parser that took it for length or type would give wrong results.
QByteArray header(uint32_t length, uint16_t type)
{
    QByteArray bytes(MirrorStreamBuffer::kHeaderSize, '\x5A');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(length >> (8 * i));
    }
    bytes[4] = char(type);
    bytes[5] = char(type >> 8);
    return bytes;
}

QByteArray packet(const QByteArray &payload, uint16_t type)
{
    return header(uint32_t(payload.size()), type) + payload;
}

// The context is the vector given to the buffer's constructor. QByteArray copies the payload, so
// the record stays valid when the buffer reuses its memory.
void collect(void *context, const uint8_t *payload, int length, uint16_t type)
{
    static_cast<std::vector<Packet> *>(context)->push_back(
        {QByteArray(reinterpret_cast<const char *>(payload), length), type, -1});
}

// mid() shortens the last piece to what is left, so the piece size need not divide the stream.
void feed(MirrorStreamBuffer &buffer, const QByteArray &bytes, int piece)
{
    for (int at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        buffer.append(reinterpret_cast<const uint8_t *>(part.constData()), part.size());
    }
}
} // namespace

TEST(MirrorStreamBuffer, DeliversPacketsInOrderHoweverTheStreamIsCut)
{
    const QByteArray a(3000, 'a');
    const QByteArray b("bb");
    const QByteArray stream = packet(a, 257) + packet(b, 300) + header(0, 256) + packet("c", 513);
    // Pieces of 1 and 7 bytes split headers as well as payloads, 128 is exactly one header, and
    // the last size brings all packets in a single append.
    for (int piece : {1, 7, 128, 1024, int(stream.size())}) {
        std::vector<Packet> got;
        MirrorStreamBuffer buffer(&collect, &got);
        feed(buffer, stream, piece);
        // The empty header is skipped; an unknown type is delivered unchanged.
        const std::vector<Packet> want = {{a, 257, -1}, {b, 300, -1}, {"c", 513, -1}};
        EXPECT_EQ(got, want) << "pieces of " << piece;
        EXPECT_EQ(buffer.used(), 0);
    }
}

// An empty header is skipped only once more data follows it, as in the test above; at the end of
// the data its 128 bytes stay in the buffer.
TEST(MirrorStreamBuffer, LoneEmptyHeaderWaits)
{
    std::vector<Packet> got;
    MirrorStreamBuffer buffer(&collect, &got);
    const QByteArray lone = header(0, 256);
    buffer.append(reinterpret_cast<const uint8_t *>(lone.constData()), lone.size());
    EXPECT_EQ(buffer.used(), 128);
    EXPECT_TRUE(got.empty());
}

TEST(MirrorStreamBuffer, ChunkLargerThanTheRoomIsTakenInPieces)
{
    // Two packets that together exceed the buffer, sent as one chunk: the
    // old rule dropped the chunk whole and lost both.
    const QByteArray big(MirrorStreamBuffer::kCapacity - 128, 'x');
    // The middle packet with its header fills the buffer to the last byte, and the two small ones
    // add 132 bytes each. The chunk is thus 264 bytes over capacity and can pass only if packets
    // are delivered while it is still being taken in.
    const QByteArray stream = packet("head", 256) + packet(big, 257) + packet("tail", 257);
    std::vector<Packet> got;
    MirrorStreamBuffer buffer(&collect, &got);
    EXPECT_EQ(buffer.append(reinterpret_cast<const uint8_t *>(stream.constData()), stream.size()),
              MirrorStreamBuffer::Parsed);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].payload.size(), big.size());
    EXPECT_EQ(got[2].payload, QByteArray("tail"));
}

TEST(MirrorStreamBuffer, LengthsThatCanNeverFitEndTheStream)
{
    struct Case {
        uint32_t length;
        bool delivered;
    };
    const uint32_t limit = MirrorStreamBuffer::kCapacity - 128;
    // The huge lengths probe 32-bit arithmetic: 0x7FFFFF80 plus the 128-byte header is 0x80000000,
    // just past the largest signed int, and the next two are negative when read as signed. The
    // last two cases stand on either side of the real limit, where header and payload together
    // equal the capacity.
    for (const Case &c : {Case{0x7FFFFF80u, false}, Case{0x80000000u, false},
                          Case{0xFFFFFFFFu, false}, Case{limit + 1, false}, Case{limit, true}}) {
        std::vector<Packet> got;
        MirrorStreamBuffer buffer(&collect, &got);
        QByteArray stream = header(c.length, 257);
        if (c.delivered) {
            stream += QByteArray(int(c.length), 'p');
        }
        const auto result =
            buffer.append(reinterpret_cast<const uint8_t *>(stream.constData()), stream.size());
        EXPECT_EQ(result, c.delivered ? MirrorStreamBuffer::Parsed : MirrorStreamBuffer::Overlong)
            << c.length;
        EXPECT_EQ(got.size(), c.delivered ? 1u : 0u) << c.length;
        EXPECT_EQ(buffer.used(), 0) << c.length;
    }
}

namespace
{
// Both handler callbacks ignore their context pointer and append here, which keeps video and audio
// in one common order. Each test has to clear it before parsing.
std::vector<Packet> s_handled;

void handledVideo(void *, const QByteArray &host, const char *payload, int length, int type)
{
    EXPECT_EQ(host, QByteArray("127.0.0.9"));
    s_handled.push_back({QByteArray(payload, length), type, -1});
}

// This callback receives a selector instead of a type, so the type is filled in as ReturnSound;
// the routing test expects that to be 514, with selector 4.
void handledAudio(void *, const QByteArray &, const char *payload, int length, int selector)
{
    s_handled.push_back({QByteArray(payload, length), ReturnSound, selector});
}
} // namespace

// Types 0, 1, 2, 5 and 4096 are consumed without a callback, and the empty header is skipped. Type
// 300 is different: it stays at the front and blocks everything behind it, while parse() goes on
// returning true.
TEST(MirrorHandler, RoutesKnownTypesDropsOthersAndStopsAtAnUnknownOne)
{
    const QByteArray stream = packet("s", 256) + packet("f", 257) + packet("x", 0) +
                              packet("y", 1) + packet("z", 2) + packet("w", 5) + packet("v", 4096) +
                              packet("cs", 512) + packet("cf", 513) + packet("pcm", 514) +
                              header(0, 257) + packet("after", 257) + packet("stuck", 300) +
                              packet("never", 257);
    for (int piece : {1, 100, int(stream.size())}) {
        s_handled.clear();
        MirrorHandler handler("127.0.0.9", nullptr, &handledVideo, &handledAudio);
        for (int at = 0; at < stream.size(); at += piece) {
            EXPECT_TRUE(handler.parse(stream.mid(at, piece)));
        }
        const std::vector<Packet> want = {{"s", 256, -1},  {"f", 257, -1},  {"cs", 512, -1},
                                          {"cf", 513, -1}, {"pcm", 514, 4}, {"after", 257, -1}};
        EXPECT_EQ(s_handled, want) << "pieces of " << piece;
        // Later bytes pile up behind the stuck header.
        EXPECT_TRUE(handler.parse(packet("more", 257)));
        EXPECT_EQ(s_handled.size(), want.size());
        EXPECT_GT(handler.used(), 128);
    }
}

TEST(MirrorHandler, OverlongPacketEmptiesTheBuffer)
{
    s_handled.clear();
    MirrorHandler handler("127.0.0.9", nullptr, &handledVideo, &handledAudio);
    // Unlike a stuck type, an overlong length makes parse() return false and drops what was
    // buffered, so the next packet starts at a clean header and is delivered.
    EXPECT_FALSE(handler.parse(header(0x80000000u, 257)));
    EXPECT_EQ(handler.used(), 0);
    EXPECT_TRUE(handler.parse(packet("next", 257)));
    ASSERT_EQ(s_handled.size(), 1u);
}
