/*
 * Runs the heartbeat worker and the older keep-alive against fake receivers on loopback addresses
 * and checks what goes over the wire and which signals come back. The workers run on their own
 * threads; probe objects collect their signals through queued connections, so results appear only
 * once the test's thread processes events. For the heartbeat the fake server must be listening and
 * its port reported before the worker starts. Tests then disturb the replies by delaying,
 * splitting, withholding or dropping them, and look at commands, round-trip times, sequence
 * numbers and connection counts.
 */
#include "connection/desktop_connect_manager_old.h"
#include "connection/desktop_heartbeat.h"
#include "core/settingsfiles.h"
#include "tests/connection/channeltestutil.h"
#include "tests/support/fakechannelservers.h"
#include "tests/support/faketextchannelreceiver.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

const QHostAddress kAddress(QStringLiteral("127.0.0.101"));

// Collects the heartbeat's signals on the test's thread.
struct HeartbeatProbe : QObject {
    explicit HeartbeatProbe(desktop_heartbeat *heartbeat)
    {
        // The queued connection makes the lambda run on the probe's thread, not the worker's, so
        // the vectors need no lock.
        connect(
            heartbeat, &desktop_heartbeat::signalCmdFromAirplay, this,
            [this](int cmd) { commands.push_back(cmd); }, Qt::QueuedConnection);
        connect(
            heartbeat, &desktop_heartbeat::signalHeartbeatRtt, this,
            [this](int rtt) { rtts.push_back(rtt); }, Qt::QueuedConnection);
    }
    std::vector<int> commands;
    std::vector<int> rtts;
};

class HeartbeatTest : public ::testing::Test
{
protected:
    // The server has to be started before its port can be reported, and the port is in the table
    // before the heartbeat exists. The worker is not started here, so that a test can prepare the
    // server or the settings first.
    void SetUp() override
    {
        socketPortTool::instance()->resetPorts();
        server = std::make_unique<FakeHeartbeatServer>(kAddress);
        ASSERT_TRUE(server->start());
        reportPort("51060", server->port());
        heartbeat = std::make_unique<desktop_heartbeat>("127.0.0.101");
        probe = std::make_unique<HeartbeatProbe>(heartbeat.get());
    }
    // The worker stops first, while the probe and the server it uses still exist. The probe then
    // goes before the heartbeat it listens to.
    void TearDown() override
    {
        heartbeat->stopThread();
        probe.reset();
        heartbeat.reset();
        server->stop();
    }

    std::unique_ptr<FakeHeartbeatServer> server;
    std::unique_ptr<desktop_heartbeat> heartbeat;
    std::unique_ptr<HeartbeatProbe> probe;
};

TEST_F(HeartbeatTest, SendsOptionsEvery500msWithNameStatusAndSequence)
{
    // CR/LF in the name would forge header lines; "%1" must stay literal.
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk\r\nX: %1"));
    heartbeat->startThread();
    ASSERT_TRUE(server->waitForRequests(3, 4000));
    heartbeat->setCastingState(true);
    // The fourth request may already be on its way when the state changes, so two more are awaited
    // and only the last one is checked for Status 1.
    ASSERT_TRUE(server->waitForRequests(5, 4000));
    const QList<FakeHeartbeatRequest> requests = server->requests();

    // The name "Desk\r\nX: %1" arrives as "DeskX: %1" on a single header line.
    EXPECT_EQ(requests[0].raw, QByteArray("OPTIONS rtsp://127.0.0.101 RTSP/1.0\r\nCSeq: 0\r\n"
                                          "Name: DeskX: %1\r\nStatus: 0\r\nSystem: 1\r\n"
                                          "Content-Length: 0\r\n\r\n"));
    // CSeq counts from 0 without gaps, and the fake numbers its connections from 1, so all
    // requests must have used the first one.
    for (int i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].headers.value("CSeq"), QByteArray::number(i));
        EXPECT_EQ(requests[i].connection, 1);
    }
    // Every 500 ms, on average. Single gaps are seen on the receiver's side,
    // where a loaded machine can delay one arrival and shorten the next gap,
    // so they are only checked against a much faster cadence.
    for (int i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].receivedMs - requests[i - 1].receivedMs, 250) << i;
    }
    // The mean is the span divided by the number of gaps: five requests over 2000 ms have four
    // gaps, giving 500.
    if (requests.size() > 1) {
        const qint64 span = requests.last().receivedMs - requests.first().receivedMs;
        EXPECT_GE(span / (requests.size() - 1), 450);
        EXPECT_LE(span / (requests.size() - 1), 800);
    }
    EXPECT_EQ(requests.last().headers.value("Status"), QByteArray("1"));
    // Replies came at once: round-trip times stay small (0 ms is not reported).
    waitUntil([&] { return !probe->rtts.empty(); }, 1000);
    // The list may still be empty if every reply took 0 ms. That is allowed, so the wait's result
    // is ignored and the loop then checks nothing.
    for (int rtt : probe->rtts) {
        EXPECT_GE(rtt, 1);
        EXPECT_LT(rtt, 500);
    }
}

// 768 is raised as 34 and 769 as 35, while 770 and the unknown 1234 raise nothing. With 769 pushed
// last, the ignored commands come ahead of the one that ends the wait.
TEST_F(HeartbeatTest, StartAndStopCommandsAreRaisedPauseIsNot)
{
    server->pushCommand(770);
    server->pushCommand(768);
    server->pushCommand(1234);
    server->pushCommand(769);
    heartbeat->startThread();
    ASSERT_TRUE(waitUntil([&] { return probe->commands.size() >= 2; }, 5000));
    EXPECT_EQ(probe->commands, (std::vector<int>{34, 35}));
}

TEST_F(HeartbeatTest, RoundTripTimeIsMeasured)
{
    heartbeat->startThread();
    ASSERT_TRUE(server->waitForRequests(1, 3000));
    server->delayNextReply(120);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int rtt : probe->rtts) {
                // Only one reply is delayed, so the whole list is searched. The limit of 110
                // leaves 10 ms of slack below the 120 ms delay.
                if (rtt >= 110) {
                    return true;
                }
            }
            return false;
        },
        4000));
    for (int rtt : probe->rtts) {
        EXPECT_LE(rtt, 400);
    }
}

TEST_F(HeartbeatTest, SplitReplyIsCompletedAndItsCommandRaised)
{
    heartbeat->startThread();
    ASSERT_TRUE(server->waitForRequests(1, 3000));
    server->pushCommand(768);
    server->splitNextReply(30, 200); // cut inside the header block
    // This second command travels in a later reply. Getting 34 and then 35 shows that the split
    // reply was put together and that reading stayed in step afterwards.
    server->pushCommand(769);
    ASSERT_TRUE(waitUntil([&] { return probe->commands.size() >= 2; }, 5000));
    EXPECT_EQ(probe->commands, (std::vector<int>{34, 35}));
}

TEST_F(HeartbeatTest, StopCommandCutBetweenTheBlankLinesCrAndLfIsRaised)
{
    heartbeat->startThread();
    ASSERT_TRUE(server->waitForRequests(1, 3000));
    // "...Content-Length: 15\r\n\r" | "\n{"command":769}"
    server->splitNextReply(-int(sizeof("\n{\"command\":769}") - 1), 200);
    server->pushCommand(769);
    ASSERT_TRUE(waitUntil([&] { return !probe->commands.empty(); }, 5000));
    EXPECT_EQ(probe->commands, (std::vector<int>{35}));
}

TEST_F(HeartbeatTest, LateReplyIsReadByTheNextExchangeNotMistakenForANewOne)
{
    heartbeat->startThread();
    ASSERT_TRUE(server->waitForRequests(1, 3000));
    server->pushCommand(768);
    // At 1200 ms the reply is later than two 500 ms sending intervals, so further requests fall
    // due before it arrives.
    server->delayNextReply(1200);
    server->pushCommand(769);
    ASSERT_TRUE(waitUntil([&] { return probe->commands.size() >= 2; }, 6000));
    EXPECT_EQ(probe->commands, (std::vector<int>{34, 35}));
    // The stream stayed in step: the late reply cost no reconnection.
    EXPECT_EQ(server->connectionCount(), 1);
}

// The fake still accepts connections and reads requests but never answers, so only the count of
// missed replies can make the worker reconnect.
TEST_F(HeartbeatTest, SixMissedRepliesMakeANewConnection)
{
    server->setAnswering(false);
    heartbeat->startThread();
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() >= 2; }, 8000));
    const QList<FakeHeartbeatRequest> requests = server->requests();
    // Requests of the second connection may already be in the list, so only those of the first are
    // counted.
    int onFirst = 0;
    for (const auto &request : requests) {
        onFirst += request.connection == 1 ? 1 : 0;
    }
    EXPECT_EQ(onFirst, 6);
    EXPECT_TRUE(probe->rtts.empty());
}

TEST_F(HeartbeatTest, DroppedConnectionIsReplacedAndTheSequenceGoesOn)
{
    heartbeat->startThread();
    ASSERT_TRUE(server->waitForRequests(2, 3000));
    server->dropConnections();
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() >= 2; }, 8000));
    // A connection is accepted before any request arrives on it. Waiting for a request on the
    // second one makes sure that the loop below compares numbers across the change.
    ASSERT_TRUE(waitUntil(
        [&] { return !server->requests().isEmpty() && server->requests().last().connection == 2; },
        3000));
    const QList<FakeHeartbeatRequest> requests = server->requests();
    // The sequence goes on across connections (an exchange that failed on
    // the dropped one still used its number).
    for (int i = 1; i < requests.size(); ++i) {
        EXPECT_GT(requests[i].headers.value("CSeq").toInt(),
                  requests[i - 1].headers.value("CSeq").toInt());
    }
}

TEST(HeartbeatUnreachable, RetriesWithPauseAndReportsNothingThenStopsPromptly)
{
    socketPortTool::instance()->resetPorts();
    // A port that refuses at once: bound, read back, closed.
    QTcpServer probeServer;
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(probeServer.listen(kAddress, 0));
    const quint16 port = probeServer.serverPort();
    probeServer.close();
    reportPort("51060", port);

    desktop_heartbeat heartbeat("127.0.0.101");
    HeartbeatProbe probe(&heartbeat);
    heartbeat.startThread();
    // The receiver comes up later on the same port: the worker finds it.
    QThread::msleep(1200);
    QTcpServer reuse;
    ASSERT_TRUE(reuse.listen(kAddress, port));
    // This waits without an event loop. The connection is accepted but never answered, so the
    // worker is stopped while it has had no reply, and that must still take less than 2 seconds.
    ASSERT_TRUE(reuse.waitForNewConnection(3000));
    QElapsedTimer stop;
    stop.start();
    heartbeat.stopThread();
    EXPECT_LT(stop.elapsed(), 2000);
    // Signals already queued are delivered here; without this the empty lists would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe.commands.empty());
    EXPECT_TRUE(probe.rtts.empty());
}

// ---- legacy keep-alive ----

struct StatusProbe : QObject {
    explicit StatusProbe(desktop_connect_manager_old *keepAlive)
    {
        connect(
            keepAlive, &desktop_connect_manager_old::report_status_signal, this,
            [this](int code) { codes.push_back(code); }, Qt::QueuedConnection);
    }
    // The codes as the tests below see them: 0 connecting, 1 connected, 2 lost, 3 failed to
    // connect.
    std::vector<int> codes;
};

TEST(LegacyKeepAlive, AnsweringReceiverGivesConnectingThenConnectedOnce)
{
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Bürö\r\nPC"));
    FakeTextChannelReceiver receiver(QHostAddress(QStringLiteral("127.0.0.102")));
    // The request is the command word followed by one more line, the client name.
    receiver.setLineCount("CHECKPASSWORD", 1);
    receiver.setHandler([](const FakeTextRequest &) { return FakeReply::text("alive"); });
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();

    desktop_connect_manager_old keepAlive(QStringLiteral("127.0.0.102"));
    StatusProbe probe(&keepAlive);
    keepAlive.startThread();
    // Three answered requests must still give a single 1, so the state is reported when it changes
    // and not for each reply.
    ASSERT_TRUE(receiver.waitForRequests(3, 5000));
    keepAlive.stopThread();
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.codes, (std::vector<int>{0, 1}));
    // Latin-1 on the wire, CR/LF taken out of the name.
    EXPECT_EQ(receiver.requests().first().raw, QByteArray("CHECKPASSWORD\r\nB\xfcr\xf6PC\r\n"));
}

// The receiver takes the connection but never replies. Code 1 is therefore missing: it takes an
// answer, not just an open connection, to count as connected.
TEST(LegacyKeepAlive, SilentReceiverIsLostAfterAboutFiveSeconds)
{
    FakeTextChannelReceiver receiver(QHostAddress(QStringLiteral("127.0.0.103")));
    receiver.setSilent(true);
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();

    desktop_connect_manager_old keepAlive(QStringLiteral("127.0.0.103"));
    StatusProbe probe(&keepAlive);
    QElapsedTimer timer;
    timer.start();
    keepAlive.startThread();
    ASSERT_TRUE(waitUntil([&] { return probe.codes.size() >= 2; }, 9000));
    EXPECT_EQ(probe.codes, (std::vector<int>{0, 2}));
    // The lower bound catches a worker that gives up at the first missing reply; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(timer.elapsed(), 4000);
    EXPECT_LE(timer.elapsed(), 7500);
    keepAlive.stopThread();
}

// Here no connection comes about at all, which ends in 3 rather than the 2 used for a receiver
// that was reached and then lost.
TEST(LegacyKeepAlive, UnreachableReceiverGivesConnectingThenFailed)
{
    // Nothing listens on 127.0.0.104:8121.
    desktop_connect_manager_old keepAlive(QStringLiteral("127.0.0.104"));
    StatusProbe probe(&keepAlive);
    keepAlive.startThread();
    ASSERT_TRUE(waitUntil([&] { return probe.codes.size() >= 2; }, 6000));
    EXPECT_EQ(probe.codes, (std::vector<int>{0, 3}));
    keepAlive.stopThread();
}

TEST(LegacyKeepAlive, ClosedConnectionIsReportedLost)
{
    FakeTextChannelReceiver receiver(QHostAddress(QStringLiteral("127.0.0.105")));
    receiver.setLineCount("CHECKPASSWORD", 1);
    FakeReply closing = FakeReply::text("bye");
    // The reply goes out before the close, so 1 has to be reported first and 2 only after it.
    closing.closeAfter = true;
    receiver.setHandler([closing](const FakeTextRequest &) { return closing; });
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();

    desktop_connect_manager_old keepAlive(QStringLiteral("127.0.0.105"));
    StatusProbe probe(&keepAlive);
    keepAlive.startThread();
    ASSERT_TRUE(waitUntil([&] { return probe.codes.size() >= 3; }, 6000));
    EXPECT_EQ(probe.codes, (std::vector<int>{0, 1, 2}));
    keepAlive.stopThread();
}

} // namespace
