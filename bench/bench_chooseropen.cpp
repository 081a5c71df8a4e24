// The select page opening in the whole main window, over 20 windows that a
// child process shows, connected to a fake receiver over the moderator
// channel, on both of the program's paths:
//   shareapp   the window is handed "<ip> shareapp" as the program's main
//              hands it: the select page opens on its Window tab;
//   sharecard  the window is handed "<ip>"; the connected page's share card
//              is pressed with the mouse (the page opens on its Display tab,
//              with the desktop's picture), then the Window tab; back, and
//              the same again, so the second opening is measured too.
// Printed, each with its goal: the longest hold-up of the window's (GUI)
// thread from a 10 ms probe timer, for each opening, from the connection
// (or the press) until the chooser lists every window and a few seconds
// after, with the longest event deliveries; when the chooser showed, when
// the desktop's picture came and when the list was full; the spacing of the
// moderator heartbeats as the receiver got them; the load average around.
//
//   bench_chooseropen [rounds] [shareapp|sharecard|both] [WIDTHxHEIGHT]
//       (default 3 rounds of both paths on 1920x1080; as root, for the
//        network namespace; starts its own Xvfb of that size)

#include "bench/timedapplication.h"
#include "bench/windowbench.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "mainwindow/ovelaclientmain.h"
#include "tests/mainwindow/testnetwork.h"
#include "tests/support/centreclick.h"
#include "tests/support/fakereceiver.h"
#include "ui_ovelaclientmain.h"
#include "uikit/selecttabitemwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using WindowBench::heartbeatGaps;
using WindowBench::waitFor;

constexpr int kWindows = 20;
constexpr int kProbeMs = 10;
constexpr int kAfterFilledMs = 3000;
constexpr int kBetweenOpeningsMs = 1000;
constexpr double kStallGoalMs = 100.0;
constexpr double kBusyStallGoalMs = 250.0; // with half the processors busy
constexpr double kShowGoalMs = 1500.0;     // the word's own wait is 1000 ms
// They leave a second apart; the receiver reads them a few ms late or early.
constexpr double kHeartbeatShortest = 990.0;
constexpr double kHeartbeatLongestGoal = 1100.0;
const char kReceiverIp[] = "127.0.0.2";

const char kChildOption[] = "--show-windows";

int fail(const char *what)
{
    std::fprintf(stderr, "bench_chooseropen: %s\n", what);
    return 1;
}

enum class Path { ShareApp, ShareCard };

const char *nameOf(Path path)
{
    return path == Path::ShareApp ? "shareapp" : "sharecard";
}

struct Options {
    int rounds = 3;
    std::vector<Path> paths{Path::ShareApp, Path::ShareCard};
    int width = 1920;
    int height = 1080;
};

// Positional words in any order: a number of rounds, a path, a screen size.
bool parseOptions(int argc, char **argv, Options *options)
{
    const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)$"));
    for (int i = 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        bool isNumber = false;
        const int number = word.toInt(&isNumber);
        const QRegularExpressionMatch match = size.match(word);
        if (isNumber && number > 0) {
            options->rounds = number;
        } else if (word == QLatin1String("shareapp")) {
            options->paths = {Path::ShareApp};
        } else if (word == QLatin1String("sharecard")) {
            options->paths = {Path::ShareCard};
        } else if (word == QLatin1String("both")) {
            options->paths = {Path::ShareApp, Path::ShareCard};
        } else if (match.hasMatch() && match.captured(1).toInt() >= 640 &&
                   match.captured(2).toInt() >= 480) {
            options->width = match.captured(1).toInt();
            options->height = match.captured(2).toInt();
        } else {
            std::fprintf(stderr,
                         "bench_chooseropen: \"%s\" is neither a number of rounds, a path "
                         "(shareapp, sharecard, both) nor a screen size such as 3840x2160\n",
                         argv[i]);
            return false;
        }
    }
    return true;
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return "?";
    }
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3
               ? (fields.at(0) + " " + fields.at(1) + " " + fields.at(2)).toStdString()
               : "?";
}

// The child: 20 windows with some detail in them, until it is killed.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QLabel>> windows;
    for (int i = 0; i < kWindows; ++i) {
        auto window = std::make_unique<QLabel>();
        window->setWindowTitle(QStringLiteral("Document %1 - an editor with a long title").arg(i));
        window->setText(QStringLiteral("Window %1\n").arg(i).repeated(40));
        window->setStyleSheet(QStringLiteral("background: hsv(%1, 120, 230);").arg(i * 17 % 360));
        window->setGeometry(40 + (i % 5) * 360, 40 + (i / 5) * 250, 640, 480);
        window->show();
        windows.push_back(std::move(window));
    }
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}

StartMirror *chooserOf(OvelaClientMain &window)
{
    return window.findChild<StartMirror *>(QStringLiteral("widget_45Page1"));
}

int listedEntries(OvelaClientMain &window)
{
    StartMirror *chooser = chooserOf(window);
    return chooser ? chooser->findChildren<MirrorItem *>().size() : 0;
}

// A left click on the centre of a shown widget, delivered to what lies on
// top there, as a person presses it.
bool press(QWidget *target)
{
    if (!target || !target->isVisible()) {
        std::fprintf(stderr, "bench_chooseropen: the widget to press is not shown: %s\n",
                     target ? target->objectName().toUtf8().constData() : "(none)");
        return false;
    }
    pressCentre(target);
    return true;
}

// How late each tick of a precise 10 ms timer on the GUI thread ran, kept
// per opening (the phase), and a check made at every tick.
class HoldProbe
{
public:
    explicit HoldProbe(std::function<void()> onTick) : m_onTick(std::move(onTick))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double late = std::max(0.0, double(now - m_lastNs) / 1e6 - kProbeMs);
            m_lastNs = now;
            m_longest.back() = std::max(m_longest.back(), late);
            if (late > m_worstMs) {
                m_worstMs = late;
                m_worstEndMs = TimedApplication::nowMs();
            }
            m_onTick();
        });
    }
    void start()
    {
        m_clock.start();
        m_lastNs = m_clock.nsecsElapsed();
        m_timer.start(kProbeMs);
    }
    void stop() { m_timer.stop(); }
    // The ticks from now on count towards a new opening.
    void nextPhase() { m_longest.push_back(0); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    const std::vector<double> &longest() const { return m_longest; }
    // The longest hold of all, and when it ended (on TimedApplication::nowMs()).
    double worstMs() const { return m_worstMs; }
    double worstEndMs() const { return m_worstEndMs; }

private:
    std::function<void()> m_onTick;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    std::vector<double> m_longest{0};
    double m_worstMs = 0;
    double m_worstEndMs = 0;
};

struct Opening {
    double holdMaxMs = 0;
    double shownMs = -1;   // the chooser, after the connection or the press
    double pictureMs = -1; // the desktop's picture on the Display tab
    double filledMs = -1;  // every window listed
};

struct Round {
    std::vector<Opening> openings;
    std::vector<double> heartbeatGaps;
    std::vector<TimedApplication::Delivery> slowest;
    // What the window's thread delivered during the round's longest hold.
    double worstMs = 0;
    std::vector<TimedApplication::Delivery> duringWorst;
};

// One run of a path in a new window, as the program's main makes it.
class RoundRunner
{
public:
    RoundRunner(TimedApplication &app, FakeReceiver &receiver, Path path)
        : m_app(app), m_receiver(receiver), m_path(path), m_probe([this] { onTick(); })
    {
    }

    bool run(Round *round)
    {
        QByteArray program("bench_chooseropen");
        QByteArray ip(kReceiverIp);
        QByteArray word("shareapp");
        char *argv[] = {program.data(), ip.data(), word.data()};
        // As main does: construct, hand over the arguments, show.
        m_window = std::make_unique<OvelaClientMain>();
        m_window->dealStartArgs(m_path == Path::ShareApp ? 3 : 2, argv);
        m_window->move(0, 0);
        m_window->show();
        if (!waitFor(
                [&] { return m_window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED); },
                15000)) {
            std::fprintf(stderr, "bench_chooseropen: not connected\n");
            return false;
        }
        std::fprintf(stderr, "bench_chooseropen: connected (%s)\n", nameOf(m_path));
        const qint64 startMs = FakeHeartbeatServer::clockMs();
        m_app.setRecording(true);
        m_probe.start();
        bool ok = true;
        if (m_path == Path::ShareApp) {
            ok = waitUntilFilled();
        } else {
            ok = openByShareCard();
            if (ok) {
                pause(kBetweenOpeningsMs);
                ok = press(form().widget_47) &&
                     waitFor([&] { return page() == form().page_connected; }, 5000);
            }
            if (ok) {
                pause(kBetweenOpeningsMs);
                m_probe.nextPhase();
                m_openings.push_back(Opening{});
                ok = openByShareCard();
            }
        }
        pause(kAfterFilledMs);
        m_probe.stop();
        m_app.setRecording(false);
        const qint64 endMs = FakeHeartbeatServer::clockMs();
        for (size_t i = 0; i < m_openings.size() && i < m_probe.longest().size(); ++i) {
            m_openings[i].holdMaxMs = m_probe.longest()[i];
        }
        round->openings = m_openings;
        round->slowest = m_app.slowest(3);
        round->worstMs = m_probe.worstMs();
        round->duringWorst =
            m_app.during(m_probe.worstEndMs() - m_probe.worstMs() - kProbeMs, m_probe.worstEndMs());
        m_window->disconnectServer();
        round->heartbeatGaps = heartbeatGaps(m_receiver.moderator(), startMs, endMs);
        m_window.reset();
        return ok;
    }

private:
    Ui_OvelaClientMain &form() { return *m_window->form(); }
    // Runs the event loop for that long.
    static void pause(int ms)
    {
        waitFor([] { return false; }, ms);
    }
    QWidget *page() { return form().stackedWidget->currentWidget(); }
    Opening &opening() { return m_openings.back(); }

    void onTick()
    {
        if (!m_window) {
            return;
        }
        const double now = double(m_probe.elapsedMs() - m_phaseStartMs);
        StartMirror *chooser = chooserOf(*m_window);
        if (opening().shownMs < 0 && chooser && chooser->isVisible() &&
            page() == form().page_select) {
            opening().shownMs = now;
        }
        const QPixmap picture = form().label_screenshot->pixmap(Qt::ReturnByValue);
        if (opening().pictureMs < 0 && page() == form().page_select && !picture.isNull() &&
            picture.cacheKey() != m_lastPictureKey) {
            opening().pictureMs = now;
            m_lastPictureKey = picture.cacheKey();
        }
        if (opening().filledMs < 0 && listedEntries(*m_window) >= kWindows) {
            opening().filledMs = now;
        }
    }

    bool waitUntilFilled()
    {
        if (!waitFor([&] { return opening().filledMs >= 0; }, 60000)) {
            std::fprintf(stderr, "bench_chooseropen: the chooser listed %d of %d windows\n",
                         listedEntries(*m_window), kWindows);
            return false;
        }
        return true;
    }

    // The share card, the desktop's picture on the Display tab, then the
    // Window tab and the whole list.
    bool openByShareCard()
    {
        m_phaseStartMs = m_probe.elapsedMs();
        if (!press(form().widget_12) ||
            !waitFor([&] { return page() == form().page_select; }, 5000)) {
            std::fprintf(stderr, "bench_chooseropen: the share card did not open the page\n");
            return false;
        }
        if (!waitFor([&] { return opening().pictureMs >= 0; }, 10000)) {
            std::fprintf(stderr, "bench_chooseropen: the Display tab got no picture\n");
            return false;
        }
        return press(form().selectTabBarWidget->tabWidget(0)) && waitUntilFilled();
    }

    TimedApplication &m_app;
    FakeReceiver &m_receiver;
    const Path m_path;
    std::unique_ptr<OvelaClientMain> m_window;
    HoldProbe m_probe;
    std::vector<Opening> m_openings{Opening{}};
    qint64 m_phaseStartMs = 0;
    qint64 m_lastPictureKey = 0;
};

void printPath(Path path, const Options &options, const std::vector<Round> &results,
               const std::string &loadBefore, const std::string &loadAfter)
{
    std::printf("%-25s %d windows, %d rounds at %dx%d, %d processors, load %s .. %s\n",
                nameOf(path), kWindows, options.rounds, options.width, options.height,
                QThread::idealThreadCount(), loadBefore.c_str(), loadAfter.c_str());
    size_t openings = 0;
    for (const Round &round : results) {
        openings = std::max(openings, round.openings.size());
    }
    std::vector<double> gaps;
    for (const Round &round : results) {
        gaps.insert(gaps.end(), round.heartbeatGaps.begin(), round.heartbeatGaps.end());
    }
    for (size_t i = 0; i < openings; ++i) {
        Opening worst;
        for (const Round &round : results) {
            if (i < round.openings.size()) {
                const Opening &one = round.openings[i];
                worst.holdMaxMs = std::max(worst.holdMaxMs, one.holdMaxMs);
                worst.shownMs = std::max(worst.shownMs, one.shownMs);
                worst.pictureMs = std::max(worst.pictureMs, one.pictureMs);
                worst.filledMs = std::max(worst.filledMs, one.filledMs);
            }
        }
        const char *which = openings > 1 ? (i == 0 ? " (first)" : " (second)") : "";
        std::printf("  gui_hold_max_ms%-9s %.1f   (goal: at most %.0f, %.0f with half the "
                    "processors busy)\n",
                    which, worst.holdMaxMs, kStallGoalMs, kBusyStallGoalMs);
        if (path == Path::ShareApp) {
            std::printf("  chooser_shown_ms          %.0f   (goal: at most %.0f after the "
                        "connection)\n",
                        worst.shownMs, kShowGoalMs);
        } else {
            std::printf("  picture_shown_ms          %.0f   (the Display tab's, after the "
                        "press; no goal)\n",
                        worst.pictureMs);
        }
        std::printf("  chooser_filled_ms         %.0f   (all %d entries; no goal, the scan's "
                    "own pace)\n",
                    worst.filledMs, kWindows);
    }
    for (const Round &round : results) {
        for (const auto &delivery : round.slowest) {
            std::printf("    %7.1f ms  %s\n", delivery.ms, delivery.what.c_str());
        }
    }
    // The longest hold of all rounds, put down to what ran in it.
    const auto worst =
        std::max_element(results.begin(), results.end(),
                         [](const Round &a, const Round &b) { return a.worstMs < b.worstMs; });
    if (worst != results.end() && worst->worstMs > 0) {
        double delivered = 0;
        for (const auto &delivery : worst->duringWorst) {
            delivered += delivery.ms;
        }
        std::printf("  longest hold %.1f ms: %.1f ms in deliveries of 2 ms or more\n",
                    worst->worstMs, delivered);
        for (size_t i = 0; i < worst->duringWorst.size() && i < 5; ++i) {
            std::printf("    %7.1f ms  %s\n", worst->duringWorst[i].ms,
                        worst->duringWorst[i].what.c_str());
        }
    }
    const double shortest = gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf("  heartbeat_interval_ms     %zu intervals, min %.0f  max %.0f   (goal: none "
                "shorter than %.0f, none longer than %.0f)\n",
                gaps.size(), shortest, longest, kHeartbeatShortest, kHeartbeatLongestGoal);
}

int run(int argc, char **argv, const Options &options)
{
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    ScreenMetrics::setOverride(QRect(0, 0, options.width, options.height));
    useWiredTestAdapter();

    QProcess shower;
    shower.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shower.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildOption)});
    if (!shower.waitForReadyRead(20000) || !shower.readAll().contains("shown")) {
        return fail("the 20 windows did not show");
    }
    QThread::msleep(500); // mapped and painted

    FakeReceiver receiver{QString::fromLatin1(kReceiverIp)};
    if (!receiver.start()) {
        return fail(receiver.errorString().toUtf8().constData());
    }
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});

    std::fprintf(stderr, "bench_chooseropen: 20 windows shown, receiver up\n");
    int status = 0;
    for (Path path : options.paths) {
        const std::string loadBefore = loadAverage();
        std::vector<Round> results;
        for (int i = 0; i < options.rounds; ++i) {
            Round round;
            RoundRunner runner(app, receiver, path);
            if (!runner.run(&round)) {
                status = 1;
            }
            results.push_back(round);
            waitFor([] { return false; }, 1500); // the connection's workers end
        }
        printPath(path, options, results, loadBefore, loadAverage());
        std::fflush(stdout);
    }
    receiver.stop();
    shower.kill();
    shower.waitForFinished(5000);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChildOption) == 0) {
        return runChild(argc, argv);
    }
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        return 2;
    }
    return WindowBench::runOnPrivateDisplay("bench_chooseropen", options.width, options.height,
                                            [&] { return run(argc, argv, options); });
}
