/*
 * Checks the adapter table from its parts up to its use. Route text, type numbers and descriptions
 * are first tried as plain functions of their input. The table is then read from the running
 * system, and once more with a temporary folder in place of sysfs and the route file, so that the
 * answers are known beforehand. Last, a table made by hand is put behind HardInfoManager through a
 * static source, which has to be reset before other code counts on the system's own table.
 */
#include "platform/hardinfomanager.h"
#include "platform/netadapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <net/if.h>

TEST(NetAdaptersTest, DefaultGatewaysFromRouteText)
{
    // A gateway is a little-endian hex word, so its bytes read from the right: 0102A8C0 is
    // C0.A8.02.01, or 192.168.2.1. In the flags, 1 means up and 2 means through a gateway: 0003
    // has both, 0001 is the directly attached network, 0002 is not up. Of the two eth0 defaults,
    // the one with metric 100, which also comes first, must be kept over the one with 200.
    const QByteArray route =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0202A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
        "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t0000A8C0\t0101A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n" // not a default route
        "tun0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"  // down
        "br0\t00000000\t0100000A\t0003\t0\t0\t0\n"                      // truncated line
        "garbage\n";
    const QHash<QString, QString> gateways = NetAdapters::parseDefaultGateways(route);
    EXPECT_EQ(gateways.size(), 1);
    EXPECT_EQ(gateways.value(QStringLiteral("eth0")), QStringLiteral("192.168.2.1"));
    EXPECT_TRUE(NetAdapters::parseDefaultGateways(QByteArray()).isEmpty());
}

TEST(NetAdaptersTest, TypesAndDescriptions)
{
    // The first argument is the number from the sysfs type file and the second tells of a wireless
    // folder, as the fixture tree in the next test shows: 1 with that folder gives 71, without it
    // 6.
    EXPECT_EQ(NetAdapters::adapterTypeFor(1, false), 6u);
    EXPECT_EQ(NetAdapters::adapterTypeFor(1, true), 71u);
    EXPECT_EQ(NetAdapters::adapterTypeFor(512, false), 23u);
    EXPECT_EQ(NetAdapters::adapterTypeFor(-1, false), 1u);

    struct Case {
        const char *interfaceName;
        const char *driver;
        bool isVirtual;
    } cases[] = {
        {"eth0", "virtio_net", false},
        {"eth0", "", false},
        {"enp3s0", "vmware_thing", false}, // a driver name never makes it virtual
        {"docker0", "bridge", true},
        {"veth12ab", "", true},
        {"virbr0", "bridge", true},
        {"vmnet8", "", true},
        {"br-1234", "bridge", true},
        {"tun0", "", true},
        {"tap3", "", true},
        {"wlan0", "iwlwifi", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interfaceName);
        // Only the description is filled in, so isVirtual has to reach its verdict from the text
        // that describeAdapter words.
        AdapterRecord record;
        record.description = NetAdapters::describeAdapter(QString::fromLatin1(c.interfaceName),
                                                          QString::fromLatin1(c.driver));
        EXPECT_TRUE(record.description.contains(QLatin1String(c.interfaceName)));
        EXPECT_EQ(AdapterRules::isVirtual(record), c.isVirtual) << record.description.toStdString();
        EXPECT_FALSE(record.description.toLower().contains(QLatin1String("ethernet")));
    }
}

// The real interface list: loopback never shows, every record has dotted
// addresses, and the sysfs kind is read from the folder we name.
TEST(NetAdaptersTest, SystemTableLeavesLoopbackOutAndReadsSysfs)
{
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    const std::optional<AdapterTable> real = NetAdapters::readSystemAdapterTable();
    ASSERT_TRUE(real.has_value());
    for (const AdapterRecord &record : *real) {
        EXPECT_NE(record.name, QStringLiteral("lo"));
        EXPECT_TRUE(record.description.contains(record.name));
        EXPECT_EQ(record.address.count(QLatin1Char('.')), 3);
        EXPECT_EQ(record.gateway.count(QLatin1Char('.')), 3);
    }
    if (real->empty()) {
        return; // only loopback here: nothing more to compare
    }
    // Make every listed interface a wireless one in a fixture tree.
    NetAdapters::Sources sources;
    sources.sysClassNet = sys.path();
    // This file is never created, so no gateway can be found and each record must fall back to
    // 0.0.0.0.
    sources.procNetRoute = sys.filePath(QStringLiteral("route"));
    for (const AdapterRecord &record : *real) {
        const QString folder = sys.filePath(record.name);
        QDir().mkpath(folder + QStringLiteral("/wireless"));
        // Closed at the end of each pass, which flushes the number to disk before the table is
        // read again.
        QFile type(folder + QStringLiteral("/type"));
        ASSERT_TRUE(type.open(QIODevice::WriteOnly));
        type.write("1\n");
        QDir().mkpath(sys.filePath(QStringLiteral("drivers/fakedrv")));
        QDir().mkpath(folder + QStringLiteral("/device"));
        // As in sysfs, the driver is a symbolic link, and its name is the last part of the link's
        // target: fakedrv here.
        QFile::link(sys.filePath(QStringLiteral("drivers/fakedrv")),
                    folder + QStringLiteral("/device/driver"));
    }
    const std::optional<AdapterTable> faked = NetAdapters::readSystemAdapterTable(sources);
    ASSERT_TRUE(faked.has_value());
    ASSERT_EQ(faked->size(), real->size());
    for (const AdapterRecord &record : *faked) {
        EXPECT_EQ(record.type, 71u) << record.description.toStdString();
        EXPECT_TRUE(record.description.contains(QLatin1String("(fakedrv)")));
        EXPECT_EQ(record.gateway, QStringLiteral("0.0.0.0"));
    }
}

TEST(HardInfoManagerTest, UsesTheReplacedTableAndFixedAnswers)
{
    AdapterRecord wired;
    wired.description = QStringLiteral("eth0 (e1000e)");
    wired.type = 6;
    wired.address = QStringLiteral("127.0.0.31");
    wired.gateway = QStringLiteral("127.0.0.30");
    AdapterRecord virtualWireless;
    virtualWireless.description = QStringLiteral("Virtual adapter docker0");
    virtualWireless.type = 71;
    virtualWireless.address = QStringLiteral("127.0.0.32");
    virtualWireless.gateway = QStringLiteral("127.0.0.30");
    HardInfoManager::setAdapterTableSource([=] {
        return std::optional<AdapterTable>(AdapterTable{virtualWireless, wired});
    });

    HardInfoManager manager;
    EXPECT_EQ(manager.getLocalIp(), QStringLiteral("127.0.0.31"));
    // Both addresses come back in table order, the virtual adapter's included.
    EXPECT_EQ(HardInfoManager::getPhysicalIps(),
              QStringList({QStringLiteral("127.0.0.32"), QStringLiteral("127.0.0.31")}));

    // No table at all, as opposed to an empty one: both questions must then have empty answers.
    HardInfoManager::setAdapterTableSource([] { return std::optional<AdapterTable>(); });
    EXPECT_TRUE(manager.getLocalIp().isEmpty());
    EXPECT_TRUE(HardInfoManager::getPhysicalIps().isEmpty());
    HardInfoManager::resetAdapterTableSource();

    EXPECT_EQ(manager.getMacAddress(), QStringLiteral("00:00:00:00:00:00"));
    EXPECT_EQ(manager.getDeviceName(), QHostInfo::localHostName());
    // The kind of network depends on the machine, so only an answer of some sort is asked for.
    const QString type = manager.getNetworkType();
    EXPECT_FALSE(type.isEmpty());
}
