// The two heartbeats are spaced by the time each one left its socket, not by
// the time it was queued or built: a slow writer (a line that took 600 ms,
// a request that took 300 ms to write) moves the next one by as much. The
// tick clock is the test's own, so "took" is a step of that clock.

#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "connection/socketowner.h"
#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "tests/connection/channeltestutil.h"
#include "tests/support/fakechannelservers.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

int heartbeatsReceived(const FakeModeratorServer &server)
{
    int count = 0;
    for (const QJsonObject &object : server.objects()) {
        count += object.contains(QLatin1String("heartbeat")) ? 1 : 0;
    }
    return count;
}

// Lets the event loop run for `ms` of real time.
void runFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The test's tick clock. A writer stamps the time a line left by reading the
// clock right after its write: armed on the writer's thread just before a
// write, the clock notes that thread's next read, so the test moves the
// clock only once the stamp is taken.
class StampedClock
{
public:
    explicit StampedClock(uint32_t startMs) : m_tick(startMs) {}
    ~StampedClock() { TickClock::reset(); }
    StampedClock(const StampedClock &) = delete;
    StampedClock &operator=(const StampedClock &) = delete;
    void install()
    {
        TickClock::setSource([this] {
            if (m_writer.load() == QThread::currentThread()) {
                m_writer = nullptr;
                m_stamped = true;
            }
            return m_tick.load();
        });
    }
    // On the writer's thread, just before the write that is to be stamped.
    void armForThisThread()
    {
        m_stamped = false;
        m_writer = QThread::currentThread();
    }
    bool waitForStamp()
    {
        return waitUntil([this] { return m_stamped.load(); }, 5000);
    }
    void set(uint32_t ms) { m_tick = ms; }
    void advance(uint32_t ms) { m_tick += ms; }

private:
    std::atomic<uint32_t> m_tick;
    std::atomic<QThread *> m_writer{nullptr};
    std::atomic<bool> m_stamped{false};
};

// A heartbeat channel whose second request takes 300 ms (of the test's
// clock) to be written. The first two writes are stamped, so the test moves
// the clock only once the channel has read the time each one left.
class SlowSecondWrite : public desktop_heartbeat
{
public:
    SlowSecondWrite(const char *ip, StampedClock *clock) : desktop_heartbeat(ip), m_clock(clock) {}

protected:
    qint64 writeRequest(QTcpSocket *socket, const QByteArray &request) override
    {
        if (request.contains("CSeq: 0\r\n")) {
            m_clock->armForThisThread();
        } else if (request.contains("CSeq: 1\r\n")) {
            m_clock->advance(300);
            m_clock->armForThisThread();
        }
        return desktop_heartbeat::writeRequest(socket, request);
    }

private:
    StampedClock *m_clock;
};

// What a case puts in place is taken away when it ends, also after a failure.
struct SeamsBack {
    ~SeamsBack()
    {
        SocketOwner::setWriteHook({});
        TickClock::reset();
    }
};

} // namespace

TEST(WireSpacing, AModeratorHeartbeatIsPacedByTheTimeThePreviousLeftTheSocket)
{
    SeamsBack seamsBack;
    socketPortTool::instance()->resetPorts();
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk PC"));
    FakeModeratorServer server(QHostAddress(QStringLiteral("127.0.0.108")));
    ASSERT_TRUE(server.start());
    reportPort("57395", server.port());
    StampedClock clock(5000);
    clock.install();
    // The first heartbeat takes 600 ms to leave: queued at 5000, out at 5600.
    SocketOwner::setWriteHook([&clock](const QByteArray &line) {
        if (line.contains("\"heartbeat\": 0}")) {
            clock.advance(600);
            clock.armForThisThread();
        }
    });
    {
        Messenger messenger(QStringLiteral("127.0.0.108"));
        ASSERT_TRUE(waitUntil([&] { return heartbeatsReceived(server) == 1; }, 6000));
        ASSERT_TRUE(clock.waitForStamp());
        // A second after it was queued: not due, it left only 400 ms ago.
        clock.set(6000);
        runFor(1800);
        EXPECT_EQ(heartbeatsReceived(server), 1);
        // A second after it left.
        clock.set(6600);
        EXPECT_TRUE(waitUntil([&] { return heartbeatsReceived(server) == 2; }, 3000));
        messenger.dealDisconnect();
    }
    server.stop();
}

// A line that cannot leave (no connection yet) holds the next heartbeat back
// instead of letting two go out together when the connection comes; the
// held beats still count towards the time-out.
TEST(WireSpacing, NoSecondModeratorHeartbeatIsQueuedBehindOneThatHasNotLeft)
{
    SeamsBack seamsBack;
    socketPortTool::instance()->resetPorts();
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk PC"));
    FakeModeratorServer server(QHostAddress(QStringLiteral("127.0.0.108")));
    ASSERT_TRUE(server.start());
    reportPort("57395", server.port());
    std::atomic<bool> stuck{false};
    std::atomic<int> heldLines{0};
    // Once stuck, the writer waits (up to 4 s) before the line goes out.
    SocketOwner::setWriteHook([&](const QByteArray &line) {
        if (stuck && line.contains("\"heartbeat\"")) {
            ++heldLines;
            for (int i = 0; i < 80 && stuck; ++i) {
                QThread::msleep(50);
            }
        }
    });
    {
        Messenger messenger(QStringLiteral("127.0.0.108"));
        ASSERT_TRUE(waitUntil([&] { return heartbeatsReceived(server) >= 2; }, 6000));
        stuck = true;
        ASSERT_TRUE(waitUntil([&] { return heldLines == 1; }, 3000));
        const int before = heartbeatsReceived(server);
        // Three beats fall due while the writer is stuck on one line.
        runFor(3000);
        stuck = false;
        runFor(600);
        EXPECT_EQ(heartbeatsReceived(server), before + 1) << "only the one stuck line went out";
        // The receiver answers again: the next leaves a second after it.
        EXPECT_TRUE(waitUntil([&] { return heartbeatsReceived(server) == before + 2; }, 2500));
        const QList<qint64> times = server.lineTimesMs();
        const QList<QByteArray> lines = server.lines();
        QList<qint64> beats;
        for (int i = 0; i < lines.size() && i < times.size(); ++i) {
            if (lines.at(i).contains("\"heartbeat\"")) {
                beats << times.at(i);
            }
        }
        ASSERT_GE(beats.size(), 2);
        // Measured by the receiver, which may read one a little late.
        EXPECT_GE(beats.last() - beats.at(beats.size() - 2), 900);
        messenger.dealDisconnect();
    }
    server.stop();
}

TEST(WireSpacing, AHeartbeatRequestIsPacedByTheTimeThePreviousWasWritten)
{
    SeamsBack seamsBack;
    socketPortTool::instance()->resetPorts();
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    FakeHeartbeatServer server(QHostAddress(QStringLiteral("127.0.0.109")));
    ASSERT_TRUE(server.start());
    reportPort("51060", server.port());
    StampedClock clock(1000);
    clock.install();
    {
        SlowSecondWrite heartbeat("127.0.0.109", &clock);
        heartbeat.startThread();
        ASSERT_TRUE(server.waitForRequests(1, 4000));
        // The receiver may read the first before the channel notes when it
        // left: moved earlier, the clock would stamp it at 1500.
        ASSERT_TRUE(clock.waitForStamp());
        // The second is due at 1500 and takes until 1800 to be written.
        clock.set(1500);
        ASSERT_TRUE(server.waitForRequests(2, 4000));
        ASSERT_TRUE(clock.waitForStamp());
        // 500 ms after the second began, but only 200 after it left.
        clock.set(2000);
        QThread::msleep(800);
        EXPECT_EQ(server.requests().size(), 2);
        clock.set(2300);
        EXPECT_TRUE(server.waitForRequests(3, 4000));
        heartbeat.stopThread();
    }
    server.stop();
}
