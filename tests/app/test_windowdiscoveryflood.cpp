// The real Kivrun, idle on its device page on a private X server in this
// test's own home and network namespace, while hosts of its LAN flood the
// discovery port and multicast DNS as fast as the kernel takes them: the
// window answers a window manager's _NET_WM_PING throughout, after a slice or
// two of its thread's own work at most (a loaded machine stretches the wall
// clock of the answer, not that work), its memory stays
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
#include "tests/support/threadcputime.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/programwindow.h"

namespace
{

QString s_display;
// A few seconds a row: the suite's time, and the window's network check
// calls the network lost after some 9 s in a namespace without an adapter.
constexpr int kFloodMs = 3000;
// The window's thread merges what discovery hands it a slice (about 8 ms) a
// pass: a ping waits behind a slice or two of that work. A thread that takes
// a flood's batch at once works for the whole batch before it answers.
constexpr qint64 kPingWorkBoundMs = 100;
// Long enough for a loaded machine to answer at all.
constexpr int kPingWaitMs = 10000;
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

// A window manager's ping: a _NET_WM_PING client message to the window,
// answered by the window's thread to the root window.
class Pinger
{
public:
    explicit Pinger(const QString &display)
        : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        if (m_display) {
            m_root = DefaultRootWindow(m_display.get());
            // Qt answers to the root for the manager: to those that select its
            // structure there.
            XSelectInput(m_display.get(), m_root, StructureNotifyMask | SubstructureNotifyMask);
            m_protocols = XInternAtom(m_display.get(), "WM_PROTOCOLS", False);
            m_ping = XInternAtom(m_display.get(), "_NET_WM_PING", False);
        }
    }
    bool findWindow(int waitMs)
    {
        return waitUntil(
            [this] {
                m_window = findWindowNamed(m_display.get(), m_root, "Kivrun");
                return m_window != 0;
            },
            waitMs);
    }
    // Milliseconds until the answer, or -1 after waitMs.
    qint64 ping(int waitMs)
    {
        const long stamp = ++m_stamp;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(m_ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display.get(), m_window, False, NoEventMask, &event);
        XFlush(m_display.get());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMs) {
            while (XPending(m_display.get())) {
                XEvent answer;
                XNextEvent(m_display.get(), &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == m_protocols &&
                    answer.xclient.data.l[0] == long(m_ping) && answer.xclient.data.l[1] == stamp) {
                    return waited.elapsed();
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(m_display.get()), &readable);
            timeval step{0, 5000};
            ::select(ConnectionNumber(m_display.get()) + 1, &readable, nullptr, nullptr, &step);
        }
        return -1;
    }
    bool isOpen() const { return m_display != nullptr; }
    // The screen as a person sees it, kept among the build's artefacts.
    void keepScreen(const QString &name)
    {
        XWindowAttributes root{};
        XGetWindowAttributes(m_display.get(), m_root, &root);
        XImage *image = XGetImage(m_display.get(), m_root, 0, 0, unsigned(root.width),
                                  unsigned(root.height), AllPlanes, ZPixmap);
        if (!image) {
            return;
        }
        const QImage screen(reinterpret_cast<const uchar *>(image->data), image->width,
                            image->height, image->bytes_per_line, QImage::Format_RGB32);
        QDir().mkpath(QStringLiteral(KIVRUN_PICTURE_DIR));
        screen.save(QStringLiteral(KIVRUN_PICTURE_DIR "/%1.png").arg(name));
        // XDestroyImage, without Xutil.h (its macros clash with the header above).
        image->f.destroy_image(image);
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
    Window m_root = 0;
    Window m_window = 0;
    Atom m_protocols = 0;
    Atom m_ping = 0;
    long m_stamp = 0;
};

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

class WindowDiscoveryFlood : public ::testing::TestWithParam<FloodCase>
{
protected:
    // The window under metacity, as on a person's desktop: Qt answers the
    // ping that a manager announces it sends.
    static void SetUpTestSuite()
    {
        qputenv("DISPLAY", s_display.toLocal8Bit());
        s_manager = std::make_unique<PrivateWindowManager>();
        if (!s_manager->start(PrivateWindowManager::Kind::Metacity, &s_managerError)) {
            s_manager.reset();
        }
    }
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
    Pinger pinger(s_display);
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
    qint64 mostWork = 0;
    int pings = 0;
    int late = 0;
    while (flooding.elapsed() < kFloodMs && client->state() == QProcess::Running) {
        const qint64 workBefore = mainThreadCpuMs(pid);
        const qint64 answer = pinger.ping(kPingWaitMs);
        const qint64 work = mainThreadCpuMs(pid) - workBefore;
        ++pings;
        slowest = answer < 0 ? kPingWaitMs : qMax(slowest, answer);
        mostWork = qMax(mostWork, work);
        late += (answer < 0 || work > kPingWorkBoundMs) ? 1 : 0;
        peak = qMax(peak, residentKiB(pid));
        waitUntil([] { return false; }, 50);
    }
    flood.stop();
    ASSERT_EQ(client->state(), QProcess::Running) << "the flood ended the client";
    // What the flood took comes back once it stops (the list's sweep, 10 s,
    // is not waited for: its rows are bounded by themselves).
    waitUntil([] { return false; }, 1000);
    const qint64 after = residentKiB(pid);
    pinger.keepScreen(QStringLiteral("discoveryflood_%1").arg(QLatin1String(c.name)));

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
              << loadAverage() << "; " << pings << " pings, " << late << " after more than "
              << kPingWorkBoundMs << " ms of the window's work, the slowest " << slowest
              << " ms (at most " << mostWork << " ms of its work); memory " << before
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
