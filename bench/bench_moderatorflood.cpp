// The command-line caster, kivrun-cast, under a receiver that floods one of
// its channels at loopback speed, without a bound: the moderator channel with
// bytes that never end a line, lines that are not JSON, a repeated handshake
// answer, a repeated safe mode, mirror control in turn and unasked heartbeat
// answers; the heartbeat channel with replies to no request; the session
// connection with bytes that never end a reply. For each, measured
// over the flood: the bytes the caster took in a second, its resident memory
// before and at its peak (sampled every 10 ms), the longest gap between two
// of its heartbeats, the size of its log, and the time from Ctrl-C to its
// end. The last line holds them against the goals: at most 16 MiB over the
// caster's own, heartbeats at most 1.5 s apart, an end within a second.
//
//   bench_moderatorflood [seconds]   (default 10 a flood; needs kivrun-cast
//                                     built; casts a private X server of its
//                                     own and runs in a network namespace of
//                                     its own where it may)

#include "core/castsettings.h"
#include "core/jsontext.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/testenvironment.h"
#include "tests/tools/castfakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr qint64 kGoalGrowthKiB = 16 * 1024;
constexpr qint64 kGoalGapMs = 1500;
constexpr qint64 kGoalEndMs = 1000;

enum class Channel { Moderator, Heartbeat, Session };

struct Result {
    qint64 before = 0;
    qint64 peak = 0;
    double mibPerSecond = 0;
    qint64 longestGapMs = 0;
    qint64 endMs = -1;
    qint64 logBytes = 0;
    qint64 requestGapMs = 0;
};

bool measure(const char *name, Channel channel, const QByteArray &pattern, int seconds,
             Result *result)
{
    const QString ip = QStringLiteral("127.0.0.71");
    const QString logPath = castLogPath();
    QFile::remove(logPath);
    FakeReceiverChannels receiver(ip, {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    FakeSessionReceiver session;
    FakeSessionReceiver::Options options;
    options.setupReplyBody = FakePlist::setupReply(
        {{"casting_win_width", "1280"}, {"casting_win_height", "720"}, {"feature", "1"}});
    options.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    options.decode = false;
    if (!receiver.start() || !session.start(QHostAddress(ip), options)) {
        std::fprintf(stderr, "bench_moderatorflood: the fake receiver did not start\n");
        return false;
    }
    // Gone with the bench, however it ends.
    DaemonProcess cast;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", castDisplay());
    cast.setProcessEnvironment(env);
    cast.start(QStringLiteral(KIVRUN_CAST_PATH), {ip});
    if (!cast.waitForStarted(5000) ||
        !FakeSessionReceiver::waitFor([&] { return session.packets().size() >= 15; }, 30000)) {
        std::fprintf(stderr, "bench_moderatorflood: the cast did not begin\n");
        return false;
    }
    const qint64 pid = cast.processId();
    result->before = residentKiB(pid);
    result->peak = result->before;
    const qint64 floodStartMs = FakeHeartbeatServer::clockMs();
    QElapsedTimer flooding;
    flooding.start();
    if (channel == Channel::Moderator) {
        receiver.moderator.flood(pattern);
    } else if (channel == Channel::Heartbeat) {
        receiver.heartbeat.flood(pattern);
    } else {
        session.floodControl(pattern);
    }
    while (flooding.elapsed() < seconds * 1000 && cast.state() == QProcess::Running) {
        result->peak = qMax(result->peak, residentKiB(pid));
        QThread::msleep(10);
    }
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    const qint64 flooded = receiver.moderator.floodedBytes() + receiver.heartbeat.floodedBytes() +
                           session.controlFloodedBytes();
    result->mibPerSecond =
        double(flooded) / (1024.0 * 1024.0) / (double(flooding.elapsed()) / 1000.0);
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(pid), SIGINT);
    while (cast.state() == QProcess::Running && ending.elapsed() < 120000) {
        result->peak = qMax(result->peak, residentKiB(pid));
        cast.waitForFinished(10);
    }
    result->endMs = cast.state() == QProcess::NotRunning ? ending.elapsed() : -1;
    receiver.moderator.stopFlood();
    receiver.heartbeat.stopFlood();
    session.stopControlFlood();
    if (cast.state() != QProcess::NotRunning) {
        cast.kill();
        cast.waitForFinished(5000);
    }

    const QList<QByteArray> lines = receiver.moderator.lines();
    const QList<qint64> times = receiver.moderator.lineTimesMs();
    qint64 previous = -1;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        if (!parseJsonDocument(lines[i]).object().contains(QLatin1String("heartbeat")) ||
            times[i] > floodEndMs) {
            continue;
        }
        if (previous >= 0 && times[i] >= floodStartMs) {
            result->longestGapMs = qMax(result->longestGapMs, times[i] - previous);
        }
        previous = times[i];
    }
    previous = -1;
    for (const FakeHeartbeatRequest &request : receiver.heartbeat.requests()) {
        if (request.receivedMs > floodEndMs) {
            continue;
        }
        if (previous >= 0 && request.receivedMs >= floodStartMs) {
            result->requestGapMs = qMax(result->requestGapMs, request.receivedMs - previous);
        }
        previous = request.receivedMs;
    }
    result->logBytes = QFileInfo(logPath).size();
    std::printf("%-18s %8.1f MiB/s taken, memory %lld KiB before, peak %lld KiB (+%lld KiB), "
                "longest heartbeat gap %lld ms (heartbeat channel %lld ms), log %lld bytes, "
                "Ctrl-C to end %lld ms\n",
                name, result->mibPerSecond, result->before, result->peak,
                result->peak - result->before, result->longestGapMs, result->requestGapMs,
                result->logBytes, result->endMs);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread: the fixed text channel port of a namespace's own.
    if (!NetNamespace::enter()) {
        std::printf("note: no network namespace (%s), the fakes bind 127.0.0.71 here\n",
                    NetNamespace::failureReason().toLocal8Bit().constData());
    }
    TestEnvironment::setUpPrivateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (castDisplay().isEmpty()) {
        std::fprintf(stderr, "bench_moderatorflood: no private X server to cast\n");
        return 2;
    }
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    CastSettings::setClientName(QStringLiteral("Flooded"));

    bool met = true;
    QString summary;
    const struct {
        const char *name;
        Channel channel;
        QByteArray pattern;
    } floods[] = {
        {"unended", Channel::Moderator, QByteArray(4096, 'x')},
        {"not-json", Channel::Moderator, "not json at all\n"},
        {"client-info", Channel::Moderator,
         "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n"},
        {"safe-mode", Channel::Moderator, "{\"safeMode\":true}\n"},
        {"mirror-control", Channel::Moderator, "{\"mirrorControl\":1}\n{\"mirrorControl\":0}\n"},
        {"unasked-answers", Channel::Moderator, "{\"replyHeartbeat\":\"1\"}\n"},
        {"heartbeat-replies", Channel::Heartbeat,
         "RTSP/1.0 200 OK\r\nCSeq: 65001\r\nContent-Length: 15\r\n\r\n{\"command\":769}"},
        {"session-unended", Channel::Session, QByteArray(4096, 'x')},
    };
    for (const auto &flood : floods) {
        Result result;
        if (!measure(flood.name, flood.channel, flood.pattern, seconds, &result)) {
            return 1;
        }
        met = met && result.peak - result.before <= kGoalGrowthKiB &&
              result.longestGapMs <= kGoalGapMs && result.endMs >= 0 && result.endMs <= kGoalEndMs;
        summary +=
            QString::asprintf(" %s +%lld KiB, gap %lld ms, end %lld ms;", flood.name,
                              result.peak - result.before, result.longestGapMs, result.endMs);
    }
    std::printf("summary:%s goals (+%lld KiB, %lld ms, %lld ms) %s\n",
                summary.toLocal8Bit().constData(), kGoalGrowthKiB, kGoalGapMs, kGoalEndMs,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
