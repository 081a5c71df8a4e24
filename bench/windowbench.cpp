/*
 * Gives a whole-window bench a private network namespace, home and X server to run in, and helps
 * it wait on conditions and measure heartbeats. runOnPrivateDisplay sets all of this up before it
 * calls run and takes the display and home down after it.
 */
#include "bench/windowbench.h"

#include "tests/support/fakechannelservers.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testenvironment.h"
#include "tests/support/xvfbserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace WindowBench
{

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so even a timeout of 0 checks it once.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        // Keeps this thread's events moving, without which a condition that depends on them would
        // never come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

std::vector<double> heartbeatGaps(const FakeModeratorServer &moderator, qint64 startMs,
                                  qint64 endMs)
{
    const QList<QByteArray> lines = moderator.lines();
    const QList<qint64> times = moderator.lineTimesMs();
    std::vector<double> gaps;
    qint64 previous = -1;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        // Heartbeats outside the span are dropped before pairing, so both ends of a gap lie within
        // it: from 1000 to 5000, beats at 900, 1900, 2900 and 3950 give 1000 and 1050. Fewer than
        // two leave the list empty.
        if (!lines.at(i).contains("\"heartbeat\"") || times.at(i) < startMs ||
            times.at(i) > endMs) {
            continue;
        }
        if (previous >= 0) {
            gaps.push_back(double(times.at(i) - previous));
        }
        previous = times.at(i);
    }
    return gaps;
}

int runOnPrivateDisplay(const char *benchName, int width, int height,
                        const std::function<int()> &run)
{
    if (!NetNamespace::enter()) {
        std::fprintf(stderr, "%s: no network namespace: %s\n", benchName,
                     NetNamespace::failureReason().toLocal8Bit().constData());
        return 2;
    }
    TestEnvironment::setUpPrivateHome();
    XvfbServer xvfb;
    if (!xvfb.start(width, height)) {
        std::fprintf(stderr, "%s: no private Xvfb\n", benchName);
        return 1;
    }
    // run has to create its application itself, since Qt reads both variables when that is
    // constructed, and destroy it before returning, as the X server stops next.
    qputenv("DISPLAY", xvfb.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    const int status = run();
    xvfb.stop();
    TestEnvironment::tearDownPrivateHome();
    return status;
}

} // namespace WindowBench
