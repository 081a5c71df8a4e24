// The real Kivrun, idle on its device page on a private X server in this
// test's own home and network namespace, while hosts of its LAN flood the
// discovery port and multicast DNS as fast as the kernel takes them: the
// window answers a window manager's _NET_WM_PING throughout, its memory stays
// bounded and comes back, and its Quit (the stop datagram, as the tray's Quit
// does) or SIGTERM ends it on time.

#include "core/settingsfiles.h"
#include "discovery/discoveryconstants.h"
#include "tests/app/stopdatagram.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakediscoveryreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/processmemory.h"
#include "tests/support/seededjunk.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/windowpinger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{

QString s_display;
// A few seconds a row: the suite's time, and the window's network check
// calls the network lost after some 9 s in a namespace without an adapter.
constexpr int kFloodMs = 3000;
constexpr qint64 kPingBoundMs = 250;
constexpr qint64 kEndBoundMs = 3000;
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
constexpr int kSenders = 240;
constexpr int kNames = 60000;

enum class Port { Discovery, Mdns };
enum class Payload { ManyNames, OneName, Junk, Truncated };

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

QByteArray discoveryReply(int name)
{
    return "Zirvolith516:Room " + QByteArray::number(name) + ":8121:25123:56789:sn=0x1f:8";
}

QByteArray mdnsAnswer(int name)
{
    return FakeDiscoveryReceiver::raopAnnouncement("id@Room " + QByteArray::number(name));
}

// The datagrams a row sends, over and over.
std::vector<QByteArray> payloads(const FloodCase &c)
{
    std::vector<QByteArray> out;
    const bool discovery = c.port == Port::Discovery;
    switch (c.payload) {
    case Payload::ManyNames:
        // Names enough that no two rounds repeat one (made once, cheap).
        for (int i = 0; i < 4096; ++i) {
            out.push_back(discovery ? discoveryReply(i * (kNames / 4096)) : mdnsAnswer(i));
        }
        break;
    case Payload::OneName:
        out.push_back(discovery ? discoveryReply(1) : mdnsAnswer(1));
        break;
    case Payload::Junk: {
        const QByteArray junk = seededJunk(discovery ? 48689 : 5353, 8192);
        for (int at = 0; at + 512 <= junk.size(); at += 512) {
            out.push_back(junk.mid(at, 512));
        }
        break;
    }
    case Payload::Truncated: {
        const QByteArray whole = discovery ? discoveryReply(7) : mdnsAnswer(7);
        for (int cut = 1; cut < whole.size(); cut += 3) {
            out.push_back(whole.left(cut));
        }
        break;
    }
    }
    return out;
}

// Senders on 127.0.1.1 .. 127.0.1.240 (one for the one-name rows), each
// datagram to the port as fast as the kernel takes it, until stopped.
class LanFlood
{
public:
    LanFlood(const FloodCase &c) : m_payloads(payloads(c))
    {
        m_port = c.port == Port::Discovery ? DiscoveryConstants::kDiscoveryPort
                                           : DiscoveryConstants::kMdnsPort;
        const int senders = c.payload == Payload::OneName ? 1 : kSenders;
        for (int i = 0; i < senders; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7F000100u + quint32(i + 1));
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0) {
                m_fds.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~LanFlood()
    {
        stop();
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    bool isReady() const { return !m_fds.empty(); }
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    qint64 sent() const { return m_sent; }

private:
    void run()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size_t next = 0;
        while (m_running) {
            for (int fd : m_fds) {
                const QByteArray &bytes = m_payloads[next++ % m_payloads.size()];
                if (::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                             reinterpret_cast<sockaddr *>(&to), sizeof to) > 0) {
                    ++m_sent;
                }
            }
        }
    }

    std::vector<QByteArray> m_payloads;
    std::vector<int> m_fds;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_running{true};
    std::atomic<qint64> m_sent{0};
};

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

class WindowDiscoveryFlood : public ::testing::TestWithParam<FloodCase>
{
protected:
    static void SetUpTestSuite() { s_manager = startPingingManager(s_display, &s_managerError); }
    static void TearDownTestSuite() { s_manager.reset(); }
    void SetUp() override
    {
        ASSERT_NE(s_manager, nullptr) << s_managerError.toStdString();
        // No first-start prompt in front of the window.
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    }
    void TearDown() override
    {
        if (client) {
            client->end();
        }
    }
    std::unique_ptr<DaemonProcess> client;
    static std::unique_ptr<PrivateWindowManager> s_manager;
    static QString s_managerError;
};

std::unique_ptr<PrivateWindowManager> WindowDiscoveryFlood::s_manager;
QString WindowDiscoveryFlood::s_managerError;

TEST_P(WindowDiscoveryFlood, AnswersThroughoutAndEndsOnTime)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const FloodCase &c = GetParam();
    LanFlood flood(c);
    ASSERT_TRUE(flood.isReady());

    client = std::make_unique<DaemonProcess>();
    QProcessEnvironment environment = client->processEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", s_display);
    client->setProcessEnvironment(environment);
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->start(QStringLiteral(KIVRUN_BINARY), QStringList());
    ASSERT_TRUE(client->waitForStarted(5000));
    WindowPinger pinger(s_display);
    ASSERT_TRUE(pinger.isOpen());
    ASSERT_TRUE(pinger.findWindow(20000)) << "the window never showed";
    ASSERT_GE(pinger.ping(5000), 0) << "the window answers no ping before the flood";
    // Settled: what the window holds once shown.
    waitUntil([] { return false; }, 1000);
    const qint64 pid = client->processId();
    const qint64 before = residentKiB(pid);

    flood.start();
    QElapsedTimer flooding;
    flooding.start();
    qint64 peak = before;
    qint64 slowest = 0;
    int pings = 0;
    int late = 0;
    while (flooding.elapsed() < kFloodMs && client->state() == QProcess::Running) {
        const qint64 answer = pinger.ping(3000);
        ++pings;
        slowest = answer < 0 ? 3000 : qMax(slowest, answer);
        late += (answer < 0 || answer > kPingBoundMs) ? 1 : 0;
        peak = qMax(peak, residentKiB(pid));
        waitUntil([] { return false; }, 50);
    }
    flood.stop();
    ASSERT_EQ(client->state(), QProcess::Running) << "the flood ended the client";
    // What the flood took comes back once it stops (the list's sweep, 10 s,
    // is not waited for: its rows are bounded by themselves).
    waitUntil([] { return false; }, 1000);
    const qint64 after = residentKiB(pid);
    pinger.keepScreen(
        QStringLiteral(KIVRUN_PICTURE_DIR "/discoveryflood_%1.png").arg(QLatin1String(c.name)));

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
              << loadAverage() << "; " << pings << " pings, " << late << " later than "
              << kPingBoundMs << " ms, the slowest " << slowest << " ms; memory " << before
              << " KiB before, peak " << peak << ", " << after << " after; ended after " << endMs
              << " ms\n";
    EXPECT_TRUE(ended) << "still running " << kEndBoundMs << " ms after the quit";
    EXPECT_GT(flood.sent(), 10000) << "the flood hardly ran";
    EXPECT_EQ(late, 0);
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

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
