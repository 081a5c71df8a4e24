// The whole main window casting a 1920x1080 screen for a fixed time to a
// fake receiver over the moderator channel, while a child process pans a
// detailed picture across the screen at 30 frames a second. Printed: how
// long the window's (GUI) thread was held up at most, from a 10 ms probe
// timer on it, with the longest event deliveries and what received them;
// and the spacing of the moderator heartbeats as the receiver got them.
//
//   bench_castwindow [seconds]     (default 60; as root, for the network
//                                   namespace; starts its own Xvfb)

#include "bench/benchfigures.h"
#include "bench/panningdesktop.h"
#include "bench/timedapplication.h"
#include "bench/windowbench.h"
#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "mainwindow/ovelaclientmain.h"
#include "session/sessionseams.h"
#include "tests/mainwindow/testnetwork.h"
#include "tests/support/fakereceiver.h"
#include "ui_ovelaclientmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using BenchFigures::loadAverage;
using PanningDesktop::kFrameRate;
using PanningDesktop::kHeight;
using PanningDesktop::kWidth;
using WindowBench::waitFor;
// Period of the probe timer. It is also subtracted from the distance between two ticks, so a tick
// that comes on time has a lateness of 0.
constexpr int kProbeMs = 10;
const char kReceiverIp[] = "127.0.0.2";

// Takes its own copy because it sorts. The index is cut down, not rounded: the 0.5 percentile of 4
// values is index int(1.5) = 1, the second smallest. The fraction must lie within 0 to 1; an empty
// list gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[size_t(fraction * double(values.size() - 1))];
}

// Writes to stderr, so stdout holds figures alone, and returns 1 so that a caller can report and
// leave in one statement.
int fail(const char *what)
{
    std::fprintf(stderr, "bench_castwindow: %s\n", what);
    return 1;
}

// Gives 0 only when the live preview stayed up for the whole time; a setup step that fails or a
// cast that ends early gives 1.
int run(int argc, char **argv, int seconds)
{
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
    ScreenMetrics::setOverride(QRect(0, 0, kWidth, kHeight));
    useWiredTestAdapter();
    // No sound server and no dedicated pointer sender here; remote input is real.
    MirrorSessionParts parts;
    parts.remoteInput = MirrorSessionParts::real().remoteInput;
    MirrorSessionSeams::setParts(parts);

    QProcess animator;
    if (!PanningDesktop::start(animator)) {
        return fail("the moving picture did not start");
    }

    FakeReceiver receiver{QString::fromLatin1(kReceiverIp)};
    if (!receiver.start()) {
        return fail(receiver.errorString().toUtf8().constData());
    }
    FakeSessionReceiver session;
    if (!session.start(QHostAddress(QString::fromLatin1(kReceiverIp)),
                       BenchFigures::desktopReceiver(kFrameRate))) {
        return fail("the session receiver did not start");
    }

    // The block below limits the window's life: it is destroyed before the receivers stop and the
    // real session parts come back.
    int status = 1;
    {
        // As main does: construct, show.
        OvelaClientMain window;
        window.show();
        Ui_OvelaClientMain &form = *window.form();
        if (!waitFor([&] { return form.stackedWidget->currentWidget() == form.page_devices; },
                     10000)) {
            return fail("no device page");
        }
        // Calls the slot directly with the receiver's address; the connection then proceeds while
        // waitFor polls the layout status.
        ConnectServerHelper::instance()->on_btn_enter_clicked(receiver.ip());
        if (!waitFor(
                [&] { return window.layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED); },
                15000)) {
            return fail("not connected");
        }
        // The mirror is started only after the window's own state shows this mode, not as soon as
        // the line is sent.
        receiver.moderator().pushLine(R"({"castMode":1})");
        if (!waitFor([&] { return window.receiverState().castMode == CastMode::Free; }, 5000)) {
            return fail("no cast mode");
        }
        emit window.signalNotifyStatus(codeOf(LayoutStatus::STATUS_START_MIRROR));
        if (!waitFor([&] { return form.stackedWidget->currentWidget() == form.page_live_preview; },
                     30000)) {
            return fail("the cast did not go live");
        }

        // The probe: a precise timer on the GUI thread; how late each tick is.
        std::vector<double> lateness;
        QElapsedTimer clock;
        clock.start();
        // The first tick is measured from here, each later one from the tick before it.
        qint64 lastTickNs = clock.nsecsElapsed();
        QTimer probe;
        // Qt's default coarse timer may drift by 5 percent of its interval, which would blur the
        // lateness.
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // Ticks 73 ms apart give a lateness of 63; one that comes early is clamped to 0. Qt
            // does not queue up missed timeouts, so one long hold-up makes one late tick, not
            // several.
            lateness.push_back(std::max(0.0, double(now - lastTickNs) / 1e6 - kProbeMs));
            lastTickNs = now;
        });
        const QString loadBefore = loadAverage();
        const qint64 castStartMs = FakeHeartbeatServer::clockMs();
        probe.start(kProbeMs);
        // Recording starts only now, so connecting and opening the preview do not appear among the
        // slowest deliveries.
        app.setRecording(true);
        // Here the timeout is the good outcome: the wait ends sooner only if the window leaves the
        // preview page, hence the negation.
        const bool stayed =
            !waitFor([&] { return form.stackedWidget->currentWidget() != form.page_live_preview; },
                     seconds * 1000);
        // Recording and probe end before the mirror is stopped, which keeps the teardown out of
        // the figures.
        app.setRecording(false);
        probe.stop();
        const qint64 castEndMs = FakeHeartbeatServer::clockMs();
        const QString loadAfter = loadAverage();
        int frames = 0;
        for (const auto &packet : session.packets()) {
            // Only packets of type 257 count as frames: 1800 of them in 60000 ms print as 30.0
            // fps.
            frames += packet.type == 257 ? 1 : 0;
        }
        window.stopMirror();
        window.disconnectServer();

        // Heartbeat spacing as the receiver saw it, during the cast.
        const std::vector<double> gaps =
            WindowBench::heartbeatGaps(receiver.moderator(), castStartMs, castEndMs);
        // Counts gaps on either side of 1000 ms, strictly beyond the limit: 1050 is not off by
        // more than 50, while 1060 and 940 are.
        const auto off = [&gaps](double by) {
            return std::count_if(gaps.begin(), gaps.end(),
                                 [by](double g) { return std::abs(g - 1000.0) > by; });
        };

        std::printf("cast                      1920x1080 at %d fps for %d s%s, %.1f fps sent\n",
                    kFrameRate, seconds, stayed ? "" : " (ended early)",
                    double(frames) * 1000.0 / double(castEndMs - castStartMs));
        std::printf("load average              %s before, %s after (%d processors)\n",
                    loadBefore.toLatin1().constData(), loadAfter.toLatin1().constData(),
                    QThread::idealThreadCount());
        // On an empty list max_element returns end(), which must not be dereferenced, so 0 is
        // printed instead.
        std::printf("gui_stall_max_ms          %.1f\n",
                    lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end()));
        std::printf("gui_stall_p99_ms          %.1f\n", percentile(lateness, 0.99));
        std::printf("gui_stalls_over_50ms      %ld of %zu probe ticks\n",
                    long(std::count_if(lateness.begin(), lateness.end(),
                                       [](double l) { return l > 50.0; })),
                    lateness.size());
        std::printf("gui_deliveries_over_50ms  %zu\n", app.slowCount(50.0));
        for (const auto &delivery : app.slowest(5)) {
            std::printf("  %7.1f ms  %s\n", delivery.ms, delivery.what.c_str());
        }
        std::printf("heartbeats                %zu intervals\n", gaps.size());
        std::printf("heartbeat_interval_ms     min %.0f  median %.0f  max %.0f\n",
                    gaps.empty() ? 0.0 : *std::min_element(gaps.begin(), gaps.end()),
                    percentile(gaps, 0.5),
                    gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
        // The groups overlap: a gap of 880 ms is counted in all three.
        std::printf(
            "heartbeat_intervals_off   %ld more than 50 ms, %ld more than 100 ms "
            "from 1000 ms; %ld shorter than 950 ms\n",
            long(off(50.0)), long(off(100.0)),
            long(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g < 950.0; })));
        status = stayed ? 0 : 1;
    }
    session.stop();
    receiver.stop();
    MirrorSessionSeams::restoreRealParts();
    animator.kill();
    // Waits for the killed child to end, so the QProcess is not destroyed while it still runs.
    animator.waitForFinished(5000);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // The picture's child process runs this same program with the option, so this comes before the
    // display is set up and before the argument is read as seconds.
    if (argc > 1 && std::strcmp(argv[1], PanningDesktop::kChildOption) == 0) {
        return PanningDesktop::runChild(argc, argv);
    }
    // atoi gives 0 for text that is no number, so "abc" runs for 5 seconds, as does "3".
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    return WindowBench::runOnPrivateDisplay("bench_castwindow", kWidth, kHeight,
                                            [&] { return run(argc, argv, seconds); });
}
