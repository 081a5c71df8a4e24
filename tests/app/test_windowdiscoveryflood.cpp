// The real Kivrun, idle on its device page on a private X server in this
// test's own home and network namespace, while hosts of its LAN flood the
// discovery port and multicast DNS as fast as the kernel takes them: the
// window answers a window manager's _NET_WM_PING throughout, its memory stays
// bounded and comes back, and its Quit (the stop datagram, as the tray's Quit
// does) or SIGTERM ends it on time. The names that a receiver's record may
// hold at most go through both ports too: names of 64 KB, of one letter
// under all the combining marks a datagram holds, of a run of mixed
// directions, first from one datagram and then from 240 hosts, while a
// receiver announces a name at the bound, which the list shows whole.

#include "discovery/discoveryconstants.h"
#include "discovery/receivername.h"
#include "tests/app/devicelistreport.h"
#include "tests/app/discoverywindowtest.h"
#include "tests/app/lanflood.h"
#include "tests/app/stopdatagram.h"
#include "tests/support/fakediscoveryreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/seededjunk.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/windowpinger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <vector>

namespace
{

QString s_display;
std::string s_adapterError = "not made yet";
// A few seconds a row: the suite's time.
constexpr int kFloodMs = 3000;
constexpr int kOneDatagramMs = 1000;
constexpr qint64 kPingBoundMs = 250;
constexpr qint64 kEndBoundMs = 3000;
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
constexpr int kSenders = 240;
constexpr int kNames = 60000;
constexpr quint32 kFirstSender = 0x7F000101u; // 127.0.1.1
constexpr quint32 kBoundSender = 0x7F000009u; // 127.0.0.9
constexpr quint32 kOnceSender = 0x7F00000Au;  // 127.0.0.10

enum class Port { Discovery, Mdns };
enum class Payload { ManyNames, OneName, Junk, Truncated, LongName, Marks, Bidi };

struct FloodCase {
    const char *name;
    Port port;
    Payload payload;
    bool signal; // SIGTERM; else the window's Quit
};

void PrintTo(const FloodCase &c, std::ostream *os)
{
    *os << c.name;
}

bool isNameRow(const FloodCase &c)
{
    return c.payload == Payload::LongName || c.payload == Payload::Marks ||
           c.payload == Payload::Bidi;
}

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

const QByteArray kAcute("\xCC\x81"); // U+0301
const QByteArray kAlef("\xD7\x90");  // U+05D0

QByteArray discoveryReply(const QByteArray &name)
{
    return "Zirvolith516:" + name + ":8121:25123:56789:sn=0x1f:8";
}

// An announcement of "id@<name>._raop._tcp.local", the name in labels of at
// most 255 bytes, each cut on a whole character (piece: the bytes of one).
QByteArray mdnsAnswer(const QByteArray &name, int piece = 1)
{
    QByteArray out(12, '\0');
    out[2] = char(0x84);
    out[7] = 1;
    const QByteArray instance = "id@" + name;
    const int first = 3 + (255 - 3) / piece * piece;
    for (int at = 0; at < instance.size();) {
        const int length = at == 0 ? qMin(first, instance.size()) : 255 / piece * piece;
        const QByteArray label = instance.mid(at, length);
        out += char(label.size());
        out += label;
        at += label.size();
    }
    for (const QByteArray &label : {QByteArray("_raop"), QByteArray("_tcp"), QByteArray("local")}) {
        out += char(label.size());
        out += label;
    }
    return out + '\0' + DiscoveryConstants::kReceiverFamilyMarker;
}

QByteArray datagramFor(Port port, const QByteArray &name, int piece = 1)
{
    return port == Port::Discovery ? discoveryReply(name) : mdnsAnswer(name, piece);
}

// A name at the bounds of its kind, which the list shows whole.
QByteArray nameAtBound(Payload payload)
{
    switch (payload) {
    case Payload::Marks:
        return "Marks e" + repeated(kAcute, ReceiverName::kMaxMarksPerGrapheme);
    case Payload::Bidi:
        return repeated("a" + kAlef, ReceiverName::kMaxCharacters / 2);
    default:
        return "Bound " + QByteArray(ReceiverName::kMaxCharacters - 6, 'b');
    }
}

// As much of a name past the bounds as one datagram holds (variant: a mark
// that tells the senders apart).
QByteArray namePastBound(Port port, Payload payload, int variant)
{
    const QByteArray tag = QByteArray::number(variant);
    const bool mdns = port == Port::Mdns;
    switch (payload) {
    case Payload::Marks:
        // Discovery: one letter under 32 722 marks. Multicast DNS breaks a
        // name at its labels, so there each label is a letter under 127.
        return mdns ? tag + repeated("e" + repeated(kAcute, 127), 240)
                    : tag + "e" + repeated(kAcute, 32722);
    case Payload::Bidi:
        return tag + repeated("a" + kAlef, mdns ? 20500 : 21800);
    default:
        return tag + QByteArray(mdns ? 63000 : 65000, 'n');
    }
}

int pieceOf(Payload payload)
{
    return payload == Payload::Bidi ? 3 : 1;
}

// The datagrams a row's flood sends, over and over.
std::vector<QByteArray> payloads(const FloodCase &c)
{
    std::vector<QByteArray> out;
    const bool discovery = c.port == Port::Discovery;
    auto named = [&](int i) {
        const QByteArray name = "Room " + QByteArray::number(i);
        return discovery ? discoveryReply(name)
                         : FakeDiscoveryReceiver::raopAnnouncement("id@" + name);
    };
    switch (c.payload) {
    case Payload::ManyNames:
        // Names enough that no two rounds repeat one (made once, cheap).
        for (int i = 0; i < 4096; ++i) {
            out.push_back(named(discovery ? i * (kNames / 4096) : i));
        }
        break;
    case Payload::OneName:
        out.push_back(named(1));
        break;
    case Payload::Junk: {
        const QByteArray junk = seededJunk(discovery ? 48689 : 5353, 8192);
        for (int at = 0; at + 512 <= junk.size(); at += 512) {
            out.push_back(junk.mid(at, 512));
        }
        break;
    }
    case Payload::Truncated: {
        const QByteArray whole = named(7);
        for (int cut = 1; cut < whole.size(); cut += 3) {
            out.push_back(whole.left(cut));
        }
        break;
    }
    case Payload::LongName:
    case Payload::Marks:
    case Payload::Bidi:
        for (int i = 0; i < 16; ++i) {
            out.push_back(
                datagramFor(c.port, namePastBound(c.port, c.payload, i), pieceOf(c.payload)));
        }
        break;
    }
    return out;
}

quint16 portOf(const FloodCase &c)
{
    return c.port == Port::Discovery ? DiscoveryConstants::kDiscoveryPort
                                     : DiscoveryConstants::kMdnsPort;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

class WindowDiscoveryFlood : public DiscoveryWindowTest<FloodCase>
{
protected:
    static void SetUpTestSuite() { startManager(s_display); }
};

TEST_P(WindowDiscoveryFlood, AnswersThroughoutAndEndsOnTime)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const FloodCase &c = GetParam();
    if (isNameRow(c) && !s_adapterError.empty()) {
        GTEST_SKIP() << "no wired adapter in the namespace (" << s_adapterError
                     << "): the window would call the network lost";
    }
    const std::vector<QByteArray> sent = payloads(c);
    LanFlood flood(portOf(c),
                   LanFlood::senders(kFirstSender, c.payload == Payload::OneName ? 1 : kSenders),
                   [&sent](int, quint64 serial) { return sent[serial % sent.size()]; });
    ASSERT_TRUE(flood.isReady());
    const QByteArray atBound = nameAtBound(c.payload);
    const QByteArray boundDatagram = datagramFor(c.port, atBound);
    LanFlood bound(
        portOf(c), {kBoundSender}, [&boundDatagram](int, quint64) { return boundDatagram; }, 300);
    ASSERT_TRUE(bound.isReady());
    const QString report = scratch.filePath(QStringLiteral("devices"));
    ASSERT_TRUE(startClient(s_display, isNameRow(c) ? report : QString()));
    WindowPinger pinger(s_display);
    ASSERT_TRUE(pinger.isOpen());
    ASSERT_TRUE(pinger.findWindow(20000)) << "the window never showed";
    ASSERT_GE(pinger.ping(5000), 0) << "the window answers no ping before the flood";
    // Settled: what the window holds once shown.
    waitUntil([] { return false; }, 1000);
    const qint64 pid = client->processId();
    const qint64 before = residentKiB(pid);

    PingSeries series;
    qint64 peak = before;
    auto pingFor = [&](int ms) {
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < ms && client->state() == QProcess::Running) {
            series.add(pinger.ping(3000), kPingBoundMs, 3000);
            peak = qMax(peak, residentKiB(pid));
            waitUntil([] { return false; }, 50);
        }
    };
    if (isNameRow(c)) {
        bound.start();
        // One datagram of the name, from one host.
        LanFlood once(portOf(c), {kOnceSender}, [&sent](int, quint64) { return sent.front(); });
        ASSERT_TRUE(once.isReady());
        once.start();
        waitUntil([&once] { return once.sent() > 0; }, 1000);
        once.stop();
        pingFor(kOneDatagramMs);
    }
    flood.start();
    pingFor(kFloodMs);
    flood.stop();
    ASSERT_EQ(client->state(), QProcess::Running) << "the flood ended the client";
    if (isNameRow(c)) {
        // The receiver at the bound is listed with its whole name, nothing
        // past the bounds is, and the window answered while it came.
        const QString whole = QString::fromUtf8(atBound);
        bool listed = false;
        QElapsedTimer waiting;
        waiting.start();
        while (!listed && waiting.elapsed() < 8000 && client->state() == QProcess::Running) {
            const DeviceListReport shown = DeviceListReport::read(report);
            const DeviceListReport::Row *row = shown.row(QStringLiteral("127.0.0.9"));
            listed = row && row->name == whole;
            series.add(pinger.ping(3000), kPingBoundMs, 3000);
            waitUntil([] { return false; }, 100);
        }
        bound.stop();
        QFile reported(report);
        reported.open(QIODevice::ReadOnly);
        EXPECT_TRUE(listed) << "no row for the name at the bound in:\n"
                            << reported.readAll().toStdString();
        const DeviceListReport shown = DeviceListReport::read(report);
        for (const DeviceListReport::Row &row : shown.rows) {
            EXPECT_TRUE(ReceiverName::fits(row.name)) << row.ip.toStdString();
            EXPECT_EQ(row.ip, QStringLiteral("127.0.0.9")) << "only the receiver at the bound";
        }
    }
    // What the flood took comes back once it stops (the list's sweep, 10 s,
    // is not waited for: its rows are bounded by themselves).
    waitUntil([] { return false; }, 1000);
    const qint64 after = residentKiB(pid);
    pinger.keepScreen(QStringLiteral(KIVRUN_PICTURE_DIR),
                      QStringLiteral("discoveryflood_%1").arg(QLatin1String(c.name)));

    QElapsedTimer ending;
    ending.start();
    if (c.signal) {
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    } else {
        ASSERT_EQ(sendStopDatagram(), qint64(19));
    }
    const bool ended = client->waitForFinished(int(kEndBoundMs));
    const qint64 endMs = ending.elapsed();
    std::cout << "[ figure   ] " << c.name << ": " << flood.sent() << " datagrams, load "
              << loadAverage() << "; " << series.pings << " pings, " << series.late
              << " later than " << kPingBoundMs << " ms, the slowest " << series.slowest
              << " ms; memory " << before << " KiB before, peak " << peak << ", " << after
              << " after; ended after " << endMs << " ms\n";
    EXPECT_TRUE(ended) << "still running " << kEndBoundMs << " ms after the quit";
    EXPECT_GT(flood.sent(), isNameRow(c) ? 1000 : 10000) << "the flood hardly ran";
    EXPECT_EQ(series.late, 0);
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    EXPECT_LE(after - before, kMemoryMarginKiB);
    if (ended) {
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfBytes, WindowDiscoveryFlood,
    ::testing::Values(
        FloodCase{"DiscoveryManyNamesToQuit", Port::Discovery, Payload::ManyNames, false},
        FloodCase{"DiscoveryOneNameToSigterm", Port::Discovery, Payload::OneName, true},
        FloodCase{"DiscoveryJunkToQuit", Port::Discovery, Payload::Junk, false},
        FloodCase{"DiscoveryTruncatedToSigterm", Port::Discovery, Payload::Truncated, true},
        FloodCase{"MdnsManyNamesToSigterm", Port::Mdns, Payload::ManyNames, true},
        FloodCase{"MdnsOneNameToQuit", Port::Mdns, Payload::OneName, false},
        FloodCase{"MdnsJunkToSigterm", Port::Mdns, Payload::Junk, true},
        FloodCase{"MdnsTruncatedToQuit", Port::Mdns, Payload::Truncated, false}),
    [](const ::testing::TestParamInfo<FloodCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NamesAtTheirBounds, WindowDiscoveryFlood,
    ::testing::Values(FloodCase{"Discovery64KNamesToQuit", Port::Discovery, Payload::LongName,
                                false},
                      FloodCase{"DiscoveryMarksToSigterm", Port::Discovery, Payload::Marks, true},
                      FloodCase{"DiscoveryBidiToQuit", Port::Discovery, Payload::Bidi, false},
                      FloodCase{"Mdns64KNamesToSigterm", Port::Mdns, Payload::LongName, true},
                      FloodCase{"MdnsMarksToQuit", Port::Mdns, Payload::Marks, false},
                      FloodCase{"MdnsBidiToSigterm", Port::Mdns, Payload::Bidi, true}),
    [](const ::testing::TestParamInfo<FloodCase> &info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char **argv)
{
    s_adapterError = NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
