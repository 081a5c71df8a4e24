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

#include "bench/castflood.h"
#include "core/appdatapaths.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fileaccesscounter.h"
#include "tests/support/seededjunk.h"

#include <QFileInfo>
#include <QHostAddress>

#include <cstdio>

namespace
{

struct Result : CastFloodResult {
    int settingsOpens = 0;
};

bool measure(const char *name, const QByteArray &pattern, int seconds, Result *result)
{
    const QString ip = QStringLiteral("127.0.0.73");
    CastFlood cast("bench_inputflood", ip);
    FakeInputReceiver input;
    if (!cast.startReceiver([&] { return input.listen(QHostAddress(ip), 52020); }) ||
        !cast.startCast([&] { return input.waitForClient(30000); })) {
        return false;
    }
    const QString logPath = castLogPath();
    const qint64 logBefore = QFileInfo(logPath).size();
    FileAccessCounter settings(settingsIniPath());
    cast.flood(
        seconds, [&] { input.flood(pattern); }, [&] { return input.floodedBytes(); }, result);
    result->settingsOpens = settings.count();
    result->logBytes = QFileInfo(logPath).size() - logBefore;
    cast.end([&] { input.stopFlood(); }, result);
    CastFlood::print(name, 12, *result,
                     QByteArray(", log +") + QByteArray::number(result->logBytes) +
                         " bytes, settings file opened " +
                         QByteArray::number(result->settingsOpens) + " times");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return runCastFloodBench(
        argc, argv, "bench_inputflood", "127.0.0.73", [](int seconds, CastFloodSummary *summary) {
            const struct {
                const char *name;
                QByteArray pattern;
            } floods[] = {{"junk", seededJunk(52020)},
                          {"no-type", QByteArray(8, '\0')},
                          {"mouse-moves", FakeInputReceiver::mouseMessage(2, 900, 500) +
                                              FakeInputReceiver::mouseMessage(2, 960, 540)},
                          {"characters", FakeInputReceiver::codeMessage(3, true, 0x20AC)},
                          {"keys", FakeInputReceiver::codeMessage(7, true, 0x1E) +
                                       FakeInputReceiver::codeMessage(7, false, 0x1E)}};
            for (const auto &flood : floods) {
                Result result;
                if (!measure(flood.name, flood.pattern, seconds, &result)) {
                    return false;
                }
                summary->add(flood.name, result);
            }
            return true;
        });
}
