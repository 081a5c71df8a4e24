/*
 * Checks how the adapter rules pick the local address and the list of physical addresses from a
 * table of network adapters, and how the network type is named from the active configurations. The
 * cases are plain tables built in memory, so the results don't depend on the machine's own
 * network. Each adapter table goes through both address functions, because they judge the same
 * adapter differently.
 */
#include "core/adaptertable.h"

#include <gtest/gtest.h>

using namespace AdapterRules;

namespace
{

AdapterRecord adapter(const char *description, unsigned type, const char *address,
                      const char *gateway = "0.0.0.0")
{
    AdapterRecord record;
    record.description = QString::fromUtf8(description);
    record.type = type;
    record.address = QString::fromLatin1(address);
    record.gateway = QString::fromLatin1(gateway);
    return record;
}

// An empty localIp means that no adapter qualifies. The physical addresses are compared in table
// order, duplicates included.
struct Case {
    const char *name;
    AdapterTable table;
    const char *localIp;
    QStringList physicalIps;
};

} // namespace

TEST(AdapterRulesTest, LocalAndPhysicalAddressesFollowTheClassification)
{
    const Case cases[] = {
        {"first usable wired wins, cable-out wired passed over",
         {adapter("Realtek PCIe GbE Family Controller", 6, "0.0.0.0", "10.0.0.1"),
          adapter("Intel Ethernet I219", 6, "10.0.0.5", "10.0.0.1"),
          adapter("Second Ethernet", 6, "10.0.1.5", "10.0.1.1")},
         "10.0.0.5",
         {"10.0.0.5", "10.0.1.5"}},
        {"wired stops the walk even before a later wireless",
         {adapter("wlan", 71, "192.168.1.20", "192.168.1.1"),
          adapter("eth", 6, "10.0.0.5", "10.0.0.1"), adapter("wlan2", 71, "192.168.2.20")},
         "10.0.0.5",
         {"192.168.1.20", "10.0.0.5"}},
        {"only wireless: the last usable one",
         {adapter("Wi-Fi A", 71, "192.168.1.20", "192.168.1.1"),
          adapter("Wi-Fi B", 71, "192.168.2.20", "192.168.2.1"),
          adapter("Wi-Fi C", 71, "0.0.0.0", "192.168.3.1")},
         "192.168.2.20",
         {"192.168.1.20", "192.168.2.20"}},
        {"wireless type with Ethernet in its description counts as wired",
         {adapter("Wi-Fi ethernet bridge", 71, "192.168.5.5", "192.168.5.1"),
          adapter("eth", 6, "10.0.0.5", "10.0.0.1")},
         "192.168.5.5",
         {"192.168.5.5", "10.0.0.5"}},
        {"wireless type with PCI in its description counts as wired",
         {adapter("PCI Wireless", 71, "192.168.5.5"), adapter("eth", 6, "10.0.0.5")},
         "192.168.5.5",
         {}},
        {"lower-case pci is no sign of a wired adapter",
         {adapter("pci thing", 23, "10.9.9.9", "10.9.9.1")},
         "",
         {}},
        {"virtual in any case: never local, but physical with a gateway",
         {adapter("VMware Network Adapter VMnet8", 6, "192.168.80.1", "192.168.80.2"),
          adapter("Hyper-V VIRTUAL Ethernet Adapter", 6, "172.20.0.1", "0.0.0.0"),
          adapter("Wi-Fi", 71, "192.168.1.20", "192.168.1.1")},
         "192.168.1.20",
         {"192.168.80.1", "192.168.1.20"}},
        {"loopback and unset addresses are not usable",
         {adapter("eth", 6, "127.0.0.1", "10.0.0.1"), adapter("wlan", 71, "0.0.0.0", "10.0.0.1")},
         "",
         {}},
        {"a duplicate address stays in the physical list",
         {adapter("eth", 6, "10.0.0.5", "10.0.0.1"), adapter("eth2", 6, "10.0.0.5", "10.0.0.1")},
         "10.0.0.5",
         {"10.0.0.5", "10.0.0.5"}},
        {"other types are passed over", {adapter("ppp", 23, "10.64.0.2", "10.64.0.1")}, "", {}},
        {"empty table", {}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localIpFrom(c.table), QString::fromLatin1(c.localIp));
        EXPECT_EQ(physicalIpsFrom(c.table), c.physicalIps);
    }
}

// A table that could not be read is passed as nullopt and gives empty results, just like one
// without a usable adapter.
TEST(AdapterRulesTest, UnreadableTableGivesNothing)
{
    EXPECT_TRUE(localIpFrom(std::nullopt).isEmpty());
    EXPECT_TRUE(physicalIpsFrom(std::nullopt).isEmpty());
}

TEST(AdapterRulesTest, NetworkTypePrefersTheWirelessName)
{
    // The expected "NULL" is literal text, not a null string. The first WLAN entry gives its own
    // name, even after an Ethernet one; Ethernet alone gives the bearer's name, not "Wired 1".
    // Being offline overrides whatever is listed as active.
    struct NetCase {
        const char *name;
        bool online;
        QList<ActiveConfiguration> active;
        const char *expected;
    } cases[] = {
        {"offline", false, {{"WLAN", "Home"}}, "NULL"},
        {"ethernet then wlan", true, {{"Ethernet", "Wired 1"}, {"WLAN", "Home"}}, "Home"},
        {"first wlan wins", true, {{"WLAN", "Home"}, {"WLAN", "Office"}}, "Home"},
        {"ethernet only", true, {{"Ethernet", "Wired 1"}}, "Ethernet"},
        {"online without a known bearer", true, {{"Unknown", "lo"}}, "NULL"},
        {"nothing active", true, {}, "NULL"},
    };
    for (const NetCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(networkTypeFrom(c.online, c.active), QString::fromLatin1(c.expected));
    }
}
