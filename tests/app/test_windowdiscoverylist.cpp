// The real Kivrun on its device page, on a private X server in this test's
// own home and network namespace (with a wired adapter, so that its network
// check keeps the network), while 300 hosts of its LAN announce themselves
// as receivers every few seconds, by broadcast replies or by multicast DNS:
// more than the list shows. A receiver connected to before keeps its row
// through the flood; of two receivers that start later, one answering the
// client's own probes is listed, and one announcing over multicast DNS is
// found by its name typed into the search field; the panel says that more
// receivers were heard than it lists; the window answers a window manager's
// _NET_WM_PING throughout, its memory stays bounded, and its Quit ends it on
// time.

#include "discovery/deviceconnectstats.h"
#include "discovery/discoveryconstants.h"
#include "tests/app/devicelistreport.h"
#include "tests/app/discoverywindowtest.h"
#include "tests/app/lanflood.h"
#include "tests/app/stopdatagram.h"
#include "tests/support/fakediscoveryreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/windowpinger.h"
#include "tests/support/xtestclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

#include <X11/keysym.h>

namespace
{

QString s_display;
std::string s_adapterError = "not made yet";
constexpr qint64 kPingBoundMs = 250;
constexpr qint64 kEndBoundMs = 3000;
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
constexpr int kFloodHosts = 300;
constexpr int kAnnounceEveryMs = 3000;
// The list's sweep is 10 s: a receiver is listed or found within two.
constexpr int kWithinASweepMs = 25000;
constexpr qint64 kThroughSweepsMs = 25000;
constexpr int kListRows = 256;
constexpr quint32 kFirstFloodHost = 0x7F000101u; // 127.0.1.1
constexpr quint32 kUsedHost = 0x7F000008u;       // 127.0.0.8, connected to before
constexpr quint32 kMdnsLateHost = 0x7F000006u;   // 127.0.0.6, starts later
const char kUsedIp[] = "127.0.0.8";
const char kProbedIp[] = "127.0.0.5"; // the fake receiver's reply address
const char kMdnsLateIp[] = "127.0.0.6";

enum class Path { Broadcast, Mdns };

struct ListCase {
    const char *name;
    Path flood; // the flood's path, and the receiver connected to before's
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray announcement(Path path, const QByteArray &name)
{
    return path == Path::Broadcast ? FakeDiscoveryReceiver::replyText(name, 0x1f)
                                   : FakeDiscoveryReceiver::raopAnnouncement("id@" + name);
}

quint16 portOf(Path path)
{
    return path == Path::Broadcast ? DiscoveryConstants::kDiscoveryPort
                                   : DiscoveryConstants::kMdnsPort;
}

// Multicast DNS to its group, as a responder sends it: the fake receiver
// binds the port as well, and would take what is sent to one address.
quint32 targetOf(Path path)
{
    return path == Path::Broadcast
               ? quint32(INADDR_LOOPBACK)
               : QHostAddress(QLatin1String(DiscoveryConstants::kMdnsGroupIpv4)).toIPv4Address();
}

class WindowDiscoveryList : public DiscoveryWindowTest<ListCase>
{
protected:
    static void SetUpTestSuite() { startManager(s_display); }
    void SetUp() override
    {
        DiscoveryWindowTest::SetUp();
        // Connected to twice, a month ago.
        DeviceConnectStatTable stats;
        stats.insert(QString::fromLatin1(kUsedIp),
                     {QDateTime::currentMSecsSinceEpoch() - 30LL * 86400000, 2,
                      QStringLiteral("Used Room")});
        DeviceConnectStats::writeFile(stats, false);
    }
    void TearDown() override
    {
        DiscoveryWindowTest::TearDown();
        DeviceConnectStats::writeFile({}, false);
    }

    // What the list shows now.
    DeviceListReport shown() const { return DeviceListReport::read(report); }
    // Pings until done() holds or waitMs pass; whether it held.
    bool pingUntil(const std::function<bool()> &done, int waitMs)
    {
        QElapsedTimer running;
        running.start();
        while (client->state() == QProcess::Running) {
            if (done()) {
                return true;
            }
            if (running.elapsed() > waitMs) {
                return false;
            }
            series.add(pinger->ping(3000), kPingBoundMs, 3000);
            peak = qMax(peak, residentKiB(client->processId()));
            waitUntil([] { return false; }, 100);
        }
        return false;
    }

    std::unique_ptr<WindowPinger> pinger;
    PingSeries series;
    qint64 peak = 0;
    QString report = scratch.filePath(QStringLiteral("devices"));
};

TEST_P(WindowDiscoveryList, AFullListStillShowsAndFindsWhatAPersonLooksFor)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    if (!s_adapterError.empty()) {
        GTEST_SKIP() << "no wired adapter in the namespace (" << s_adapterError
                     << "): the window would call the network lost";
    }
    const ListCase &c = GetParam();
    const QByteArray used = announcement(c.flood, "Used Room");
    LanFlood usedReceiver(
        portOf(c.flood), {kUsedHost}, [&used](int, quint64) { return used; }, kAnnounceEveryMs,
        targetOf(c.flood));
    LanFlood flood(
        portOf(c.flood), LanFlood::senders(kFirstFloodHost, kFloodHosts),
        [&c](int host, quint64) {
            return announcement(c.flood, "Flood " + QByteArray::number(host));
        },
        kAnnounceEveryMs, targetOf(c.flood));
    const QByteArray hall = announcement(Path::Mdns, "Hall 9");
    LanFlood mdnsLate(
        DiscoveryConstants::kMdnsPort, {kMdnsLateHost}, [&hall](int, quint64) { return hall; },
        kAnnounceEveryMs, targetOf(Path::Mdns));
    FakeDiscoveryReceiver probed;
    ASSERT_TRUE(usedReceiver.isReady() && flood.isReady() && mdnsLate.isReady());

    ASSERT_TRUE(startClient(s_display, report));
    pinger = std::make_unique<WindowPinger>(s_display);
    ASSERT_TRUE(pinger->isOpen());
    ASSERT_TRUE(pinger->findWindow(20000)) << "the window never showed";
    ASSERT_GE(pinger->ping(5000), 0);
    waitUntil([] { return false; }, 1000);
    const qint64 before = residentKiB(client->processId());
    peak = before;

    // The receiver connected to before, then the flood: the list fills.
    usedReceiver.start();
    ASSERT_TRUE(pingUntil([this] { return shown().row(QString::fromLatin1(kUsedIp)); }, 15000));
    flood.start();
    QElapsedTimer flooding;
    flooding.start();
    ASSERT_TRUE(pingUntil([this] { return shown().rows.size() == kListRows; }, 20000))
        << "the flood never filled the list";

    // Two receivers start: one answers the probes, one announces by
    // multicast DNS.
    probed.setReply(FakeDiscoveryReceiver::replyText("Room 110", 0x1f));
    ASSERT_TRUE(probed.start()) << probed.errorString().toStdString();
    mdnsLate.start();
    EXPECT_TRUE(
        pingUntil([this] { return shown().row(QString::fromLatin1(kProbedIp)); }, kWithinASweepMs))
        << "the receiver answering the probes was not listed";
    EXPECT_EQ(shown().rows.size(), kListRows);
    // More were heard than listed, and the panel says so.
    const QRegularExpression more(QStringLiteral("^(\\d+) found, 256 listed$"));
    EXPECT_TRUE(pingUntil(
        [&] {
            const QRegularExpressionMatch match = more.match(shown().found);
            return match.hasMatch() && match.captured(1).toInt() > kListRows;
        },
        kWithinASweepMs))
        << shown().found.toStdString();

    // The one announcing by multicast DNS is found by its name.
    const QRect field = shown().field;
    ASSERT_TRUE(field.isValid());
    XTestClient person;
    ASSERT_TRUE(person.isOpen());
    person.moveTo(field.center().x(), field.center().y());
    person.click(1);
    for (unsigned long key : {XK_h, XK_a, XK_l, XK_l, XK_9}) {
        person.tap(key);
    }
    EXPECT_TRUE(pingUntil(
        [this] {
            const DeviceListReport now = shown();
            const DeviceListReport::Row *row = now.row(QString::fromLatin1(kMdnsLateIp));
            return now.fieldText == QLatin1String("HALL9") && row && row->shown &&
                   row->name == QLatin1String("Hall 9") && now.shownRows() == 1;
        },
        kWithinASweepMs))
        << "field " << shown().fieldText.toStdString() << ", shown rows " << shown().shownRows()
        << ", " << shown().found.toStdString();
    pinger->keepScreen(QStringLiteral(KIVRUN_PICTURE_DIR),
                       QStringLiteral("discoverylist_%1_search").arg(QLatin1String(c.name)));

    // Through all of it, two sweeps at least, the receiver connected to
    // before kept its row (hidden by the search), and the one found keeps
    // its own.
    pingUntil([] { return false; }, int(qMax<qint64>(0, kThroughSweepsMs - flooding.elapsed())));
    EXPECT_NE(shown().row(QString::fromLatin1(kUsedIp)), nullptr);
    EXPECT_NE(shown().row(QString::fromLatin1(kMdnsLateIp)), nullptr);
    flood.stop();
    mdnsLate.stop();
    usedReceiver.stop();
    probed.stop();
    const qint64 after = residentKiB(client->processId());

    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(sendStopDatagram(), qint64(19));
    const bool ended = client->waitForFinished(int(kEndBoundMs));
    std::cout << "[ figure   ] " << c.name << ": " << flood.sent() << " announcements; "
              << series.pings << " pings, " << series.late << " later than " << kPingBoundMs
              << " ms, the slowest " << series.slowest << " ms; memory " << before
              << " KiB before, peak " << peak << ", " << after << " after; ended after "
              << ending.elapsed() << " ms\n";
    EXPECT_TRUE(ended) << "still running " << kEndBoundMs << " ms after the quit";
    EXPECT_EQ(series.late, 0);
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    if (ended) {
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(FloodPaths, WindowDiscoveryList,
                         ::testing::Values(ListCase{"BroadcastFlood", Path::Broadcast},
                                           ListCase{"MdnsFlood", Path::Mdns}),
                         [](const ::testing::TestParamInfo<ListCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

int main(int argc, char **argv)
{
    s_adapterError = NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
