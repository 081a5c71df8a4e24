// The command-line caster, kivrun-cast, under a receiver that floods its
// remote-input port at loopback speed, without a bound: junk, messages of no
// type, pointer moves, characters and keys (which reach the caster's private
// X server). For each, measured over the flood: the bytes the caster took in
// a second, its resident memory before and at its peak (sampled every
// 10 ms), the longest gap between two of its heartbeats, what its log grew
// by, how often the settings file was opened, and the time from Ctrl-C to
// its end. The last line holds them against the goals: at most 16 MiB over
// the caster's own, heartbeats at most 1.5 s apart, an end within a second.
//
//   bench_inputflood [seconds]   (default 10 a flood; needs kivrun-cast
//                                 built; casts a private X server of its own
//                                 and runs in a network namespace of its own
//                                 where it may)

#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/jsontext.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/fileaccesscounter.h"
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
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr qint64 kGoalGrowthKiB = 16 * 1024;
constexpr qint64 kGoalGapMs = 1500;
constexpr qint64 kGoalEndMs = 1000;

struct Result {
    qint64 before = 0;
    qint64 peak = 0;
    double mibPerSecond = 0;
    qint64 longestGapMs = 0;
    qint64 endMs = -1;
    qint64 logBytes = 0;
    int settingsOpens = 0;
};

QByteArray junk()
{
    QRandomGenerator random(52020);
    QByteArray bytes;
    for (int i = 0; i < 4093; ++i) {
        bytes.append(char(random.bounded(256)));
    }
    return bytes;
}

bool measure(const char *name, const QByteArray &pattern, int seconds, Result *result)
{
    const QString ip = QStringLiteral("127.0.0.73");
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
    FakeInputReceiver input;
    if (!receiver.start() || !session.start(QHostAddress(ip), options) ||
        !input.listen(QHostAddress(ip), 52020)) {
        std::fprintf(stderr, "bench_inputflood: the fake receiver did not start\n");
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
        !FakeSessionReceiver::waitFor([&] { return session.packets().size() >= 15; }, 30000) ||
        !input.waitForClient(30000)) {
        std::fprintf(stderr, "bench_inputflood: the cast did not begin\n");
        return false;
    }
    const qint64 pid = cast.processId();
    const qint64 logBefore = QFileInfo(logPath).size();
    FileAccessCounter settings(settingsIniPath());
    result->before = residentKiB(pid);
    result->peak = result->before;
    const qint64 floodStartMs = FakeHeartbeatServer::clockMs();
    QElapsedTimer flooding;
    flooding.start();
    input.flood(pattern);
    while (flooding.elapsed() < seconds * 1000 && cast.state() == QProcess::Running) {
        result->peak = qMax(result->peak, residentKiB(pid));
        QThread::msleep(10);
    }
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    result->settingsOpens = settings.count();
    result->logBytes = QFileInfo(logPath).size() - logBefore;
    result->mibPerSecond =
        double(input.floodedBytes()) / (1024.0 * 1024.0) / (double(flooding.elapsed()) / 1000.0);
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(pid), SIGINT);
    while (cast.state() == QProcess::Running && ending.elapsed() < 120000) {
        result->peak = qMax(result->peak, residentKiB(pid));
        cast.waitForFinished(10);
    }
    result->endMs = cast.state() == QProcess::NotRunning ? ending.elapsed() : -1;
    input.stopFlood();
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
    std::printf("%-12s %8.1f MiB/s taken, memory %lld KiB before, peak %lld KiB (+%lld KiB), "
                "longest heartbeat gap %lld ms, log +%lld bytes, settings file opened %d "
                "times, Ctrl-C to end %lld ms\n",
                name, result->mibPerSecond, result->before, result->peak,
                result->peak - result->before, result->longestGapMs, result->logBytes,
                result->settingsOpens, result->endMs);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread: the fixed text channel port of a namespace's own.
    if (!NetNamespace::enter()) {
        std::printf("note: no network namespace (%s), the fakes bind 127.0.0.73 here\n",
                    NetNamespace::failureReason().toLocal8Bit().constData());
    }
    TestEnvironment::setUpPrivateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (castDisplay().isEmpty()) {
        std::fprintf(stderr, "bench_inputflood: no private X server to cast\n");
        return 2;
    }
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    CastSettings::setClientName(QStringLiteral("Flooded"));

    bool met = true;
    QString summary;
    const struct {
        const char *name;
        QByteArray pattern;
    } floods[] = {{"junk", junk()},
                  {"no-type", QByteArray(8, '\0')},
                  {"mouse-moves", FakeInputReceiver::mouseMessage(2, 900, 500) +
                                      FakeInputReceiver::mouseMessage(2, 960, 540)},
                  {"characters", FakeInputReceiver::codeMessage(3, true, 0x20AC)},
                  {"keys", FakeInputReceiver::codeMessage(7, true, 0x1E) +
                               FakeInputReceiver::codeMessage(7, false, 0x1E)}};
    for (const auto &flood : floods) {
        Result result;
        if (!measure(flood.name, flood.pattern, seconds, &result)) {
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
