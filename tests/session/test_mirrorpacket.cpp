/*
 * Checks the layout of mirror packets and how sendMirrorPacket delivers them. Header, scrambling
 * and start-code tests work on plain bytes; the sending tests use a real TCP connection on
 * loopback and compare what arrives with what was sent, always a 128-byte header followed by the
 * payload. No event loop runs, so the waitFor calls are what move data through the Qt sockets. The
 * later tests shrink the socket buffers to make writes stall, then stop the sender, queue a second
 * packet or cut the connection.
 */
#include "session/mirrorpacket.h"

#include "core/tickclock.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace
{

// Puts the value together byte by byte, so neither the machine's byte order nor alignment matters:
// D2 04 00 00 reads as 1234. The caller makes sure that four bytes exist at the offset.
uint32_t le32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A connected pair on loopback; the reader side collects what arrives.
struct SocketPair {
    QTcpServer server;
    QTcpSocket client;
    // Owned by the server, which deletes it as its child; it must not be deleted here.
    QTcpSocket *peer = nullptr;

    bool open()
    {
        // Port 0 lets the system choose a free port, so runs side by side do not collide.
        if (!server.listen(QHostAddress("127.0.0.120"), 0)) {
            return false;
        }
        client.connectToHost(QHostAddress("127.0.0.120"), server.serverPort());
        if (!client.waitForConnected(3000) || !server.waitForNewConnection(3000)) {
            return false;
        }
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }

    // Gives up after 200 rounds of at most 20 ms, about four seconds of silence, and then returns
    // what it has. It can also return more than asked, because readAll takes whatever has arrived,
    // so callers compare the size or keep adding to the result.
    QByteArray readExactly(int bytes)
    {
        QByteArray out;
        for (int i = 0; i < 200 && out.size() < bytes; ++i) {
            if (peer->bytesAvailable() == 0) {
                peer->waitForReadyRead(20);
            }
            out += peer->readAll();
        }
        return out;
    }
};

} // namespace

TEST(MirrorPacketHeader, TimeFieldsFollowTheTickClock)
{
    // 5000250 ms splits into 5000 whole seconds at offset 12 and a fraction of 250 ms at offset 8.
    // The fraction counts in units of 1/2^32 second, so a quarter second is 0x40000000.
    const QByteArray h = MirrorPacketHeader::build(1234, VideoFrame, 5000250);
    ASSERT_EQ(h.size(), 128);
    EXPECT_EQ(le32(h, 0), 1234u);
    EXPECT_EQ(uint8_t(h[4]) | uint8_t(h[5]) << 8, 257);
    EXPECT_EQ(le32(h, 8), 0x40000000u);
    EXPECT_EQ(le32(h, 12), 5000u);
    EXPECT_EQ(h[6], 0);
    EXPECT_EQ(h[7], 0);
    for (int i = 16; i < 128; ++i) {
        ASSERT_EQ(h[i], 0) << i;
    }
    // 999 ms: just below one second.
    EXPECT_EQ(MirrorPacketHeader::timeFraction(999), uint32_t(999000.0 * 4294.967296));
    // The largest tick, 4294967295 ms, is cut down to whole seconds, not rounded.
    EXPECT_EQ(MirrorPacketHeader::timeSeconds(0xffffffffu), 4294967u);
}

TEST(MirrorSafeMode, ScrambleIsReversibleAndLeavesTheRest)
{
    QByteArray payload;
    for (int i = 0; i < 40; ++i) {
        payload.append(char(i * 7));
    }
    QByteArray scrambled = payload;
    MirrorSafeMode::scramble(reinterpret_cast<uint8_t *>(scrambled.data()),
                             size_t(scrambled.size()));
    // Only the first 16 bytes are scrambled; the other 24 must come through as they were.
    EXPECT_NE(scrambled.left(16), payload.left(16));
    EXPECT_EQ(scrambled.mid(16), payload.mid(16));
    MirrorSafeMode::unscramble(reinterpret_cast<uint8_t *>(scrambled.data()),
                               size_t(scrambled.size()));
    EXPECT_EQ(scrambled, payload);

    // One byte short of the 16 that scrambling needs, so the payload stays as it is.
    QByteArray small(15, 'x');
    MirrorSafeMode::scramble(reinterpret_cast<uint8_t *>(small.data()), size_t(small.size()));
    EXPECT_EQ(small, QByteArray(15, 'x'));
}

TEST(AnnexB, StartCodesAndKeyFrames)
{
    const uint8_t idr4[] = {0, 0, 0, 1, 0x65, 1, 2};
    const uint8_t idr3[] = {0, 0, 1, 0x65, 1, 2};
    const uint8_t nonIdr[] = {0, 0, 0, 1, 0x41, 1};
    // HEVC keeps the unit type one bit higher, so type 19 is written as 0x26. Read as H.264 that
    // byte would be type 6, no key frame, so it has to be recognised by its HEVC meaning.
    const uint8_t hevcIdr[] = {0, 0, 0, 1, 19 << 1, 1};
    const uint8_t seiThenIdr3[] = {0, 0, 1, 6, 5, 1, 0x80, 0, 0, 1, 0x65, 9, 9};
    EXPECT_TRUE(AnnexB::isKeyFrame(idr4, sizeof(idr4)));
    EXPECT_TRUE(AnnexB::isKeyFrame(idr3, sizeof(idr3)));
    EXPECT_FALSE(AnnexB::isKeyFrame(nonIdr, sizeof(nonIdr)));
    EXPECT_TRUE(AnnexB::isKeyFrame(hevcIdr, sizeof(hevcIdr)));
    EXPECT_EQ(AnnexB::findStartCode(idr4, sizeof(idr4)), 0);
    // findStartCode knows only the 4-byte form, so a frame that opens with 0 0 1 gives -1.
    EXPECT_EQ(AnnexB::findStartCode(idr3, sizeof(idr3)), -1);
    // Without any 4-byte start code the frame starts at the first 3-byte one
    // instead of being dropped.
    EXPECT_EQ(AnnexB::frameStartAfterHeader(seiThenIdr3, sizeof(seiThenIdr3)), 0);
    // The 3-byte start code at index 2 is passed over in favour of the 4-byte one at index 6.
    const uint8_t junkThen4[] = {9, 9, 0, 0, 1, 6, 0, 0, 0, 1, 0x65, 1};
    EXPECT_EQ(AnnexB::frameStartAfterHeader(junkThen4, sizeof(junkThen4)), 6);
    const uint8_t none[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(AnnexB::frameStartAfterHeader(none, sizeof(none)), -1);
}

TEST(SendMirrorPacket, WritesHeaderAndWholePayloadForEdgeSizes)
{
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    // A fixed clock makes the header's time predictable: 7000500 ms gives 7000 seconds.
    TickClock::setSource([] { return uint32_t(7000500); });
    std::atomic<int> stop{0};
    // Size 0 must still produce a bare header. The others lie just below, on and above 600, at its
    // double, and well beyond it.
    for (int size : {0, 1, 599, 600, 601, 1200, 5000}) {
        SCOPED_TRACE(size);
        QByteArray payload(size, '\0');
        for (int i = 0; i < size; ++i) {
            // The pattern repeats every 251 bytes, which does not divide 600: byte 600 holds 98,
            // not 0, so a block of 600 lost or sent twice would show.
            payload[i] = char(i % 251);
        }
        ASSERT_EQ(sendMirrorPacket(&pair.client,
                                   reinterpret_cast<const uint8_t *>(payload.constData()), size,
                                   VideoFrame, false, true, &stop),
                  0);
        const QByteArray got = pair.readExactly(128 + size);
        ASSERT_EQ(got.size(), 128 + size);
        EXPECT_EQ(le32(got, 0), uint32_t(size));
        EXPECT_EQ(le32(got, 12), 7000u);
        EXPECT_EQ(got.mid(128), payload);
    }
    TickClock::reset();
}

TEST(SendMirrorPacket, SafeModeScramblesFramesOnlyAndKeepsTheCallersBuffer)
{
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    std::atomic<int> stop{0};
    QByteArray frame(700, 'a');
    for (int i = 0; i < frame.size(); ++i) {
        frame[i] = char(i);
    }
    const QByteArray original = frame;
    ASSERT_EQ(sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(frame.constData()),
                               frame.size(), VideoFrame, true, true, &stop),
              0);
    EXPECT_EQ(frame, original);
    QByteArray got = pair.readExactly(128 + 700);
    ASSERT_EQ(got.size(), 828);
    // Safe mode also changes the type in the header: the same VideoFrame is 257 without it.
    EXPECT_EQ(uint8_t(got[4]) | uint8_t(got[5]) << 8, 259);
    QByteArray body = got.mid(128);
    EXPECT_NE(body.left(16), original.left(16));
    MirrorSafeMode::unscramble(reinterpret_cast<uint8_t *>(body.data()), size_t(body.size()));
    EXPECT_EQ(body, original);

    // The header type and the scrambling are separate matters. A 15-byte frame is too short to
    // scramble but is still marked 259, while the config packets travel unchanged at any size.
    struct Case {
        uint16_t type;
        int size;
        uint16_t expectedType;
        bool unchanged;
    } cases[] = {{VideoConfig, 40, 256, true},
                 {VideoFrame, 15, 259, true},
                 {ExtendFrame, 40, 262, false},
                 {ExtendConfig, 40, 260, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QByteArray p(c.size, 'q');
        p[0] = 1;
        ASSERT_EQ(sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(p.constData()),
                                   c.size, c.type, true, true, &stop),
                  0);
        got = pair.readExactly(128 + c.size);
        ASSERT_EQ(got.size(), 128 + c.size);
        EXPECT_EQ(uint8_t(got[4]) | uint8_t(got[5]) << 8, c.expectedType);
        EXPECT_EQ(got.mid(128) == p, c.unchanged);
    }
}

TEST(SendMirrorPacket, RefusesADisconnectedSocket)
{
    QTcpSocket socket;
    const uint8_t byte = 1;
    // A socket that never connected and a null socket give the same result, and the stop flag may
    // be null.
    EXPECT_EQ(sendMirrorPacket(&socket, &byte, 1, VideoFrame, false, true, nullptr), -1);
    EXPECT_EQ(sendMirrorPacket(nullptr, &byte, 1, VideoFrame, false, true, nullptr), -1);
}

// A stop keeps a packet back whole, or lets it finish whole: the receiver
// never reads a header without its payload.
TEST(SendMirrorPacket, AStopWritesThePacketWholeOrNotAtAll)
{
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    std::atomic<int> stop{1};
    const QByteArray small(700, 's');
    EXPECT_EQ(sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(small.constData()),
                               small.size(), ExtendFrame, false, true, &stop),
              MirrorPacketStopped);
    // Silence for 200 ms shows that not even a header went out, and the next check that a stop
    // leaves the connection open.
    EXPECT_FALSE(pair.peer->waitForReadyRead(200));
    EXPECT_EQ(pair.client.state(), QAbstractSocket::ConnectedState);

    // A payload larger than the two ends' buffers: the writer waits for the
    // reader, which takes nothing until the stop has come.
    stop = 0;
    pair.client.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 800);
    QByteArray big(4 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i) {
        big[i] = char(i % 253);
    }
    // The stop has to come from a second thread, because the send keeps this one busy. After 300
    // ms the write is already under way.
    std::thread stopper([&stop] {
        QThread::msleep(300);
        stop = 1;
    });
    QElapsedTimer timer;
    timer.start();
    const int result =
        sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(big.constData()),
                         big.size(), VideoFrame, false, true, &stop);
    stopper.join();
    // The packet had begun when the stop came, so it counts as written, even though its tail may
    // still sit in the socket's buffer.
    EXPECT_EQ(result, MirrorPacketWritten);
    EXPECT_LT(timer.elapsed(), 8000) << "the stop cuts the waits short";
    // What the socket still buffers reaches the reader in full.
    pair.client.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
    QByteArray got;
    // Both ends live in this thread, so each round gives the writer a turn and then the reader.
    // bytesAvailable is asked as well because waitForReadyRead reports only new data, not bytes
    // already buffered.
    for (int i = 0; i < 2000 && got.size() < 128 + big.size(); ++i) {
        pair.client.waitForBytesWritten(5);
        if (pair.peer->waitForReadyRead(5) || pair.peer->bytesAvailable() > 0) {
            got += pair.peer->readAll();
        }
    }
    ASSERT_EQ(got.size(), 128 + big.size());
    EXPECT_EQ(le32(got, 0), uint32_t(big.size()));
    // Comparing inside EXPECT_TRUE keeps a failure from printing four megabytes.
    EXPECT_TRUE(got.mid(128) == big);
    // Stopped, the next packet is held back.
    EXPECT_EQ(sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(small.constData()),
                               small.size(), ExtendFrame, false, true, &stop),
              MirrorPacketStopped);
    EXPECT_FALSE(pair.peer->waitForReadyRead(200));
}

// A packet whose tail the socket still buffers (the network took only part
// of it and nobody waited) is followed by the next one only after that tail:
// the receiver reads both whole, in order.
TEST(SendMirrorPacket, ThePacketAfterABufferedTailGoesBehindIt)
{
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    std::atomic<int> stop{0};
    pair.client.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 800);
    QByteArray first(1024 * 1024, '\0');
    for (int i = 0; i < first.size(); ++i) {
        first[i] = char(i % 241);
    }
    const QByteArray second(3000, 'z');
    // Here the sixth argument is false, so the call returns without waiting for the network to
    // take everything.
    ASSERT_EQ(sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(first.constData()),
                               first.size(), VideoFrame, false, false, &stop),
              MirrorPacketWritten);
    ASSERT_GT(pair.client.bytesToWrite(), 0) << "the fixture must leave a tail buffered";
    // The receiver takes what reached it, so the network has room again
    // while the tail is still buffered.
    QByteArray got = pair.readExactly(64 * 1024);
    // Checked again after the read: if the tail had drained by now, the second packet would have
    // nothing to queue behind.
    ASSERT_GT(pair.client.bytesToWrite(), 0);
    ASSERT_EQ(sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(second.constData()),
                               second.size(), VideoFrame, false, false, &stop),
              MirrorPacketWritten);
    pair.client.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
    // Two headers and both payloads: 256 + 1048576 + 3000 = 1051832 bytes. The second header must
    // begin at 128 + 1048576, right behind the first payload.
    const int total = 2 * 128 + first.size() + second.size();
    for (int i = 0; i < 4000 && got.size() < total; ++i) {
        pair.client.waitForBytesWritten(5);
        if (pair.peer->waitForReadyRead(5) || pair.peer->bytesAvailable() > 0) {
            got += pair.peer->readAll();
        }
    }
    ASSERT_EQ(got.size(), total);
    EXPECT_EQ(le32(got, 0), uint32_t(first.size()));
    EXPECT_TRUE(got.mid(128, first.size()) == first);
    const int next = 128 + first.size();
    EXPECT_EQ(le32(got, next), uint32_t(second.size()));
    EXPECT_TRUE(got.mid(next + 128) == second);
}

// A peer that goes away part-way: the packet is cut short, the socket is
// closed and every later packet is refused.
TEST(SendMirrorPacket, ACutShortPacketEndsTheStream)
{
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    std::atomic<int> stop{0};
    pair.client.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 800);
    // With both buffers small, eight megabytes cannot fit in between, so the sender is still
    // writing when the connection is cut.
    pair.peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QByteArray big(8 * 1024 * 1024, 'b');
    // shutdown ends both directions but leaves the descriptor open, so the QTcpSocket can still
    // close it itself.
    std::thread closer([&pair] {
        QThread::msleep(300);
        ::shutdown(int(pair.peer->socketDescriptor()), SHUT_RDWR);
    });
    const int result =
        sendMirrorPacket(&pair.client, reinterpret_cast<const uint8_t *>(big.constData()),
                         big.size(), VideoFrame, false, true, &stop);
    closer.join();
    EXPECT_EQ(result, MirrorPacketFailed);
    EXPECT_NE(pair.client.state(), QAbstractSocket::ConnectedState);
    const uint8_t byte = 1;
    // The stop flag is still 0, so this refusal comes from the closed socket and must read as
    // failed, not as stopped.
    EXPECT_EQ(sendMirrorPacket(&pair.client, &byte, 1, VideoFrame, false, true, &stop),
              MirrorPacketFailed);
}
