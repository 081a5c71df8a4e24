// A network that fails under the real Kivrun and under kivrun-cast, each on
// a private X server in this test's own home and network namespace, joined
// by a veth pair (a wired adapter, by its name) to the namespace of a fake
// receiver that runs as a process of its own. One table: every packet
// dropped for good, for 5, 15 and 30 s (nftables, both ways); a new
// address (the old one removed, as a DHCP renew does); the link down with
// its address kept; the receiver killed, and killed and started again; each
// during a screen cast, a window cast and on the idle connected page, and
// under kivrun-cast. Each row reads what the person is told and when (the
// window's own pages, labels and dialogs), kivrun-cast's exit status and
// time, the receiver's sessions afterwards, the window's answers to a
// window manager's ping throughout, and when the picture returns after the
// path does. The bounds are generous around the client's own rules; the
// figures are printed.

#include "core/settingsfiles.h"
#include "tests/app/realclient.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/peernamespace.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/windowpinger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{

QString s_display;

const char kHere[] = "kvethernet-pc";
const char kThere[] = "kvethernet-rx";
const char kHereAddress[] = "198.51.100.10/24";
const char kNewAddress[] = "198.51.100.11/24";
const char kReceiverIp[] = "198.51.100.20";
const char kWindowTitle[] = "Shared notes";

// The client's rules, and the generous bounds the rows hold them to.
// A receiver silent on every channel this long during a cast is lost.
constexpr qint64 kSilenceRuleMs = 20000;
// By then the person sees the reconnect series; kivrun-cast has ended.
constexpr qint64 kToldLostBoundMs = kSilenceRuleMs + 8000;
// An address gone, a receiver killed: told within seconds.
constexpr qint64 kToldSoonBoundMs = 8000;
// The network check calls a link without carrier lost after 6 to 9 s.
constexpr qint64 kNetworkLostBoundMs = 15000;
// On the idle page the moderator gives up after some 12 s.
constexpr qint64 kIdleTimeOutBoundMs = 25000;
// Frames again after the path (or the receiver) is back.
constexpr qint64 kPictureBackBoundMs = 15000;
// A ping answered later than this is late; the window's thread must never
// wait on the network.
constexpr qint64 kPingBoundMs = 600;
// kivrun-cast's Ctrl-C on a dead path: its goodbyes wait a bounded moment.
constexpr qint64 kInterruptBoundMs = 1000;

enum class Trouble {
    DroppedForGood,
    DroppedFor5s,
    DroppedFor15s, // longer than the heartbeat's rule, shorter than the lost cast's
    DroppedFor30s,
    NewAddress,
    LinkDown,
    ReceiverKilled,
    ReceiverKilledAndRestarted,
    ReceiverStoppedFor8s, // SIGSTOP: its kernel still takes the bytes, nothing answers
    PcStoppedFor30s,      // the caster itself stopped (a closed lid), then on again
    InterruptOnADeadPath, // kivrun-cast only: Ctrl-C while every packet is dropped
};

enum class Caster { ScreenCast, WindowCast, Idle, KivrunCast };

// What the person gets.
enum class Outcome {
    Holds,       // told nothing; the cast (or connection) goes on, one session
    Resumes,     // the reconnect series, then the cast again on a new session
    Ends,        // the reconnect series, then the cast's end
    NetworkLost, // "network error", the device pages, no cast
    TimesOut,    // the idle connection ends with "timed out"
    Reconnects,  // the idle connection is made again, nothing told
    Exits1,      // kivrun-cast ends with status 1
    Exits0,      // kivrun-cast ends with status 0 (stopped)
};

struct Row {
    const char *name;
    Trouble trouble;
    Caster caster;
    Outcome outcome;
    // The person (or kivrun-cast's status) is told by then, after the
    // trouble began; 0 where nothing is told.
    qint64 toldBoundMs;
    // The window's reconnect notice shows only once the series has lasted
    // half a second: a cast back sooner tells nothing, one back later by
    // toldBoundMs.
    bool quietIfQuick = false;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

std::vector<Row> rows()
{
    using T = Trouble;
    using C = Caster;
    using O = Outcome;
    return {
        {"DroppedForGoodScreen", T::DroppedForGood, C::ScreenCast, O::Ends, kToldLostBoundMs},
        {"DroppedForGoodWindow", T::DroppedForGood, C::WindowCast, O::Ends, kToldLostBoundMs},
        {"DroppedForGoodIdle", T::DroppedForGood, C::Idle, O::TimesOut, kIdleTimeOutBoundMs},
        {"DroppedForGoodKivrunCast", T::DroppedForGood, C::KivrunCast, O::Exits1, kToldLostBoundMs},
        {"DroppedFor5sScreen", T::DroppedFor5s, C::ScreenCast, O::Holds, 0},
        {"DroppedFor5sWindow", T::DroppedFor5s, C::WindowCast, O::Holds, 0},
        {"DroppedFor5sIdle", T::DroppedFor5s, C::Idle, O::Holds, 0},
        {"DroppedFor5sKivrunCast", T::DroppedFor5s, C::KivrunCast, O::Holds, 0},
        // Back after the heartbeat's own rule gave up: the session is made
        // again at once rather than waiting on the old connections.
        {"DroppedFor15sScreen", T::DroppedFor15s, C::ScreenCast, O::Resumes,
         15000 + kToldSoonBoundMs, true},
        {"DroppedFor15sKivrunCast", T::DroppedFor15s, C::KivrunCast, O::Exits1,
         15000 + kToldSoonBoundMs},
        {"DroppedFor30sScreen", T::DroppedFor30s, C::ScreenCast, O::Resumes, kToldLostBoundMs},
        {"DroppedFor30sWindow", T::DroppedFor30s, C::WindowCast, O::Resumes, kToldLostBoundMs},
        {"DroppedFor30sIdle", T::DroppedFor30s, C::Idle, O::TimesOut, kIdleTimeOutBoundMs},
        {"DroppedFor30sKivrunCast", T::DroppedFor30s, C::KivrunCast, O::Exits1, kToldLostBoundMs},
        {"NewAddressScreen", T::NewAddress, C::ScreenCast, O::Resumes, kToldSoonBoundMs, true},
        {"NewAddressWindow", T::NewAddress, C::WindowCast, O::Resumes, kToldSoonBoundMs, true},
        {"NewAddressIdle", T::NewAddress, C::Idle, O::Reconnects, 0},
        {"NewAddressKivrunCast", T::NewAddress, C::KivrunCast, O::Exits1, kToldSoonBoundMs},
        {"LinkDownScreen", T::LinkDown, C::ScreenCast, O::NetworkLost, kNetworkLostBoundMs},
        {"LinkDownWindow", T::LinkDown, C::WindowCast, O::NetworkLost, kNetworkLostBoundMs},
        {"LinkDownIdle", T::LinkDown, C::Idle, O::NetworkLost, kNetworkLostBoundMs},
        {"LinkDownKivrunCast", T::LinkDown, C::KivrunCast, O::Exits1, kToldLostBoundMs},
        {"ReceiverKilledScreen", T::ReceiverKilled, C::ScreenCast, O::Ends, kToldSoonBoundMs},
        {"ReceiverKilledWindow", T::ReceiverKilled, C::WindowCast, O::Ends, kToldSoonBoundMs},
        {"ReceiverKilledIdle", T::ReceiverKilled, C::Idle, O::TimesOut, kIdleTimeOutBoundMs},
        {"ReceiverKilledKivrunCast", T::ReceiverKilled, C::KivrunCast, O::Exits1, kToldSoonBoundMs},
        {"ReceiverRestartedScreen", T::ReceiverKilledAndRestarted, C::ScreenCast, O::Resumes,
         kToldSoonBoundMs},
        {"ReceiverRestartedWindow", T::ReceiverKilledAndRestarted, C::WindowCast, O::Resumes,
         kToldSoonBoundMs},
        {"ReceiverRestartedIdle", T::ReceiverKilledAndRestarted, C::Idle, O::Reconnects, 0},
        {"ReceiverRestartedKivrunCast", T::ReceiverKilledAndRestarted, C::KivrunCast, O::Exits1,
         kToldSoonBoundMs},
        {"ReceiverStoppedFor8sScreen", T::ReceiverStoppedFor8s, C::ScreenCast, O::Holds, 0},
        {"ReceiverStoppedFor8sKivrunCast", T::ReceiverStoppedFor8s, C::KivrunCast, O::Holds, 0},
        {"PcStoppedFor30sScreen", T::PcStoppedFor30s, C::ScreenCast, O::Holds, 0},
        {"PcStoppedFor30sKivrunCast", T::PcStoppedFor30s, C::KivrunCast, O::Holds, 0},
        {"InterruptOnADeadPathKivrunCast", T::InterruptOnADeadPath, C::KivrunCast, O::Exits0, 0},
    };
}

// CLOCK_MONOTONIC in milliseconds: the clock the window's report gives too.
qint64 nowMs()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// What the window showed at one moment, by the script loaded into it.
struct Shown {
    qint64 ms = 0;
    QString page;
    bool bar = false;
    QString net;
    QString dialogs;
    bool reconnecting() const { return dialogs.contains(QLatin1String("DialogReconnect")); }
    bool timedOut() const { return dialogs.contains(QLatin1String("timed out")); }
    bool live() const { return page == QLatin1String("page_live_preview"); }
    bool devicePage() const
    {
        return page == QLatin1String("page_devices") ||
               page == QLatin1String("page_not_find_device");
    }
};

QList<Shown> readShown(const QString &path)
{
    QList<Shown> shown;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return shown;
    }
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const int page = line.indexOf(QLatin1String(" page="));
        const int bar = line.indexOf(QLatin1String(" bar="));
        const int net = line.indexOf(QLatin1String(" net="));
        const int dialogs = line.indexOf(QLatin1String(" dialogs="));
        if (page < 0 || bar < page || net < bar || dialogs < net) {
            continue;
        }
        Shown one;
        one.ms = line.left(page).toLongLong();
        one.page = line.mid(page + 6, bar - page - 6);
        one.bar = line.mid(bar + 5, net - bar - 5) == QLatin1String("1");
        one.net = line.mid(net + 5, dialogs - net - 5);
        one.dialogs = line.mid(dialogs + 9);
        shown << one;
    }
    return shown;
}

std::string describe(const QList<Shown> &shown, qint64 fromMs)
{
    std::string text;
    for (const Shown &one : shown) {
        text += "  +" + std::to_string(one.ms - fromMs) + " ms " + one.page.toStdString() +
                (one.bar ? " bar" : "") + " [" + one.net.toStdString() + "] " +
                one.dialogs.toStdString() + "\n";
    }
    return text;
}

// The fake receiver as a process of its own in the peer's namespace.
class ReceiverProcess
{
public:
    ReceiverProcess(PeerNamespace &peer, QString statusPath)
        : m_peer(peer), m_statusPath(std::move(statusPath))
    {
    }
    ~ReceiverProcess() { kill(); }

    bool start()
    {
        QFile::remove(m_statusPath);
        m_pid = m_peer.spawnThere(KIVRUN_FAKE_RECEIVER, {kReceiverIp, m_statusPath.toStdString()});
        ++m_starts;
        return m_pid > 0 && waitUntil([this] { return QFile::exists(m_statusPath); }, 10000);
    }
    // SIGSTOP, then SIGCONT.
    void pause() { ::kill(m_pid, SIGSTOP); }
    void resume() { ::kill(m_pid, SIGCONT); }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    int value(const char *name) const
    {
        QFile file(m_statusPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && parts[0] == name) {
                return parts[1].toInt();
            }
        }
        return 0;
    }
    int starts() const { return m_starts; }

private:
    PeerNamespace &m_peer;
    const QString m_statusPath;
    pid_t m_pid = -1;
    int m_starts = 0;
};

class LostReceiver : public ::testing::TestWithParam<Row>
{
protected:
    static void SetUpTestSuite() { s_manager = startPingingManager(s_display, &s_managerError); }
    static void TearDownTestSuite() { s_manager.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid());
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
        QFile::remove(RealClient::logPath());
    }
    static QString logText() { return RealClient::logText(); }
    void TearDown() override
    {
        if (m_client) {
            m_client->end();
        }
        m_receiver.reset();
        m_peer.reset();
        // The drop rules of this side outlive the pair.
        NetNamespace::runTool("nft", {"delete", "table", "netdev", "kvlost"});
        m_typing.stop();
        m_shared.reset();
    }

    QString path(const char *name) const { return m_files.filePath(QLatin1String(name)); }

    // Every packet dropped where it arrives, on both ends of the pair, so
    // that neither side's sender learns of it.
    std::string dropEverything()
    {
        std::string error;
        const auto drop = [](const char *device) {
            return std::vector<std::vector<std::string>>{
                {"add", "table", "netdev", "kvlost"},
                {"add", "chain", "netdev", "kvlost", "in", "{", "type", "filter", "hook", "ingress",
                 "device", std::string("\"") + device + "\"", "priority", "0", ";", "policy",
                 "drop", ";", "}"}};
        };
        for (const auto &step : drop(kHere)) {
            error += m_peer->toolHere("nft", step);
        }
        for (const auto &step : drop(kThere)) {
            error += m_peer->toolThere("nft", step);
        }
        return error;
    }
    std::string dropNothing()
    {
        return m_peer->toolHere("nft", {"delete", "table", "netdev", "kvlost"}) +
               m_peer->toolThere("nft", {"delete", "table", "netdev", "kvlost"});
    }

    void startWindow(Caster caster)
    {
        m_client = std::make_unique<DaemonProcess>();
        QProcessEnvironment environment = m_client->processEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", s_display);
        environment.insert("LD_PRELOAD", QStringLiteral(KIVRUN_CLIENT_SCRIPT));
        environment.insert("KIVRUN_TEST_SCRIPT", caster == Caster::WindowCast
                                                     ? QStringLiteral("watch-window-cast")
                                                     : QStringLiteral("watch"));
        environment.insert("KIVRUN_TEST_SCRIPT_REPORT", path("shown"));
        environment.insert("KIVRUN_TEST_SCRIPT_GATE", path("gate"));
        environment.insert("KIVRUN_TEST_WINDOW_TITLE", QString::fromLatin1(kWindowTitle));
        m_client->setProcessEnvironment(environment);
        m_client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QString::fromLatin1(kReceiverIp)};
        if (caster == Caster::ScreenCast) {
            arguments << QStringLiteral("sharescreen");
        }
        m_client->start(QStringLiteral(KIVRUN_BINARY), arguments);
        ASSERT_TRUE(m_client->waitForStarted(5000));
    }
    void startKivrunCast()
    {
        m_client = std::make_unique<DaemonProcess>();
        QProcessEnvironment environment = m_client->processEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", s_display);
        m_client->setProcessEnvironment(environment);
        m_client->setProcessChannelMode(QProcess::ForwardedChannels);
        m_client->start(QStringLiteral(KIVRUN_CAST_PATH), {QString::fromLatin1(kReceiverIp)});
        ASSERT_TRUE(m_client->waitForStarted(5000));
    }
    bool running() const { return m_client && m_client->state() == QProcess::Running; }

    static std::unique_ptr<PrivateWindowManager> s_manager;
    static QString s_managerError;
    QTemporaryDir m_files;
    std::unique_ptr<PeerNamespace> m_peer;
    std::unique_ptr<ReceiverProcess> m_receiver;
    std::unique_ptr<DaemonProcess> m_client;
    std::unique_ptr<QLabel> m_shared;
    QTimer m_typing;
    int m_typed = 0;
};

std::unique_ptr<PrivateWindowManager> LostReceiver::s_manager;
QString LostReceiver::s_managerError;

// How long the row watches after the trouble began, at most.
qint64 watchMs(const Row &row)
{
    switch (row.trouble) {
    case Trouble::DroppedFor5s:
        return 20000;
    case Trouble::DroppedFor15s:
        return 45000;
    case Trouble::DroppedFor30s:
        return 75000;
    case Trouble::DroppedForGood:
    case Trouble::ReceiverKilled:
        return row.caster == Caster::KivrunCast ? 35000 : 90000;
    case Trouble::LinkDown:
        return row.caster == Caster::KivrunCast ? 35000 : 20000;
    case Trouble::NewAddress:
    case Trouble::ReceiverKilledAndRestarted:
        return 30000;
    case Trouble::InterruptOnADeadPath:
        return 10000;
    case Trouble::ReceiverStoppedFor8s:
        return 25000;
    case Trouble::PcStoppedFor30s:
        return 50000;
    }
    return 30000;
}

TEST_P(LostReceiver, ThePersonIsToldWhatHappenedAndInTime)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    ASSERT_NE(s_manager, nullptr) << s_managerError.toStdString();
    const Row &row = GetParam();
    const bool window = row.caster != Caster::KivrunCast;
    const bool casts = row.caster != Caster::Idle;

    m_peer = std::make_unique<PeerNamespace>(kHere, kThere);
    std::string reason;
    ASSERT_TRUE(m_peer->start({kHereAddress}, {std::string(kReceiverIp) + "/24"}, &reason))
        << reason;
    m_receiver = std::make_unique<ReceiverProcess>(*m_peer, path("receiver"));
    ASSERT_TRUE(m_receiver->start()) << "the fake receiver did not start";
    if (row.caster == Caster::WindowCast) {
        // Another program's window, for the person to pick, whose text
        // changes as a person's window does: the cast sends frames for
        // changes.
        m_shared = std::make_unique<QLabel>();
        m_shared->setWindowTitle(QString::fromLatin1(kWindowTitle));
        m_shared->setAlignment(Qt::AlignCenter);
        m_shared->resize(480, 320);
        m_shared->move(1200, 600);
        m_shared->show();
        ASSERT_TRUE(waitUntil([this] { return m_shared->windowHandle()->isExposed(); }));
        m_typing.setInterval(250);
        QObject::connect(&m_typing, &QTimer::timeout, m_shared.get(),
                         [this] { m_shared->setText(QString::number(++m_typed)); });
        m_typing.start();
    }

    // Connected, and casting where the row casts.
    if (window) {
        ASSERT_NO_FATAL_FAILURE(startWindow(row.caster));
    } else {
        ASSERT_NO_FATAL_FAILURE(startKivrunCast());
    }
    ASSERT_TRUE(waitUntil(
        [this] {
            return (m_receiver->value("moderator") > 0 && m_receiver->value("heartbeat") > 0) ||
                   !running();
        },
        30000))
        << "no connection";
    QFile(path("gate")).open(QIODevice::WriteOnly);
    if (casts) {
        ASSERT_TRUE(
            waitUntil([this] { return m_receiver->value("frames") > 0 || !running(); }, 40000))
            << "the cast never showed a frame\n"
            << describe(readShown(path("shown")), 0);
    } else {
        ASSERT_TRUE(waitUntil(
            [this] {
                const QList<Shown> shown = readShown(path("shown"));
                return (!shown.isEmpty() && shown.last().page == QLatin1String("page_connected")) ||
                       !running();
            },
            30000))
            << "the connected page never showed";
    }
    ASSERT_TRUE(running()) << "ended before the trouble";
    // Settled: the cast's first moments are over.
    pause(2000);

    WindowPinger pinger(s_display);
    std::unique_ptr<PingWatch> pings;
    if (window) {
        // Minimised during a screen cast: its thread answers all the same.
        ASSERT_TRUE(pinger.findWindow(10000, false)) << "the main window is not made";
        ASSERT_GE(pinger.ping(5000), 0) << "the window answers no ping";
        pings = std::make_unique<PingWatch>(pinger, 100);
        pings->start();
    }
    const int sessionsBefore = m_receiver->value("sessions");
    const int moderatorBefore = m_receiver->value("moderator");
    const int heartbeatBefore = m_receiver->value("heartbeat");

    // The trouble.
    const qint64 troubleMs = nowMs();
    qint64 pathBackMs = -1;
    int framesAtPathBack = 0;
    int sessionsAtPathBack = 0;
    int startsAtPathBack = m_receiver->starts();
    // A cast that resumes does so on a session begun after the path came
    // back: its frames, not the old one's last, bring the picture back.
    int framesAtNewSession = -1;
    switch (row.trouble) {
    case Trouble::DroppedForGood:
    case Trouble::DroppedFor5s:
    case Trouble::DroppedFor15s:
    case Trouble::DroppedFor30s:
    case Trouble::InterruptOnADeadPath:
        ASSERT_EQ(dropEverything(), "");
        break;
    case Trouble::NewAddress:
        ASSERT_EQ(m_peer->ipHere({"addr", "del", kHereAddress, "dev", kHere}), "");
        ASSERT_EQ(m_peer->ipHere({"addr", "add", kNewAddress, "dev", kHere}), "");
        pathBackMs = nowMs();
        framesAtPathBack = m_receiver->value("frames");
        sessionsAtPathBack = m_receiver->value("sessions");
        break;
    case Trouble::LinkDown:
        ASSERT_EQ(m_peer->ipHere({"link", "set", kHere, "down"}), "");
        break;
    case Trouble::ReceiverKilled:
    case Trouble::ReceiverKilledAndRestarted:
        m_receiver->kill();
        break;
    case Trouble::ReceiverStoppedFor8s:
        m_receiver->pause();
        break;
    case Trouble::PcStoppedFor30s:
        ::kill(pid_t(m_client->processId()), SIGSTOP);
        break;
    }

    // Watched: what the window shows, what the receiver gets, whether the
    // caster runs.
    const qint64 watchUntilMs = troubleMs + watchMs(row);
    qint64 toldMs = -1;
    qint64 pictureBackMs = -1;
    qint64 exitedMs = -1;
    qint64 interruptedMs = -1;
    const auto pathBack = [&] {
        pathBackMs = nowMs();
        framesAtPathBack = m_receiver->value("frames");
        sessionsAtPathBack = m_receiver->value("sessions");
        startsAtPathBack = m_receiver->starts();
    };
    while (nowMs() < watchUntilMs) {
        const qint64 since = nowMs() - troubleMs;
        if (row.trouble == Trouble::DroppedFor5s && pathBackMs < 0 && since >= 5000) {
            ASSERT_EQ(dropNothing(), "");
            pathBack();
        }
        if (row.trouble == Trouble::DroppedFor15s && pathBackMs < 0 && since >= 15000) {
            ASSERT_EQ(dropNothing(), "");
            pathBack();
        }
        if (row.trouble == Trouble::DroppedFor30s && pathBackMs < 0 && since >= 30000) {
            ASSERT_EQ(dropNothing(), "");
            pathBack();
        }
        if (row.trouble == Trouble::ReceiverStoppedFor8s && pathBackMs < 0 && since >= 8000) {
            m_receiver->resume();
            pathBack();
        }
        if (row.trouble == Trouble::PcStoppedFor30s && pathBackMs < 0 && since >= 30000) {
            ::kill(pid_t(m_client->processId()), SIGCONT);
            pathBack();
        }
        if (row.trouble == Trouble::ReceiverKilledAndRestarted && pathBackMs < 0 && since >= 3000) {
            ASSERT_TRUE(m_receiver->start());
            pathBack();
        }
        if (row.trouble == Trouble::InterruptOnADeadPath && interruptedMs < 0 && since >= 3000) {
            interruptedMs = nowMs();
            ::kill(pid_t(m_client->processId()), SIGINT);
        }
        if (pathBackMs >= 0 && pictureBackMs < 0 && m_receiver->starts() == startsAtPathBack) {
            const int frames = m_receiver->value("frames");
            if (row.outcome != Outcome::Resumes) {
                pictureBackMs = frames > framesAtPathBack ? nowMs() - pathBackMs : -1;
            } else if (framesAtNewSession < 0) {
                framesAtNewSession =
                    m_receiver->value("sessions") > sessionsAtPathBack ? frames : -1;
            } else if (frames > framesAtNewSession) {
                pictureBackMs = nowMs() - pathBackMs;
            }
        }
        if (!running() && exitedMs < 0) {
            exitedMs = nowMs() - troubleMs;
        }
        const QList<Shown> shown = readShown(path("shown"));
        for (const Shown &one : shown) {
            if (toldMs < 0 && one.ms >= troubleMs &&
                (one.reconnecting() || one.timedOut() || one.devicePage())) {
                toldMs = one.ms - troubleMs;
            }
        }
        if (!window && exitedMs >= 0) {
            toldMs = exitedMs;
        }
        // Done early where the row's end has come.
        const Shown last = shown.isEmpty() ? Shown() : shown.last();
        const bool settled = last.ms < nowMs() - 3000;
        if (row.outcome == Outcome::Ends && toldMs >= 0 && !last.reconnecting() && !last.live() &&
            settled) {
            break;
        }
        if (row.outcome == Outcome::Resumes && pictureBackMs >= 0 && last.live() &&
            !last.reconnecting() && settled) {
            break;
        }
        if ((row.outcome == Outcome::NetworkLost || row.outcome == Outcome::TimesOut) &&
            toldMs >= 0 && last.devicePage() && settled) {
            break;
        }
        if ((row.outcome == Outcome::Exits1 || row.outcome == Outcome::Exits0) && exitedMs >= 0) {
            break;
        }
        if (row.outcome == Outcome::Holds && pictureBackMs >= 0 && since > 12000) {
            break;
        }
        if (row.outcome == Outcome::Reconnects && pathBackMs >= 0 && since > 15000) {
            break;
        }
        pause(100);
    }
    if (pings) {
        pings->stop();
    }
    pinger.keepScreen(QStringLiteral(KIVRUN_PICTURE_DIR),
                      QStringLiteral("lostreceiver_%1").arg(QLatin1String(row.name)));
    const QList<Shown> shown = readShown(path("shown"));
    const Shown last = shown.isEmpty() ? Shown() : shown.last();
    const std::vector<PingWatch::Answer> answers =
        pings ? pings->answers() : std::vector<PingWatch::Answer>();
    const std::vector<PingWatch::Answer> late = PingWatch::laterThan(answers, kPingBoundMs);
    const int sessionsAfter = m_receiver->value("sessions");
    std::cout << "[ figure   ] " << row.name << ": told after " << toldMs << " ms; picture back "
              << pictureBackMs << " ms after the path; exited after " << exitedMs << " ms";
    if (exitedMs >= 0 && interruptedMs >= 0) {
        std::cout << " (" << troubleMs + exitedMs - interruptedMs << " ms after Ctrl-C)";
    }
    std::cout << "; sessions " << sessionsBefore << " -> " << sessionsAfter << ", session open "
              << m_receiver->value("control") << "; moderator connections " << moderatorBefore
              << " -> " << m_receiver->value("moderator") << ", heartbeat connections "
              << heartbeatBefore << " -> " << m_receiver->value("heartbeat") << "; "
              << answers.size() << " pings, " << late.size() << " later than " << kPingBoundMs
              << " ms, the slowest " << PingWatch::slowest(answers) << " ms\n";
    const std::string seen = describe(shown, troubleMs);

    // The window's thread answered throughout (but while it was stopped).
    for (const PingWatch::Answer &ping : late) {
        if (row.trouble == Trouble::PcStoppedFor30s && ping.sentMs < pathBackMs + 1000) {
            continue;
        }
        ADD_FAILURE() << "a ping sent at +" << ping.sentMs - troubleMs << " ms answered after "
                      << ping.ms << " ms\n"
                      << seen;
    }
    if (row.toldBoundMs > 0 && !(row.quietIfQuick && toldMs < 0)) {
        EXPECT_GE(toldMs, 0) << "never told\n" << seen;
        EXPECT_LE(toldMs, row.toldBoundMs) << seen;
    }
    switch (row.outcome) {
    case Outcome::Holds:
        EXPECT_EQ(toldMs, -1) << "told of a short outage\n" << seen;
        EXPECT_TRUE(running());
        if (casts) {
            EXPECT_GE(pictureBackMs, 0) << "no picture after the outage";
            EXPECT_LE(pictureBackMs, kPictureBackBoundMs);
            EXPECT_EQ(sessionsAfter, sessionsBefore) << "the session was made again";
        }
        EXPECT_EQ(m_receiver->value("moderator"), moderatorBefore)
            << "the moderator channel was made again";
        if (window) {
            EXPECT_EQ(last.page, casts ? QStringLiteral("page_live_preview")
                                       : QStringLiteral("page_connected"))
                << seen;
        }
        break;
    case Outcome::Resumes:
        EXPECT_GE(pictureBackMs, 0) << "the cast never came back\n" << seen;
        EXPECT_LE(pictureBackMs, kPictureBackBoundMs) << seen;
        EXPECT_TRUE(last.live() && !last.reconnecting()) << seen;
        EXPECT_GE(sessionsAfter, m_receiver->starts() > 1 ? 1 : sessionsBefore + 1);
        EXPECT_EQ(m_receiver->value("control"), 1) << "no session open at the end";
        break;
    case Outcome::Ends:
        EXPECT_TRUE(running());
        EXPECT_FALSE(last.live() || last.reconnecting() || last.bar)
            << "the cast still shows as running\n"
            << seen;
        // The session's own account of its keep-alives says what happened.
        EXPECT_FALSE(logText().contains(
            QRegularExpression(QStringLiteral("heartbeat # \\d+ ok, consecutive_failures= [1-9]"))))
            << "failed keep-alives logged as answered";
        break;
    case Outcome::NetworkLost:
        EXPECT_TRUE(running());
        EXPECT_TRUE(last.devicePage() && !last.bar) << seen;
        EXPECT_TRUE(logText().contains(QLatin1String("UI layout state changed: 13")))
            << "the network was not called lost";
        break;
    case Outcome::TimesOut: {
        EXPECT_TRUE(running());
        EXPECT_TRUE(last.devicePage()) << seen;
        bool timedOut = false;
        for (const Shown &one : shown) {
            timedOut = timedOut || (one.ms >= troubleMs && one.timedOut());
        }
        EXPECT_TRUE(timedOut) << "no word of the time-out\n" << seen;
        break;
    }
    case Outcome::Reconnects:
        EXPECT_EQ(toldMs, -1) << seen;
        EXPECT_EQ(last.page, QStringLiteral("page_connected")) << seen;
        EXPECT_TRUE(waitUntil([&] {
            return m_receiver->value("moderator") >
                   (m_receiver->starts() > 1 ? 0 : moderatorBefore);
        })) << "the moderator channel was not made again";
        EXPECT_TRUE(waitUntil([&] {
            return m_receiver->value("heartbeat") >
                   (m_receiver->starts() > 1 ? 0 : heartbeatBefore);
        })) << "the heartbeat channel was not made again";
        break;
    case Outcome::Exits1:
    case Outcome::Exits0:
        ASSERT_GE(exitedMs, 0) << "kivrun-cast still runs";
        EXPECT_EQ(m_client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_client->exitCode(), row.outcome == Outcome::Exits1 ? 1 : 0);
        if (interruptedMs >= 0) {
            EXPECT_LE(troubleMs + exitedMs - interruptedMs, kInterruptBoundMs);
        }
        break;
    }
    if (HasFailure() && window) {
        // The window's own account from a moment before the trouble.
        const QString log = logText();
        std::cerr << log.right(12000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTroubleAndCast, LostReceiver, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
