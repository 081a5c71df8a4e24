#include "receiverview/mirrorhandler.h"
#include "receiverview/ovelamirrormanager.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/processmemory.h"
#include "tests/support/queuedcallwait.h"
#include "tests/support/seededjunk.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
QMutex s_lock;
std::vector<int> s_types;

void video(void *, const QByteArray &, const char *, int, int type)
{
    QMutexLocker lock(&s_lock);
    s_types.push_back(type);
}

void audio(void *, const QByteArray &, const char *, int, int selector)
{
    QMutexLocker lock(&s_lock);
    s_types.push_back(-selector);
}

size_t delivered()
{
    QMutexLocker lock(&s_lock);
    return s_types.size();
}

QByteArray packet(const QByteArray &payload, uint16_t type)
{
    QByteArray bytes(128, '\0');
    const uint32_t length = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(length >> (8 * i));
    }
    bytes[4] = char(type);
    bytes[5] = char(type >> 8);
    return bytes + payload;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

TEST(CrossNetworkClient, DeliversOnceTheReceiverListensReadsOnlyAndReconnects)
{
    {
        QMutexLocker lock(&s_lock);
        s_types.clear();
    }
    const quint16 port = freePort();
    MirrorHandler handler("127.0.0.1", nullptr, &video, &audio);
    auto manager = std::make_unique<OvelaMirrorManager>("127.0.0.1", &handler, port, 100);
    // Down at start: the client retries until the receiver listens.
    QThread::msleep(150);
    QTcpServer receiver;
    ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(receiver.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(receiver.nextPendingConnection());
    peer->write(packet("a", 257) + packet("b", 4096) + packet("c", 514));
    ASSERT_TRUE(waitUntil([] { return delivered() >= 2; }));
    // Nothing is ever written to the receiver.
    EXPECT_FALSE(peer->waitForReadyRead(200));
    EXPECT_EQ(peer->bytesAvailable(), 0);

    // Restarted: the client connects again, and a packet cut by the loss
    // is continued by the new connection.
    const QByteArray cut = packet("defg", 513);
    peer->write(cut.left(60));
    peer->waitForBytesWritten(1000);
    QThread::msleep(50);
    peer->disconnectFromHost();
    peer.reset();
    ASSERT_TRUE(receiver.waitForNewConnection(10000));
    peer.reset(receiver.nextPendingConnection());
    peer->write(cut.mid(60));
    ASSERT_TRUE(waitUntil([] { return delivered() >= 3; }));
    {
        QMutexLocker lock(&s_lock);
        EXPECT_EQ(s_types, (std::vector<int>{257, -4, 513}));
    }
    manager.reset();
}

TEST(CrossNetworkClient, StopDuringAPendingConnectReturnsAfterTheWait)
{
    // A listener that never accepts, its backlog filled: connects hang.
    QTcpServer full;
    ASSERT_TRUE(full.listen(QHostAddress::LocalHost, 0));
    full.setMaxPendingConnections(0);
    full.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 300; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
    }
    MirrorHandler handler("127.0.0.1", nullptr, &video, &audio);
    QElapsedTimer timer;
    timer.start();
    auto manager =
        std::make_unique<OvelaMirrorManager>("127.0.0.1", &handler, full.serverPort(), 500);
    manager.reset();
    EXPECT_LT(timer.elapsed(), 5000);
}

namespace
{

// A receiver whose cross-network stream writes as fast as it is taken: junk,
// a packet that never ends, each kind of packet the stream knows over and
// over, and a type it does not know. The client reads on, a chunk a pass:
// its thread still runs what is queued to it, its stop is at once, the log
// gets a few lines a second and memory stays where it was.
struct StreamFloodCase {
    const char *name;
    QByteArray pattern;
    bool delivers; // packets reach the hub's entries
};

void PrintTo(const StreamFloodCase &c, std::ostream *os)
{
    *os << c.name;
}

std::atomic<qint64> s_floodDelivered{0};

void countVideo(void *, const QByteArray &, const char *, int, int)
{
    ++s_floodDelivered;
}

void countAudio(void *, const QByteArray &, const char *, int, int)
{
    ++s_floodDelivered;
}

QByteArray overlong()
{
    QByteArray bytes = packet(QByteArray(1000, 'o'), 257);
    bytes[0] = bytes[1] = bytes[2] = char(0xff);
    bytes[3] = char(0x7f);
    return bytes;
}

class CrossNetworkFlood : public ::testing::TestWithParam<StreamFloodCase>
{
};

TEST_P(CrossNetworkFlood, KeepsTheThreadsPassesTheStopTheLogAndMemory)
{
    const StreamFloodCase &c = GetParam();
    s_floodDelivered = 0;
    auto log = CapturedLog::install(LogLevel::Trace);
    FakeInputReceiver receiver;
    ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, 0));
    const quint16 port = receiver.port();
    MirrorHandler handler("127.0.0.1", nullptr, &countVideo, &countAudio);
    auto manager = std::make_unique<OvelaMirrorManager>("127.0.0.1", &handler, port);
    ASSERT_TRUE(receiver.waitForClient(10000));
    QueuedCallWait passes;
    ASSERT_TRUE(passes.start(manager.get()));
    const qint64 before = ownStatusKiB("VmRSS:");
    const int linesBefore = log->lines().size();
    receiver.flood(c.pattern);
    QElapsedTimer flooding;
    flooding.start();
    qint64 peak = before;
    double longestWork = 0;
    qint64 longestWait = 0;
    while (flooding.elapsed() < 1500) {
        const QueuedCallWait::Wait wait = passes.measure();
        longestWork = qMax(longestWork, wait.workMs);
        longestWait = qMax(longestWait, wait.wallMs);
        peak = qMax(peak, ownStatusKiB("VmRSS:"));
        QThread::msleep(20);
    }
    QElapsedTimer stopping;
    stopping.start();
    manager.reset();
    const qint64 stopMs = stopping.elapsed();
    receiver.stopFlood();
    const int lines = log->lines().size() - linesBefore;
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    std::cout << "[ figure   ] " << c.name << ": " << receiver.floodedBytes() / 1024
              << " KiB flooded, " << s_floodDelivered.load() << " packets delivered; longest wait "
              << longestWait << " ms (" << longestWork << " ms of the thread's work), stop "
              << stopMs << " ms, " << lines << " log lines, memory +" << (peak - before)
              << " KiB\n";
    EXPECT_GT(receiver.floodedBytes(), 64 * 1024);
    EXPECT_EQ(s_floodDelivered.load() > 0, c.delivers);
    // One pass of the stream's thread at most, in its own processor time.
    EXPECT_LE(longestWork, 100);
    EXPECT_LE(stopMs, 1000);
    EXPECT_LE(lines, 40);
    EXPECT_LE(peak - before, 32 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfBytes, CrossNetworkFlood,
    ::testing::Values(StreamFloodCase{"Junk", seededJunk(51035), false},
                      // A header that announces more than the stream can
                      // hold: the connection is dropped, and made again
                      // only after the wait.
                      StreamFloodCase{"AnOverlongPacket", overlong(), false},
                      StreamFloodCase{"LargestFrames", packet(QByteArray(1 << 20, 'L'), 257), true},
                      StreamFloodCase{"ScreenParameterSets", packet("sets", 256), true},
                      StreamFloodCase{"ScreenFrames", packet(QByteArray(900, 'f'), 257), true},
                      StreamFloodCase{"CameraParameterSets", packet("sets", 512), true},
                      StreamFloodCase{"CameraFrames", packet(QByteArray(900, 'c'), 513), true},
                      StreamFloodCase{"Sound", packet(QByteArray(512, 's'), 514), true},
                      StreamFloodCase{"DroppedTypes", packet("x", 0) + packet("y", 4096), false},
                      StreamFloodCase{"AnUnknownType", packet("z", 9999), false}),
    [](const ::testing::TestParamInfo<StreamFloodCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
