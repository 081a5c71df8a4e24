/*
 * Runs the command-line caster against fake receiver channels while a bench floods it, and
 * measures its memory, heartbeat gaps and time to end. The calls build on each other:
 * startReceiver, startCast, flood, then end, with one CastFloodResult passed through the last two.
 * flood leaves the flood running, so that end can time Ctrl-C under load before it calls stop.
 * CastFloodSummary holds each result against the goals, and runCastFloodBench prepares the process
 * around it all and turns the outcome into an exit code.
 */
#include "bench/castflood.h"

#include "core/castsettings.h"
#include "core/jsontext.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{

// In KiB, the unit residentKiB samples are kept in: 16384 KiB are the 16 MiB allowed.
constexpr qint64 kGoalGrowthKiB = 16 * 1024;
constexpr qint64 kGoalGapMs = 1500;
constexpr qint64 kGoalEndMs = 1000;

} // namespace

CastFlood::CastFlood(const char *bench, const QString &ip)
    : receiver(ip, {true, false}), m_bench(bench), m_ip(ip)
{
    QFile::remove(castLogPath());
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
}

bool CastFlood::startReceiver(const std::function<bool()> &alsoStart)
{
    FakeSessionReceiver::Options options;
    options.setupReplyBody = FakePlist::setupReply(
        {{"casting_win_width", "1280"}, {"casting_win_height", "720"}, {"feature", "1"}});
    options.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    options.decode = false;
    // Tried in this order, so alsoStart runs only once the channels and the session are up. It is
    // tested first because calling an empty std::function throws.
    if (!receiver.start() || !session.start(QHostAddress(m_ip), options) ||
        (alsoStart && !alsoStart())) {
        std::fprintf(stderr, "%s: the fake receiver did not start\n", m_bench);
        return false;
    }
    return true;
}

bool CastFlood::startCast(const std::function<bool()> &alsoReady)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The caster would otherwise inherit the offscreen platform that runCastFloodBench sets for
    // the bench itself, and have no X screen to cast.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", castDisplay());
    m_cast.setProcessEnvironment(env);
    m_cast.start(QStringLiteral(KIVRUN_CAST_PATH), {m_ip});
    // Fifteen packets at the session stand for a picture that flows; memory sampled earlier would
    // count the caster's own start as growth.
    if (!m_cast.waitForStarted(5000) ||
        !FakeSessionReceiver::waitFor([&] { return session.packets().size() >= 15; }, 30000) ||
        (alsoReady && !alsoReady())) {
        std::fprintf(stderr, "%s: the cast did not begin\n", m_bench);
        return false;
    }
    // flood samples this process and end signals it, so both need a startCast that succeeded:
    // until then m_pid is 0, and kill() with 0 signals the caller's whole process group.
    m_pid = m_cast.processId();
    return true;
}

void CastFlood::flood(int seconds, const std::function<void()> &start,
                      const std::function<qint64()> &floodedBytes, CastFloodResult *result)
{
    // The baseline is read before start() runs, so that the growth, peak less before, holds only
    // what the flood adds.
    result->before = residentKiB(m_pid);
    result->peak = result->before;
    m_floodStartMs = FakeHeartbeatServer::clockMs();
    QElapsedTimer flooding;
    flooding.start();
    start();
    while (flooding.elapsed() < seconds * 1000 && m_cast.state() == QProcess::Running) {
        result->peak = qMax(result->peak, residentKiB(m_pid));
        QThread::msleep(10);
    }
    // Taken while the flood still runs: heartbeats after this moment, when the caster is being
    // ended, stay out of the longest gap.
    m_floodEndMs = FakeHeartbeatServer::clockMs();
    // Bytes to MiB over milliseconds to seconds: 52428800 bytes in 10000 ms give 5 MiB/s.
    result->mibPerSecond =
        double(floodedBytes()) / (1024.0 * 1024.0) / (double(flooding.elapsed()) / 1000.0);
}

void CastFlood::end(const std::function<void()> &stop, CastFloodResult *result)
{
    // stop() has not been called yet, so the time to the end is that of a caster still under
    // flood.
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(m_pid), SIGINT);
    while (m_cast.state() == QProcess::Running && ending.elapsed() < 120000) {
        result->peak = qMax(result->peak, residentKiB(m_pid));
        // Paces the samples and also lets QProcess notice the exit, without which state() would
        // not change in this loop.
        m_cast.waitForFinished(10);
    }
    // A caster that outlasts the 120 s leaves -1, which the summary counts as a missed goal.
    result->endMs = m_cast.state() == QProcess::NotRunning ? ending.elapsed() : -1;
    stop();
    if (m_cast.state() != QProcess::NotRunning) {
        m_cast.kill();
        m_cast.waitForFinished(5000);
    }

    const QList<QByteArray> lines = receiver.moderator.lines();
    const QList<qint64> times = receiver.moderator.lineTimesMs();
    qint64 previous = -1;
    // The lists come from two separate calls, so the shorter one bounds the loop.
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        if (!parseJsonDocument(lines[i]).object().contains(QLatin1String("heartbeat")) ||
            times[i] > m_floodEndMs) {
            continue;
        }
        // A gap counts when the heartbeat that closes it falls within the flood, even if it opened
        // earlier. With a flood from 1000 to 11000 and heartbeats at 600, 1700 and 2700, the gaps
        // are 1100 and 1000, so 1100 is kept.
        if (previous >= 0 && times[i] >= m_floodStartMs) {
            result->longestGapMs = qMax(result->longestGapMs, times[i] - previous);
        }
        previous = times[i];
    }
}

void CastFlood::print(const char *name, int nameWidth, const CastFloodResult &result,
                      const QByteArray &between)
{
    std::printf("%-*s %8.1f MiB/s taken, memory %lld KiB before, peak %lld KiB (+%lld KiB), "
                "longest heartbeat gap %lld ms%s, Ctrl-C to end %lld ms\n",
                nameWidth, name, result.mibPerSecond, result.before, result.peak,
                result.peak - result.before, result.longestGapMs, between.constData(),
                result.endMs);
}

void CastFloodSummary::add(const char *name, const CastFloodResult &result)
{
    // One miss holds for the whole run, as m_met is never set back to true. The limits themselves
    // still pass: 40000 KiB before and a peak of 56384 meet the goal, 56385 misses it.
    m_met = m_met && result.peak - result.before <= kGoalGrowthKiB &&
            result.longestGapMs <= kGoalGapMs && result.endMs >= 0 && result.endMs <= kGoalEndMs;
    m_text += QString::asprintf(" %s +%lld KiB, gap %lld ms, end %lld ms;", name,
                                result.peak - result.before, result.longestGapMs, result.endMs);
}

bool CastFloodSummary::print() const
{
    std::printf("summary:%s goals (+%lld KiB, %lld ms, %lld ms) %s\n",
                m_text.toLocal8Bit().constData(), kGoalGrowthKiB, kGoalGapMs, kGoalEndMs,
                m_met ? "met" : "MISSED");
    return m_met;
}

int runCastFloodBench(int argc, char **argv, const char *bench, const char *ip,
                      const std::function<bool(int seconds, CastFloodSummary *)> &run)
{
    // Before any thread: the fixed text channel port of a namespace's own.
    if (!NetNamespace::enter()) {
        std::printf("note: no network namespace (%s), the fakes bind %s here\n",
                    NetNamespace::failureReason().toLocal8Bit().constData(), ip);
    }
    TestEnvironment::setUpPrivateHome();
    // Has to be set before the QApplication below, which picks its platform when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (castDisplay().isEmpty()) {
        std::fprintf(stderr, "%s: no private X server to cast\n", bench);
        return 2;
    }
    // atoi gives 0 for text that is no number, which is raised to a flood of 1 second.
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    CastSettings::setClientName(QStringLiteral("Flooded"));

    CastFloodSummary summary;
    if (!run(seconds, &summary)) {
        return 1;
    }
    return summary.print() ? 0 : 1;
}
