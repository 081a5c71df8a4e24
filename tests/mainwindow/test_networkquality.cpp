// The network check and the connection quality on the whole window: the
// lost and regained network by the local address, and the round-trip times
// graded only while the connected page shows.

#include "tests/mainwindow/castingfixture.h"

#include "platform/hardinfomanager.h"

#include <QLabel>
#include <QSignalSpy>

namespace
{

class NetworkStateTest : public CastingFixture
{
protected:
    static void setLocalAddress(const QString &address)
    {
        HardInfoManager::setAdapterTableSource([address]() -> std::optional<AdapterTable> {
            if (address.isEmpty()) {
                return AdapterTable();
            }
            AdapterRecord wired;
            wired.name = QStringLiteral("eth0");
            wired.description = QStringLiteral("Wired adapter");
            wired.type = AdapterRules::kTypeEthernet;
            wired.address = address;
            wired.gateway = QStringLiteral("10.0.0.1");
            return AdapterTable{wired};
        });
    }
    static int countOf(const QSignalSpy &spy, LayoutStatus status)
    {
        int count = 0;
        for (const QList<QVariant> &args : spy) {
            count += args.at(0).toInt() == codeOf(status) ? 1 : 0;
        }
        return count;
    }
};

} // namespace

TEST_F(NetworkStateTest, ThreeChecksWithoutAnAddressLoseTheNetworkOnce)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->networkCheckTimer()->stop();
    window->checkNetwork(); // with the fixture's address: the count starts at 0
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    setLocalAddress(QString());
    window->checkNetwork();
    window->checkNetwork();
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_LOST), 0);
    EXPECT_TRUE(window->isNetworkUp());
    window->checkNetwork();
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_LOST), 1);
    EXPECT_FALSE(window->isNetworkUp());
    window->checkNetwork();
    window->checkNetwork();
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_LOST), 1);
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_OK), 0);
    EXPECT_TRUE(window->localIp().isEmpty());

    setLocalAddress(QStringLiteral("10.0.0.7"));
    window->checkNetwork();
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_OK), 1);
    EXPECT_TRUE(window->isNetworkUp());
    EXPECT_EQ(window->localIp(), QStringLiteral("10.0.0.7"));
    window->checkNetwork();
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_OK), 1);
    EXPECT_EQ(countOf(codes, LayoutStatus::STATUS_NETWORK_LOST), 1);
}

TEST_F(NetworkStateTest, RoundTripTimesCountOnlyOnTheConnectedPage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    // The moderator channel's own round-trip times grade the connection.
    ASSERT_TRUE(waitUntil([&] { return window->networkQualityLevel() == 3; }));
    const int changes = log->count(QStringLiteral("[netQuality] bucketChange"), LogLevel::Info);
    EXPECT_GE(changes, 1);
    for (int ignored : {0, 5000, -3}) {
        window->onHeartbeatRttUpdated(ignored);
    }
    EXPECT_EQ(window->networkQualityLevel(), 3);

    ASSERT_TRUE(castLive());
    window->onHeartbeatRttUpdated(130);
    window->onMirrorStatsUpdated(20, 15, 400, 300);
    EXPECT_EQ(window->networkQualityLevel(), 3) << "on the live preview";
    EXPECT_EQ(log->count(QStringLiteral("[netQuality] bucketChange")), changes);

    ASSERT_TRUE(stopByBar());
    window->onHeartbeatRttUpdated(130);
    EXPECT_EQ(window->networkQualityLevel(), 1);

    // A new connection starts over.
    raise(LayoutStatus::STATUS_CONNECTED);
    EXPECT_EQ(window->networkQualityLevel(), 0);
}

// A network lost during a cast ends it; the TEARDOWN still names the PC by
// the address it had, not by the empty one the lost adapter leaves.
TEST_F(NetworkStateTest, LostNetworkDuringACastTearsDownWithTheLastAddress)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    setLocalAddress(QStringLiteral("10.0.0.7"));
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    const auto machineIp = [](const FakeSessionReceiver::Request &request) {
        const QVariantList streams =
            FakePlist::decode(request.body).toMap().value(QStringLiteral("streams")).toList();
        return streams.isEmpty()
                   ? QByteArray("(no stream)")
                   : streams.at(0).toMap().value(QStringLiteral("machine_ip")).toByteArray();
    };
    ASSERT_FALSE(requestsOf(QStringLiteral("SETUP")).empty());
    EXPECT_EQ(machineIp(requestsOf(QStringLiteral("SETUP")).front()), QByteArray("10.0.0.7"));

    // The window's own network check finds the address gone, three times.
    setLocalAddress(QString());
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }, 20000));
    EXPECT_FALSE(window->isNetworkUp());
    EXPECT_EQ(window->localIp(), QString());
    const auto teardowns = requestsOf(QStringLiteral("TEARDOWN"));
    ASSERT_EQ(teardowns.size(), 1u);
    EXPECT_EQ(machineIp(teardowns.front()), QByteArray("10.0.0.7"));
}
