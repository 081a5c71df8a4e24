// The window chooser opening in the whole main window: connected to a fake
// receiver over the moderator channel, the window is handed "shareapp" as
// the program's main hands it, and the chooser opens over 20 windows that a
// child process shows. Printed, each with its goal: the longest hold-up of
// the window's (GUI) thread from a 10 ms probe timer, from the connection
// until the chooser lists every window and a few seconds after, with the
// longest event deliveries; how long the chooser took to show and to fill;
// and the spacing of the moderator heartbeats as the receiver got them.
//
//   bench_chooseropen [rounds]     (default 3; as root, for the network
//                                   namespace; starts its own Xvfb)

#include "bench/windowbench.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "mainwindow/ovelaclientmain.h"
#include "tests/mainwindow/testnetwork.h"
#include "tests/support/fakereceiver.h"
#include "ui_ovelaclientmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMetaMethod>
#include <QProcess>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QtCore/private/qobject_p.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using WindowBench::heartbeatGaps;
using WindowBench::waitFor;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWindows = 20;
constexpr int kProbeMs = 10;
constexpr int kAfterFilledMs = 3000;
constexpr double kStallGoalMs = 100.0;
constexpr double kShowGoalMs = 1500.0; // the word's own wait is 1000 ms
// They leave a second apart; the receiver reads them a few ms late or early.
constexpr double kHeartbeatShortest = 990.0;
constexpr double kHeartbeatLongestGoal = 1100.0;
const char kReceiverIp[] = "127.0.0.2";
const char kChildOption[] = "--show-windows";

// Times every event delivered on the GUI thread at the outermost level, so
// that a stall can be put down to what received it.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Delivery {
        double ms = 0;
        std::string what;
    };

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread()) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        // Named before the delivery: it may delete the receiver.
        const char *className = m_recording ? receiver->metaObject()->className() : "";
        const QString objectName = m_recording ? receiver->objectName() : QString();
        const int type = int(event->type());
        std::string call;
        if (m_recording && event->type() == QEvent::MetaCall) {
            // A queued call: who sent it and, for a named slot, the slot.
            auto *metaCall = static_cast<QMetaCallEvent *>(event);
            if (metaCall->sender()) {
                call = std::string(" from ") + metaCall->sender()->metaObject()->className();
            }
            if (metaCall->id() > 0 && metaCall->id() < receiver->metaObject()->methodCount()) {
                call +=
                    " to " +
                    receiver->metaObject()->method(metaCall->id()).methodSignature().toStdString();
            }
        }
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        --m_depth;
        if (m_recording && ms >= 20.0) {
            std::string what = className;
            if (!objectName.isEmpty()) {
                what += " '" + objectName.toStdString() + "'";
            }
            m_slow.push_back({ms, what + call + " (event " + std::to_string(type) + ")"});
        }
        return result;
    }
    void setRecording(bool on)
    {
        m_recording = on;
        if (on) {
            m_slow.clear();
        }
    }
    std::vector<Delivery> slowest(size_t count)
    {
        std::sort(m_slow.begin(), m_slow.end(),
                  [](const Delivery &a, const Delivery &b) { return a.ms > b.ms; });
        return std::vector<Delivery>(m_slow.begin(),
                                     m_slow.begin() + long(std::min(count, m_slow.size())));
    }

private:
    int m_depth = 0;
    bool m_recording = false;
    std::vector<Delivery> m_slow;
};

int fail(const char *what)
{
    std::fprintf(stderr, "bench_chooseropen: %s\n", what);
    return 1;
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

struct Round {
    double stallMaxMs = 0;
    double shownMs = -1;
    double filledMs = -1;
    std::vector<double> heartbeatGaps;
    std::vector<TimedApplication::Delivery> slowest;
};

bool runRound(TimedApplication &app, FakeReceiver &receiver, Round *round)
{
    QByteArray program("bench_chooseropen");
    QByteArray ip(kReceiverIp);
    QByteArray word("shareapp");
    char *argv[] = {program.data(), ip.data(), word.data()};

    // As main does: construct, hand over the arguments, show.
    OvelaClientMain window;
    window.dealStartArgs(3, argv);
    window.move(0, 0);
    window.show();
    Ui_OvelaClientMain &form = *window.form();
    if (!waitFor([&] { return window.layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED); },
                 15000)) {
        std::fprintf(stderr, "bench_chooseropen: not connected\n");
        return false;
    }
    // The probe: a precise timer on the GUI thread; how late each tick is.
    std::vector<double> lateness;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTickNs = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max(0.0, double(now - lastTickNs) / 1e6 - kProbeMs));
        lastTickNs = now;
        StartMirror *chooser = chooserOf(window);
        if (round->shownMs < 0 && chooser && chooser->isVisible() &&
            form.stackedWidget->currentWidget() == form.page_select) {
            round->shownMs = double(clock.elapsed());
        }
        if (round->filledMs < 0 && listedEntries(window) >= kWindows) {
            round->filledMs = double(clock.elapsed());
        }
    });
    std::fprintf(stderr, "bench_chooseropen: connected\n");
    const qint64 startMs = FakeHeartbeatServer::clockMs();
    probe.start(kProbeMs);
    app.setRecording(true);
    const bool filled = waitFor([&] { return round->filledMs >= 0; }, 60000);
    waitFor([] { return false; }, kAfterFilledMs);
    app.setRecording(false);
    probe.stop();
    const qint64 endMs = FakeHeartbeatServer::clockMs();
    round->stallMaxMs = lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end());
    round->slowest = app.slowest(3);
    window.disconnectServer();

    round->heartbeatGaps = heartbeatGaps(receiver.moderator(), startMs, endMs);
    if (!filled) {
        std::fprintf(stderr, "bench_chooseropen: the chooser listed %d of %d windows\n",
                     listedEntries(window), kWindows);
    }
    return filled;
}

int run(int argc, char **argv, int rounds)
{
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    ScreenMetrics::setOverride(QRect(0, 0, kWidth, kHeight));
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
    std::vector<Round> results;
    int status = 0;
    for (int i = 0; i < rounds; ++i) {
        Round round;
        if (!runRound(app, receiver, &round)) {
            status = 1;
        }
        results.push_back(round);
        waitFor([] { return false; }, 1500); // the connection's workers end
    }
    receiver.stop();
    shower.kill();
    shower.waitForFinished(5000);

    double stall = 0;
    double shown = 0;
    double filled = 0;
    std::vector<double> gaps;
    for (const Round &round : results) {
        stall = std::max(stall, round.stallMaxMs);
        shown = std::max(shown, round.shownMs);
        filled = std::max(filled, round.filledMs);
        gaps.insert(gaps.end(), round.heartbeatGaps.begin(), round.heartbeatGaps.end());
    }
    const double shortest = gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf("chooser opening           %d windows, %d rounds at %dx%d, %d processors\n",
                kWindows, rounds, kWidth, kHeight, QThread::idealThreadCount());
    std::printf("gui_stall_max_ms          %.1f   (goal: at most %.0f)\n", stall, kStallGoalMs);
    for (const Round &round : results) {
        for (const auto &delivery : round.slowest) {
            std::printf("  %7.1f ms  %s\n", delivery.ms, delivery.what.c_str());
        }
    }
    std::printf("chooser_shown_ms          %.0f   (goal: at most %.0f after the connection)\n",
                shown, kShowGoalMs);
    std::printf("chooser_filled_ms         %.0f   (all %d entries; no goal, the scan's own "
                "pace)\n",
                filled, kWindows);
    std::printf("heartbeat_interval_ms     %zu intervals, min %.0f  max %.0f   (goal: none "
                "shorter than %.0f, none longer than %.0f)\n",
                gaps.size(), shortest, longest, kHeartbeatShortest, kHeartbeatLongestGoal);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChildOption) == 0) {
        return runChild(argc, argv);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    return WindowBench::runOnPrivateDisplay("bench_chooseropen", kWidth, kHeight,
                                            [&] { return run(argc, argv, rounds); });
}
