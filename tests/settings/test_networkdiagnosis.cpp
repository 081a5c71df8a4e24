/*
 * Tests the network diagnosis dialog, which shows latency samples from one of two sources: ICMP
 * echoes sent by a PingWorker thread, or heartbeat times pushed in once the receiver has proved
 * silent to echoes. Some cases show the dialog or start a worker and wait for results from a
 * scripted FakeIcmpEcho. The others call the dialog's slots directly, so they need no thread and
 * no waiting. Results are checked through the dialog's accessors, its child widgets found by
 * object name, and the captured log, so object names, style sheets and log texts must match the
 * strings here.
 */
#include "settings/dialognetworkdiagnosis.h"
#include "settings/latencyscale.h"
#include "settings/pingbarchart.h"
#include "settings/pingworker.h"
#include "tests/settings/fakeicmpecho.h"
#include "tests/support/capturedlog.h"
#include "tests/support/waituntil.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace
{

// An upper limit for waits that depend on the worker's thread. It has to cover two full echo
// periods, since the fallback needs two failed pings.
constexpr int kWaitMs = 8000;
const QString kLoopback = QStringLiteral("127.0.0.1");
// The bar's style while there are no samples; the reset test expects it back after a coloured one.
const QString kIdleQualityBar = QStringLiteral("background: #E5E5EA; border-radius: 2px;");

// Builds the whole style sheet, because the tests compare it as one string. A change to the
// spacing or order of properties in the dialog has to be made here too; only the colour varies.
QString latencyStyle(const char *colour)
{
    return QStringLiteral("color: %1; font-family: 'Microsoft YaHei'; font-weight: bold; "
                          "background: transparent;")
        .arg(QLatin1String(colour));
}

// Gives each test its own echo fake, log capture and dialog, so streaks, samples and log counts
// start from nothing.
class NetworkDiagnosisTest : public ::testing::Test
{
protected:
    // The capture starts before the dialog is built because the constructor logs its data source
    // mode, and one test counts that line.
    void SetUp() override
    {
        log = CapturedLog::install(LogLevel::Trace);
        dialog = std::make_unique<DialogNetworkDiagnosis>();
    }
    // The dialog goes first, while the fake and the log capture still exist, because a test may
    // end with its worker still pinging.
    void TearDown() override
    {
        dialog.reset();
        log->stop();
    }

    // Looks the label up by object name and type. The result is null when nothing matches, and the
    // callers use it unchecked, so the names passed in must exist in the dialog.
    QLabel *label(const char *name) const
    {
        return dialog->findChild<QLabel *>(QLatin1String(name));
    }
    QWidget *qualityBar() const
    {
        return dialog->findChild<QWidget *>(QStringLiteral("netDiagQualityBar"));
    }
    // Hands values straight to onRttUpdated, as if they had already been accepted as samples; no
    // worker or echo takes part.
    void feed(std::initializer_list<int> values)
    {
        for (int value : values) {
            dialog->onRttUpdated(value);
        }
    }
    // The worker is null until pinging first starts, so the pointer is tested before its state.
    bool workerRunning() const { return dialog->worker() && dialog->worker()->isRunning(); }

    // Declared before the dialog so that it is destroyed after it: members go in reverse order,
    // and a worker owned by the dialog may still be using the fake.
    FakeIcmpEcho echo;
    std::shared_ptr<CapturedLog> log;
    std::unique_ptr<DialogNetworkDiagnosis> dialog;
};

TEST_F(NetworkDiagnosisTest, StartsInIcmpModeWithNoTargetAndNoWorker)
{
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] DialogNetworkDiagnosis ctor: data-source "
                                        "mode = ICMP_PING"),
                         LogLevel::Info),
              1);
    EXPECT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::ICMP_PING);
    EXPECT_TRUE(dialog->pingTarget().isEmpty());
    // Qt::Tool is a combination of several bits, so the masked flags are compared with the whole
    // mask; a plain non-zero test would also pass for other window types.
    EXPECT_EQ(dialog->windowFlags() & (Qt::Tool | Qt::FramelessWindowHint),
              Qt::Tool | Qt::FramelessWindowHint);
    for (const char *name : {"netDiagLatency", "netDiagMin", "netDiagAvg", "netDiagPeak"}) {
        EXPECT_EQ(label(name)->text(), QStringLiteral("--")) << name;
    }
    // Shown without a target, it sends nothing.
    dialog->show();
    // The worker is created on demand, so without a target there is not even an idle one.
    EXPECT_EQ(dialog->worker(), nullptr);
    EXPECT_EQ(echo.echoCount(), 0);
}

// A receiver that never answers: two red 900 ms samples, the fallback, the
// worker stopped; from then on heartbeat times fill the chart.
TEST_F(NetworkDiagnosisTest, NeverAnsweringReceiverFallsBackToHeartbeat)
{
    // Set before show(), which starts the worker; otherwise the first echo could get a different
    // answer.
    echo.setDefault(FakeIcmpEcho::timeout());
    dialog->setPingTarget(kLoopback);
    dialog->show();
    ASSERT_TRUE(
        waitUntil([&] { return dialog->dataSourceMode() == DialogNetworkDiagnosis::HEARTBEAT_RTT; },
                  kWaitMs));
    // The fallback came with the second sample; a third failure can only
    // have been queued when this thread stalled for a whole period.
    ASSERT_GE(dialog->samples().size(), 2);
    // A timed-out ping is drawn as a 900 ms sample rather than left out, so the chart shows the
    // failure.
    for (int sample : dialog->samples()) {
        EXPECT_EQ(sample, 900);
    }
    // Exactly 2 even if a third failure slipped in and added a sample: failures after the fallback
    // no longer count towards the streak.
    EXPECT_EQ(dialog->failureStreak(), 2);
    EXPECT_FALSE(workerRunning());
    EXPECT_EQ(label("netDiagLatency")->styleSheet(), latencyStyle("#ff3b30"));
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] ping failure streak= 1 threshold= 2 "
                                        "approxLatencyMs= 900"),
                         LogLevel::Info),
              1);
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] receiver does not respond to ICMP echo "
                                        "(first 2 pings all timed out); falling back to "
                                        "HEARTBEAT_RTT data source for this connection"),
                         LogLevel::Warn),
              1);
    // One debug line for each echo sent. The two counts can be compared only because the worker
    // has stopped by now.
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] ping timeout/error, GetLastError= %1 "
                                        "target= \"127.0.0.1\"")
                             .arg(ETIMEDOUT),
                         LogLevel::Debug),
              echo.echoCount());
    // Each echo: 32 bytes, to the target.
    for (int size : echo.payloadSizes()) {
        EXPECT_EQ(size, 32);
    }
    EXPECT_EQ(echo.targets().front(), 0x7f000001u);

    // Taken now because the run above may have left two samples or three.
    const int before = dialog->samples().size();
    dialog->pushHeartbeatRtt(42);
    dialog->pushHeartbeatRtt(0); // never a sample
    ASSERT_EQ(dialog->samples().size(), before + 1);
    EXPECT_EQ(dialog->samples().last(), 42);
    EXPECT_EQ(dialog->chart()->samples().last(), 42);
    EXPECT_EQ(label("netDiagLatency")->text(), QStringLiteral("42"));

    // Showing again does not restart the echoes for this connection.
    dialog->hide();
    dialog->show();
    // The target is still set and the dialog is visible, so the earlier fallback alone keeps the
    // worker stopped.
    EXPECT_FALSE(workerRunning());
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] startPingIfNeeded skipped (already fallen "
                                        "back to HEARTBEAT_RTT)")),
              1);
}

// One answer rules out the fallback for this target. Five failures are well past the threshold of
// 2, yet the streak stays 0 and no streak line is logged. The failures still enter the chart as
// 900 ms samples.
TEST_F(NetworkDiagnosisTest, AnswerThenFailuresNeverFallsBack)
{
    dialog->onPingSucceeded(12);
    for (int i = 0; i < 5; ++i) {
        dialog->onPingFailed(900);
    }
    EXPECT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::ICMP_PING);
    EXPECT_EQ(dialog->failureStreak(), 0);
    EXPECT_EQ(dialog->samples(), QVector<int>({12, 900, 900, 900, 900, 900}));
    EXPECT_EQ(log->count(QStringLiteral("failure streak=")), 0);
}

// An answer of 0 ms proves that the receiver replies, but adds no sample. It clears the streak of
// 1, and the two failures after it, which would otherwise reach the threshold, leave the mode
// alone.
TEST_F(NetworkDiagnosisTest, ZeroMillisecondAnswerCountsAsReplyWithoutSample)
{
    dialog->onPingFailed(900);
    ASSERT_EQ(dialog->failureStreak(), 1);
    dialog->onPingSucceeded(0);
    EXPECT_EQ(dialog->failureStreak(), 0);
    EXPECT_TRUE(dialog->hadReply());
    EXPECT_EQ(dialog->samples(), QVector<int>({900}));
    dialog->onPingFailed(900);
    dialog->onPingFailed(900);
    EXPECT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::ICMP_PING);
}

// The 29th value pushes out the oldest one, so 2 to 29 remain. Minimum, average and peak are taken
// from these 28 values only, which is why the minimum is 2 and not 1.
TEST_F(NetworkDiagnosisTest, WindowKeepsTwentyEightSamples)
{
    for (int ms = 1; ms <= 29; ++ms) {
        dialog->onRttUpdated(ms);
    }
    QVector<int> expected;
    for (int ms = 2; ms <= 29; ++ms) {
        expected.append(ms);
    }
    EXPECT_EQ(dialog->samples(), expected);
    // The chart holds its own list of samples, which must stay in step with the dialog's.
    EXPECT_EQ(dialog->chart()->samples(), expected);
    EXPECT_EQ(label("netDiagMin")->text(), QStringLiteral("2 ms"));
    EXPECT_EQ(label("netDiagPeak")->text(), QStringLiteral("29 ms"));
    EXPECT_EQ(label("netDiagAvg")->text(), QStringLiteral("15 ms")); // 434 / 28
    EXPECT_EQ(label("netDiagLatency")->text(), QStringLiteral("29"));
}

// The sum is 32, and 32 / 3 = 10.67 is shown as 10; rounding would give 11.
TEST_F(NetworkDiagnosisTest, AverageIsTruncated)
{
    feed({10, 11, 11});
    EXPECT_EQ(label("netDiagMin")->text(), QStringLiteral("10 ms"));
    EXPECT_EQ(label("netDiagAvg")->text(), QStringLiteral("10 ms"));
    EXPECT_EQ(label("netDiagPeak")->text(), QStringLiteral("11 ms"));
}

// Takes both sides of each limit: up to 50 ms is green, 51 to 90 is orange, and 91 upwards is red.
TEST_F(NetworkDiagnosisTest, ColoursFollowLatency)
{
    struct Case {
        int ms;
        const char *colour;
    } cases[] = {{50, "#34c759"}, {51, "#ff9500"}, {90, "#ff9500"}, {91, "#ff3b30"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(LatencyScale::colorForLatency(c.ms).name(), QLatin1String(c.colour));
        // Without the reset, the quality bar would follow the average of all cases so far: after
        // 50 and 51 that is 50 when truncated, which is green and not the orange expected.
        dialog->resetForNewConnection();
        dialog->onRttUpdated(c.ms);
        EXPECT_EQ(label("netDiagLatency")->styleSheet(), latencyStyle(c.colour));
        // One sample: the average is the sample.
        EXPECT_EQ(qualityBar()->styleSheet(),
                  QStringLiteral("background: %1; border-radius: 2px;").arg(c.colour));
    }
    // A negative time means no value, while 0 is a real time and keeps its unit.
    EXPECT_EQ(LatencyScale::formatMs(-1), QStringLiteral("--"));
    EXPECT_EQ(LatencyScale::formatMs(0), QStringLiteral("0 ms"));
}

// Three pushes on two dialogs give a single warning, so the flag behind it is shared by all
// dialogs and not kept in each one.
TEST_F(NetworkDiagnosisTest, HeartbeatTimesInIcmpModeAreDroppedWithOneWarning)
{
    dialog->pushHeartbeatRtt(30);
    dialog->pushHeartbeatRtt(40);
    auto second = std::make_unique<DialogNetworkDiagnosis>();
    second->pushHeartbeatRtt(50);
    EXPECT_TRUE(dialog->samples().isEmpty());
    EXPECT_TRUE(second->samples().isEmpty());
    // Once in the life of the process: this case, run again in the same
    // process, finds the warning given already.
    static int s_runs = 0;
    // Only the first run can see the warning; a repeated run, as with --gtest_repeat, expects
    // none.
    const int expected = s_runs++ == 0 ? 1 : 0;
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] heartbeat RTT push ignored (mode=ICMP_PING)."),
                         LogLevel::Warn),
              expected);
}

// Short and hexadecimal forms such as 127.1 and 0x7f000001 are refused, although classic address
// parsers take both for 127.0.0.1. A refused text leaves the target empty and logs one warning.
TEST_F(NetworkDiagnosisTest, PingTargetMustBeAWholeDottedQuad)
{
    struct Case {
        QString text;
        const char *logged;
    } cases[] = {
        {QString(), "[netDiag] setPingTarget: empty IP, ignored"},
        {QStringLiteral("   "), "[netDiag] setPingTarget: empty IP, ignored"},
        {QStringLiteral("10.1.2"),
         "[netDiag] setPingTarget: not an IPv4 address = \"10.1.2\" ; ICMP ping cannot start"},
        {QStringLiteral("127.1"),
         "[netDiag] setPingTarget: not an IPv4 address = \"127.1\" ; ICMP ping cannot start"},
        {QStringLiteral("0x7f000001"), "[netDiag] setPingTarget: not an IPv4 address ="},
        {QStringLiteral("127.0.0.1 junk"), "[netDiag] setPingTarget: not an IPv4 address ="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Cleared for each case, since several cases expect the same text and each must find
        // exactly one warning of its own.
        log->clear();
        dialog->setPingTarget(c.text);
        EXPECT_TRUE(dialog->pingTarget().isEmpty());
        EXPECT_EQ(log->count(QLatin1String(c.logged), LogLevel::Warn), 1);
    }
    log->clear();
    // Spaces around the address are trimmed before it is checked and stored; other text after it,
    // as in the last case above, makes it invalid.
    dialog->setPingTarget(QStringLiteral(" 127.0.0.1 "));
    EXPECT_EQ(dialog->pingTarget(), kLoopback);
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] setPingTarget target= \"127.0.0.1\" "
                                        "visible= false fallenBack= false"),
                         LogLevel::Info),
              1);
    // Hidden: nothing pings yet.
    EXPECT_EQ(dialog->worker(), nullptr);
}

// The fallback belongs to one target. Setting the same address again must not undo it, or a silent
// receiver would be pinged afresh on every repeated call.
TEST_F(NetworkDiagnosisTest, NewTargetResetsStreakAndModeSameTargetDoesNot)
{
    dialog->setPingTarget(kLoopback);
    dialog->onPingFailed(900);
    dialog->onPingFailed(900);
    ASSERT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::HEARTBEAT_RTT);

    // The trailing space is trimmed before the comparison, so this counts as the same target.
    dialog->setPingTarget(QStringLiteral("127.0.0.1 "));
    EXPECT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::HEARTBEAT_RTT);
    EXPECT_EQ(dialog->failureStreak(), 2);

    dialog->setPingTarget(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::ICMP_PING);
    EXPECT_EQ(dialog->failureStreak(), 0);
    EXPECT_EQ(dialog->pingTarget(), QStringLiteral("127.0.0.2"));

    dialog->onPingSucceeded(5);
    dialog->setPingTarget(QStringLiteral("127.0.0.3"));
    // The reply came from the former target. If it were remembered, the new one could fail for
    // ever without falling back to heartbeat times.
    EXPECT_FALSE(dialog->hadReply());
}

TEST_F(NetworkDiagnosisTest, HidingStopsEchoesShowingRestartsThemForTheSameTarget)
{
    echo.setDefault(FakeIcmpEcho::reply(7));
    dialog->setPingTarget(kLoopback);
    dialog->show();
    ASSERT_TRUE(workerRunning());
    ASSERT_TRUE(echo.waitForEchoes(1, kWaitMs));
    // A separate wait, because the fake counts the echo on the worker's side before its result has
    // reached the dialog on this thread.
    ASSERT_TRUE(waitUntil([&] { return !dialog->samples().isEmpty(); }, kWaitMs));
    EXPECT_EQ(dialog->samples().first(), 7);
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] PingWorker created (mode=ICMP_PING), "
                                        "target= \"127.0.0.1\"")),
              1);
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] PingWorker started, target = \"127.0.0.1\"")),
              1);

    // The close button hides the dialog, and hiding stops the worker at once.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("netDiagClose")),
                      Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(workerRunning());
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] PingWorker stop (window hidden)")), 1);
    // Read after the worker has stopped, so the number is final and the wait for one more echo
    // below can be met only by the restarted worker.
    const int echoesWhileShown = echo.echoCount();

    dialog->show();
    ASSERT_TRUE(workerRunning());
    EXPECT_EQ(dialog->worker()->target(), kLoopback);
    ASSERT_TRUE(echo.waitForEchoes(echoesWhileShown + 1, kWaitMs));
    // Still one creation line after the second start: showing again restarts the existing worker
    // instead of building another.
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] PingWorker created")), 1);
    dialog->hide();
    EXPECT_FALSE(workerRunning());
}

// Uses a worker without the dialog. When opening the echo fails, the thread logs it and ends by
// itself without any signal, so a local failure is not mistaken for a silent receiver.
TEST_F(NetworkDiagnosisTest, WorkerReportsOpenFailureAndOtherReplyStatuses)
{
    echo.setOpenError(EACCES);
    PingWorker worker;
    std::atomic<int> emitted{0}; // written on the worker's thread
    // With no context object, the lambda runs directly on the emitting thread, so it needs no
    // event loop here but does need the atomic counter.
    QObject::connect(&worker, &PingWorker::pingResult, [&](int) { ++emitted; });
    QObject::connect(&worker, &PingWorker::pingFailed, [&](int) { ++emitted; });
    worker.startWithTarget(kLoopback);
    ASSERT_TRUE(worker.wait(kWaitMs));
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(
        log->count(QStringLiteral("[netDiag] PingWorker: IcmpCreateFile failed, GetLastError= %1")
                       .arg(EACCES),
                   LogLevel::Warn),
        1);

    // A reply record with another status is a failed echo.
    echo.setOpenError(0);
    echo.setDefault(FakeIcmpEcho::replyStatus(11003));
    QList<int> failed;
    // The worker object belongs to this thread, so the default connection would queue the calls.
    // The direct one runs the lambda on the worker's thread, and the plain list is read only after
    // stopAndWait() has ended that thread.
    QObject::connect(
        &worker, &PingWorker::pingFailed, &worker, [&](int ms) { failed.append(ms); },
        Qt::DirectConnection);
    // The same object is started a second time, so a failed open must leave it fit to run again.
    worker.startWithTarget(kLoopback);
    ASSERT_TRUE(echo.waitForEchoes(1, kWaitMs));
    worker.stopAndWait();
    EXPECT_FALSE(worker.isRunning());
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_EQ(failed.first(), 900);
    // The status line and the failure signal come in pairs, one of each for every answered echo.
    EXPECT_EQ(log->count(QStringLiteral("[netDiag] ping reply status= 11003 target= "
                                        "\"127.0.0.1\""),
                         LogLevel::Debug),
              failed.size());
}

// Goes through the fallback and a heartbeat sample first, so that each value checked after the
// reset, apart from the reply flag, really had something to clear.
TEST_F(NetworkDiagnosisTest, ResetClearsValuesAndKeepsLatencyColour)
{
    dialog->setPingTarget(kLoopback);
    dialog->onPingFailed(900);
    dialog->onPingFailed(900);
    dialog->pushHeartbeatRtt(60);
    ASSERT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::HEARTBEAT_RTT);

    dialog->resetForNewConnection();
    EXPECT_EQ(dialog->dataSourceMode(), DialogNetworkDiagnosis::ICMP_PING);
    EXPECT_TRUE(dialog->pingTarget().isEmpty());
    EXPECT_EQ(dialog->failureStreak(), 0);
    EXPECT_FALSE(dialog->hadReply());
    EXPECT_TRUE(dialog->samples().isEmpty());
    EXPECT_TRUE(dialog->chart()->samples().isEmpty());
    for (const char *name : {"netDiagLatency", "netDiagMin", "netDiagAvg", "netDiagPeak"}) {
        EXPECT_EQ(label(name)->text(), QStringLiteral("--")) << name;
    }
    EXPECT_EQ(qualityBar()->styleSheet(), kIdleQualityBar);
    // The 60 ms sample turned the text orange, and it stays so although the text is back to
    // dashes. The quality bar, in contrast, returns to its idle grey.
    EXPECT_EQ(label("netDiagLatency")->styleSheet(), latencyStyle("#ff9500"));
}

// Fonts scale with rounding: 38 * 0.8 = 30.4 gives 30, and 15 * 1.5 = 22.5 gives 23. The width is
// held within bounds: 427 * 0.8 is about 342 but becomes 396, and 427 * 1.5 is about 640 but
// becomes 572. The chart height stays 108 at each scale.
TEST_F(NetworkDiagnosisTest, ScaleSetsWidthWithinBoundsAndFonts)
{
    struct Case {
        float factor;
        int width;
        int latencyPixels;
        int valuePixels;
    } cases[] = {{1.0f, 427, 38, 15}, {0.8f, 396, 30, 12}, {1.5f, 572, 57, 23}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        dialog->setScale(c.factor);
        EXPECT_EQ(dialog->width(), c.width);
        // Equal minimum and maximum widths fix the size, so the layout cannot stretch or shrink
        // the dialog.
        EXPECT_EQ(dialog->minimumWidth(), c.width);
        EXPECT_EQ(dialog->maximumWidth(), c.width);
        EXPECT_EQ(label("netDiagLatency")->font().pixelSize(), c.latencyPixels);
        EXPECT_TRUE(label("netDiagLatency")->font().bold());
        EXPECT_EQ(label("netDiagAvg")->font().pixelSize(), c.valuePixels);
        EXPECT_EQ(label("netDiagAvg")->font().family(), QStringLiteral("Microsoft YaHei"));
        EXPECT_EQ(dialog->chart()->height(), 108);
    }
}

// The rules look at average, spread (peak minus minimum) and peak, and the first match decides.
// For 10, 10, 10, 10, 150 the average is only 38, but the spread of 140 makes it red; its peak of
// 150 would also fit the spike rule, which therefore has to come later.
TEST_F(NetworkDiagnosisTest, VerdictRulesWithAttachedIndicators)
{
    QWidget host;
    QWidget liveDot(&host);
    QWidget statusDot(&host);
    QLabel verdict(&host);
    // The dialog only borrows these widgets. They live on this test's stack, while the dialog
    // lasts until TearDown, so they must be detached at the end.
    dialog->setIndicators(&liveDot, &statusDot, &verdict);
    EXPECT_EQ(verdict.text(), QStringLiteral("Checking network quality..."));
    EXPECT_EQ(statusDot.styleSheet(), QStringLiteral("background: #C7C7CC; border-radius: 5px;"));
    EXPECT_EQ(verdict.font().pixelSize(), 12);
    // Room for four lines of text and 6 pixels more, so that a long verdict can wrap.
    EXPECT_GE(verdict.minimumHeight(), verdict.fontMetrics().lineSpacing() * 4 + 6);

    struct Case {
        std::initializer_list<int> samples;
        const char *colour;
        const char *text;
    } cases[] = {
        {{200, 200, 200, 200, 200},
         "#ff3b30",
         "Average latency is very high (200 ms) - screen casting will likely stutter. "},
        {{10, 10, 10, 10, 150},
         "#ff3b30",
         "Severe jitter detected (140 ms spread) - heavy wireless interference. Casting will be "
         "significantly impacted."},
        {{100, 100, 100, 100, 100},
         "#ff9500",
         "Average latency is elevated (100 ms) - occasional stutters may occur. "},
        {{10, 10, 10, 10, 90},
         "#ff9500",
         "Unstable latency (80 ms spread) - wireless network is inconsistent and may cause screen "
         "casting stutters."},
        {{60, 60, 60, 60, 125},
         "#ff9500",
         "Latency spike detected (125 ms peak) - occasional lag may occur. "},
        {{60, 60, 60, 60, 60}, "#34c759", "Latency is acceptable."},
        {{10, 10, 10, 10, 55}, "#34c759", "Latency is acceptable."}, // spread 45
        {{30, 30, 30, 30, 30}, "#34c759", "Good - network is stable."},
        {{10, 10, 10, 10, 35}, "#34c759", "Good - network is stable."}, // spread 25
        {{10, 10, 10, 10, 10}, "#34c759", "Excellent - very low latency and highly stable."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Empties the window, so the verdict rests on this case's five samples alone.
        dialog->resetForNewConnection();
        // The host is not shown, so isVisible() would be false either way; isHidden() tells
        // whether the dot itself was hidden.
        EXPECT_TRUE(liveDot.isHidden());
        int fed = 0;
        for (int sample : c.samples) {
            // Checked just before the fifth sample goes in. In later cases it also proves that the
            // reset removed the previous verdict.
            if (fed == 4) {
                // Four samples are not enough for a verdict.
                EXPECT_EQ(verdict.text(), QStringLiteral("Checking network quality..."));
            }
            dialog->onRttUpdated(sample);
            ++fed;
        }
        EXPECT_EQ(verdict.text(), QLatin1String(c.text));
        EXPECT_EQ(statusDot.styleSheet(),
                  QStringLiteral("background: %1; border-radius: 5px;").arg(c.colour));
        EXPECT_FALSE(liveDot.isHidden());
    }

    // The live dot blinks while samples exist.
    ASSERT_TRUE(dialog->blinkOn());
    // The slot is called directly instead of waiting for a timer; each call flips the phase, from
    // on to off and back.
    dialog->onBlinkTimeout();
    EXPECT_TRUE(liveDot.isHidden());
    dialog->onBlinkTimeout();
    EXPECT_FALSE(liveDot.isHidden());
    dialog->resetForNewConnection();
    EXPECT_TRUE(liveDot.isHidden());
    // Two calls pass through both phases, so the dot would have shown in one of them if the phase
    // alone decided.
    dialog->onBlinkTimeout();
    dialog->onBlinkTimeout();
    EXPECT_TRUE(liveDot.isHidden()); // no samples
    dialog->setIndicators(nullptr, nullptr, nullptr);
}

TEST_F(NetworkDiagnosisTest, DraggingMovesTheDialogButNotFromTheCloseButton)
{
    dialog->setScale(1.0f);
    dialog->move(100, 100);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Read once the window is exposed, so a shift made while it was being placed does not count as
    // dragging.
    const QPoint start = dialog->pos();

    // Takes a global point and maps it into the target, so local and global positions agree even
    // after the dialog has moved. The held buttons are those after the event, hence none for a
    // release.
    const auto send = [](QWidget *target, QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // A press on a label passes on to the dialog.
    QLabel *caption = label("netDiagCaption");
    const QPoint grab = caption->mapToGlobal(caption->rect().center());
    send(caption, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // Sent to the dialog itself, since events made by hand do not follow the widget that was
    // pressed.
    send(dialog.get(), QEvent::MouseMove, grab + QPoint(40, 25), Qt::LeftButton);
    send(dialog.get(), QEvent::MouseButtonRelease, grab + QPoint(40, 25), Qt::NoButton);
    EXPECT_EQ(dialog->pos(), start + QPoint(40, 25));

    // After the release a move drags nothing.
    send(dialog.get(), QEvent::MouseMove, grab + QPoint(90, 90), Qt::LeftButton);
    EXPECT_EQ(dialog->pos(), start + QPoint(40, 25));

    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("netDiagClose"));
    // Mapped anew because the button has moved along with the dialog.
    const QPoint onClose = close->mapToGlobal(close->rect().center());
    // The button keeps the press to itself, so the dialog records no start of a drag, and the move
    // that follows has no effect even with the left button held.
    send(close, QEvent::MouseButtonPress, onClose, Qt::LeftButton);
    send(dialog.get(), QEvent::MouseMove, onClose + QPoint(30, 30), Qt::LeftButton);
    EXPECT_EQ(dialog->pos(), start + QPoint(40, 25));
}

} // namespace
