// The PC's address changes under a connection (a DHCP renew to a new one):
// the heartbeat worker and the moderator channel give up the connection made
// from the address that left and connect again from the new one, within
// seconds, and are answered there. The receiver is a peer on a veth pair.

#include "connection/desktop_heartbeat.h"
#include "connection/socketowner.h"
#include "tests/connection/channeltestutil.h"
#include "tests/support/fakechannelservers.h"
#include "tests/support/netnamespace.h"
#include "tests/support/peernamespace.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace
{

const char kHere[] = "kvaddr-pc";
const char kThere[] = "kvaddr-rx";
const char kOldAddress[] = "198.51.100.10/24";
const char kNewAddress[] = "198.51.100.11/24";
const char kReceiver[] = "198.51.100.20";
// The worker looks for its address once a second; it connects in one more.
constexpr int kReconnectBoundMs = 5000;

// One channel of the client against its fake in the peer's namespace.
struct Channel {
    const char *name;
    // Starts the fake (in the peer's namespace) and the client's side.
    std::function<void(PeerNamespace &)> start;
    // Connections the fake accepted so far.
    std::function<int()> connections;
    // True once the newest connection carried the client's words.
    std::function<bool(int timeoutMs)> answeredOnTheNewest;
};

class AddressChange : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { socketPortTool::instance()->resetPorts(); }
    void TearDown() override
    {
        if (heartbeat) {
            heartbeat->stopThread();
        }
        if (owner) {
            owner->stopThread();
        }
        heartbeat.reset();
        owner.reset();
        heartbeatServer.reset();
        moderatorServer.reset();
    }

    Channel channel(const std::string &name)
    {
        if (name == "Heartbeat") {
            return {"Heartbeat",
                    [this](PeerNamespace &peer) {
                        // Its thread is made in the peer's namespace.
                        peer.run([this] {
                            heartbeatServer = std::make_unique<FakeHeartbeatServer>(
                                QHostAddress(QString::fromLatin1(kReceiver)));
                            heartbeatServer->start();
                        });
                        reportPort("51060", heartbeatServer->port());
                        heartbeat = std::make_unique<desktop_heartbeat>(kReceiver);
                        heartbeat->startThread();
                    },
                    [this] { return heartbeatServer->connectionCount(); },
                    [this](int timeoutMs) {
                        const int newest = heartbeatServer->connectionCount();
                        return waitUntil(
                            [&] {
                                for (const FakeHeartbeatRequest &r : heartbeatServer->requests()) {
                                    if (r.connection == newest) {
                                        return true;
                                    }
                                }
                                return false;
                            },
                            timeoutMs);
                    }};
        }
        return {"Moderator",
                [this](PeerNamespace &peer) {
                    peer.run([this] {
                        moderatorServer = std::make_unique<FakeModeratorServer>(
                            QHostAddress(QString::fromLatin1(kReceiver)));
                        moderatorServer->start();
                    });
                    reportPort("57395", moderatorServer->port());
                    owner = std::make_unique<SocketOwner>(QString::fromLatin1(kReceiver));
                    owner->startThread();
                },
                [this] { return moderatorServer->connectionCount(); },
                [this](int timeoutMs) {
                    owner->write("{\"after\":1}");
                    return moderatorServer->waitForLineContaining("after", timeoutMs);
                }};
    }

    std::unique_ptr<FakeHeartbeatServer> heartbeatServer;
    std::unique_ptr<FakeModeratorServer> moderatorServer;
    std::unique_ptr<desktop_heartbeat> heartbeat;
    std::unique_ptr<SocketOwner> owner;
};

TEST_P(AddressChange, TheConnectionIsMadeAgainFromTheNewAddress)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    PeerNamespace peer(kHere, kThere);
    std::string reason;
    ASSERT_TRUE(peer.start({kOldAddress}, {std::string(kReceiver) + "/24"}, &reason)) << reason;
    Channel c = channel(GetParam());
    c.start(peer);
    ASSERT_TRUE(waitUntil([&] { return c.connections() == 1; }, 5000)) << "never connected";
    ASSERT_TRUE(c.answeredOnTheNewest(5000));

    // The old address leaves, a new one comes.
    ASSERT_EQ(peer.ipHere({"addr", "del", kOldAddress, "dev", kHere}), "");
    ASSERT_EQ(peer.ipHere({"addr", "add", kNewAddress, "dev", kHere}), "");
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(waitUntil([&] { return c.connections() >= 2; }, kReconnectBoundMs))
        << c.name << " stayed on the old address";
    std::cout << "[ figure   ] " << c.name << ": connected again after " << since.elapsed()
              << " ms\n";
    EXPECT_TRUE(c.answeredOnTheNewest(5000)) << "nothing arrived on the new connection";
}

INSTANTIATE_TEST_SUITE_P(HeartbeatAndModerator, AddressChange,
                         ::testing::Values("Heartbeat", "Moderator"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
