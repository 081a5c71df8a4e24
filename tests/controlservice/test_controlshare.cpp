// The control service's whole-desktop share on the real casting session:
// a private X server, the fake receiver's session, mirror and state servers
// on 127.0.0.N at their fixed ports and its heartbeat server, all in a
// network namespace of this test's own.

#include "connection/socketporttool.h"
#include "controlservice/apicontroller.h"
#include "core/jsontext.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "session/mirrorstatemanager.h"
#include "tests/support/fakechannelservers.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class ControlShare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_NET_NAMESPACE();
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        SettingsFiles::writeSetting("HardwareEncode", "0");
        ASSERT_TRUE(heartbeat.start());
        socketPortTool::instance()->pausePortJson(
            QStringLiteral(R"({"hasChanged":true,"ports":{"51060":%1}})").arg(heartbeat.port()));
        options = liveSessionOptions();
        options.decode = false;
        ASSERT_TRUE(receiver.start(QHostAddress(QString::fromLatin1(kReceiver)), options));
        controller = ApiController::instance();
        // The controller lives as long as the process; the connection only
        // as long as this test (its context goes with the fixture).
        QObject::connect(controller, &ApiController::sendMsg, &listener,
                         [this](const QByteArray &line) { lines << line; });
    }
    void TearDown() override
    {
        // The next test finds the controller idle: no share, no restart due,
        // and no heartbeat of this test's share talking to the next one's
        // receiver.
        if (controller) {
            controller->dealStopShareScreen({{QStringLiteral("stopShareScreen"), 1}}, nullptr);
            EXPECT_TRUE(waitUntil([&]() { return !controller->isSharing(); }));
            QTest::qWait(50);
            controller->stopWorkers();
        }
        ScreenMetrics::clearOverride();
    }

    QList<int> shareResults()
    {
        QList<int> results;
        for (const QByteArray &line : lines) {
            const QJsonObject object = parseJsonDocument(line).object();
            if (object.contains(QStringLiteral("replyStartShareScreen"))) {
                results << object.value(QStringLiteral("result")).toInt();
            }
        }
        return results;
    }
    bool waitForResults(const QList<int> &expected, int waitMs = 30000)
    {
        return waitUntil([&]() { return shareResults() == expected; }, waitMs);
    }
    int setups() const
    {
        int count = 0;
        for (const auto &request : receiver.requests()) {
            count += request.method == QStringLiteral("SETUP");
        }
        return count;
    }
    void startShare()
    {
        controller->dealStartShareScreen(
            {{QStringLiteral("startShareScreen"), 1}, {QStringLiteral("IP"), kReceiver}}, nullptr);
    }

    static constexpr const char *kReceiver = "127.0.0.80";
    FakeHeartbeatServer heartbeat{QHostAddress(QString::fromLatin1(kReceiver))};
    FakeSessionReceiver::Options options;
    FakeSessionReceiver receiver;
    ApiController *controller = nullptr;
    QList<QByteArray> lines;
    QObject listener;
};

TEST_F(ControlShare, StartAgainWhileSharingStartsAFreshShareASecondLater)
{
    startShare();
    ASSERT_TRUE(waitForResults({1})) << shareResults().size();
    EXPECT_TRUE(controller->isSharing());
    ASSERT_TRUE(heartbeat.waitForRequests(1, 10000));
    // From its first request on, the heartbeat of a share says it casts.
    for (const FakeHeartbeatRequest &request : heartbeat.requests()) {
        EXPECT_EQ(request.headers.value("Status"), QByteArray("1"))
            << request.headers.value("CSeq").toStdString();
    }

    startShare();
    EXPECT_FALSE(controller->isSharing()); // stopped at once
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&]() { return controller->isSharing(); }));
    EXPECT_GE(clock.elapsed(), ApiController::kRestartDelayMs - 50);
    ASSERT_TRUE(waitForResults({1, 1}));
    EXPECT_EQ(controller->restartCount(), 0);

    controller->dealPauseShareScreen({{QStringLiteral("pauseShareScreen"), 1}}, nullptr);
    controller->dealResumeShareScreen({{QStringLiteral("resumeShareScreen"), 1}}, nullptr);
    EXPECT_TRUE(
        lines.contains(QByteArray("{    \"replyPauseShareScreen\": \"N\",    \"result\": 1}\n")));
    EXPECT_TRUE(
        lines.contains(QByteArray("{    \"replyResumeShareScreen\": \"N\",    \"result\": 1}\n")));

    // Stopped, the heartbeat goes on without the casting state; the
    // receiver's stop command still gets its reply.
    controller->dealStopShareScreen({{QStringLiteral("stopShareScreen"), 1}}, nullptr);
    EXPECT_FALSE(controller->isSharing());
    // A request made just before the stop may still arrive with Status 1.
    const int before = heartbeat.requests().size();
    ASSERT_TRUE(waitUntil(
        [&]() {
            const QList<FakeHeartbeatRequest> requests = heartbeat.requests();
            return requests.size() > before &&
                   requests.last().headers.value("Status") == QByteArray("0");
        },
        10000));
    heartbeat.pushCommand(769);
    ASSERT_TRUE(waitForResults({1, 1, 3}));

    // Ending the workers, as before the process ends, ends the heartbeat.
    controller->stopWorkers();
    EXPECT_EQ(controller->heartbeatWorker(), nullptr);
    const int last = heartbeat.requests().size();
    QTest::qWait(1000);
    EXPECT_EQ(heartbeat.requests().size(), last);
}

TEST_F(ControlShare, LostControlConnectionRestartsUnlessTheReceiverStopped)
{
    startShare();
    ASSERT_TRUE(waitForResults({1}));
    ASSERT_TRUE(waitUntil([&]() { return setups() >= 2; }));
    // The receiver drops everything and comes back at once: the share is
    // restarted after the second's wait, with no reply.
    receiver.stop();
    ASSERT_TRUE(receiver.start(QHostAddress(QString::fromLatin1(kReceiver)), options));
    ASSERT_TRUE(waitUntil([&]() { return setups() >= 2 && controller->isSharing(); }));
    ASSERT_TRUE(waitUntil([&]() { return controller->restartCount() == 0; }));
    EXPECT_EQ(shareResults(), QList<int>({1}));

    // Until the new state connection is up, the text may go nowhere.
    ASSERT_TRUE(waitUntil([&]() {
        receiver.sendStateText("STOP_MIRROR");
        return controller->stateClient()->mirrorActive == 0;
    }));
    receiver.closeControl();
    ASSERT_TRUE(waitForResults({1, 3}));
    EXPECT_FALSE(controller->isSharing());
}

TEST_F(ControlShare, ThreeFailedRestartsEndTheShareWithTwo)
{
    startShare();
    ASSERT_TRUE(waitForResults({1}));
    receiver.stop();
    ASSERT_TRUE(waitForResults({1, 2}, 60000)) << shareResults().size();
    EXPECT_FALSE(controller->isSharing());
    EXPECT_EQ(controller->restartCount(), ApiController::kMaxRestarts);
}

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
