// The adapter table and the address check on a real link: a veth pair to a
// peer's namespace, taken down, left without carrier, and without its
// address, each step as the system reports it.

#include "platform/netadapters.h"
#include "tests/support/netnamespace.h"
#include "tests/support/peernamespace.h"
#include "tests/support/waituntil.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

const char kHere[] = "kvlink-pc";
const char kThere[] = "kvlink-rx";
const QHostAddress kAddress(QStringLiteral("198.51.100.10"));

QString tableAddress()
{
    const std::optional<AdapterTable> table = NetAdapters::readSystemAdapterTable();
    if (table) {
        for (const AdapterRecord &record : *table) {
            if (record.name == QLatin1String(kHere)) {
                return record.address;
            }
        }
    }
    return QStringLiteral("not listed");
}

struct LinkStep {
    const char *name;
    std::function<std::string(PeerNamespace &)> step;
    // What the table gives the adapter, and whether the PC still holds the
    // address (a connection made from it still reaches the receiver).
    const char *address;
    bool held;
};

TEST(NetAdapterLinks, ADownOrUnpluggedAdapterHasNoUsableAddressButKeepsItsOwn)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    PeerNamespace peer(kHere, kThere);
    std::string reason;
    ASSERT_TRUE(peer.start({"198.51.100.10/24"}, {"198.51.100.20/24"}, &reason)) << reason;
    const LinkStep steps[] = {
        {"up, with carrier", [](PeerNamespace &) { return std::string(); }, "198.51.100.10", true},
        {"taken down",
         [](PeerNamespace &p) {
             return p.ipHere({"link", "set", kHere, "down"});
         },
         "0.0.0.0", true},
        {"up again",
         [](PeerNamespace &p) {
             return p.ipHere({"link", "set", kHere, "up"});
         },
         "198.51.100.10", true},
        // The other end gone: no carrier here (a cable out).
        {"without carrier",
         [](PeerNamespace &p) {
             return p.ipThere({"link", "set", kThere, "down"});
         },
         "0.0.0.0", true},
        {"carrier back",
         [](PeerNamespace &p) {
             return p.ipThere({"link", "set", kThere, "up"});
         },
         "198.51.100.10", true},
        // A new lease: the old address leaves the adapter.
        {"address removed",
         [](PeerNamespace &p) {
             return p.ipHere({"addr", "del", "198.51.100.10/24", "dev", kHere});
         },
         "0.0.0.0", false},
    };
    for (const LinkStep &step : steps) {
        ASSERT_EQ(step.step(peer), "") << step.name;
        // The kernel reports a carrier change a moment later.
        EXPECT_TRUE(waitUntil([&] { return tableAddress() == QLatin1String(step.address); }, 5000))
            << step.name << ": " << tableAddress().toStdString();
        EXPECT_EQ(NetAdapters::holdsAddress(kAddress), step.held) << step.name;
    }
    // Loopback, and what is not IPv4, always count as held.
    EXPECT_TRUE(NetAdapters::holdsAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(NetAdapters::holdsAddress(QHostAddress(QStringLiteral("fd00::1"))));
}

} // namespace
