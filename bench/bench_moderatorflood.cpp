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

#include "bench/castflood.h"

#include <QByteArray>
#include <QFileInfo>

namespace
{

enum class Channel { Moderator, Heartbeat, Session };

struct Result : CastFloodResult {
    qint64 requestGapMs = 0;
};

bool measure(const char *name, Channel channel, const QByteArray &pattern, int seconds,
             Result *result)
{
    CastFlood cast("bench_moderatorflood", QStringLiteral("127.0.0.71"));
    if (!cast.startReceiver() || !cast.startCast()) {
        return false;
    }
    FakeReceiverChannels &receiver = cast.receiver;
    FakeSessionReceiver &session = cast.session;
    cast.flood(
        seconds,
        [&] {
            if (channel == Channel::Moderator) {
                receiver.moderator.flood(pattern);
            } else if (channel == Channel::Heartbeat) {
                receiver.heartbeat.flood(pattern);
            } else {
                session.floodControl(pattern);
            }
        },
        [&] {
            return receiver.moderator.floodedBytes() + receiver.heartbeat.floodedBytes() +
                   session.controlFloodedBytes();
        },
        result);
    cast.end(
        [&] {
            receiver.moderator.stopFlood();
            receiver.heartbeat.stopFlood();
            session.stopControlFlood();
        },
        result);

    qint64 previous = -1;
    for (const FakeHeartbeatRequest &request : receiver.heartbeat.requests()) {
        if (request.receivedMs > cast.floodEndMs()) {
            continue;
        }
        if (previous >= 0 && request.receivedMs >= cast.floodStartMs()) {
            result->requestGapMs = qMax(result->requestGapMs, request.receivedMs - previous);
        }
        previous = request.receivedMs;
    }
    result->logBytes = QFileInfo(castLogPath()).size();
    CastFlood::print(name, 18, *result,
                     QByteArray(" (heartbeat channel ") + QByteArray::number(result->requestGapMs) +
                         " ms), log " + QByteArray::number(result->logBytes) + " bytes");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return runCastFloodBench(
        argc, argv, "bench_moderatorflood", "127.0.0.71",
        [](int seconds, CastFloodSummary *summary) {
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
                {"mirror-control", Channel::Moderator,
                 "{\"mirrorControl\":1}\n{\"mirrorControl\":0}\n"},
                {"unasked-answers", Channel::Moderator, "{\"replyHeartbeat\":\"1\"}\n"},
                {"client-info-in-turn", Channel::Moderator,
                 "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n"
                 "{\"replyClientInfo\":1,\"complexNetworkSupport\":0}\n"},
                {"safe-mode-in-turn", Channel::Moderator,
                 "{\"safeMode\":true}\n{\"safeMode\":false}\n"},
                {"device-name-in-turn", Channel::Moderator,
                 "{\"deviceName\":\"Room A\"}\n{\"deviceName\":\"Room B\"}\n"},
                {"invitation", Channel::Moderator, "{\"inviteCast\":\"Room 57\"}\n"},
                {"file-offer", Channel::Moderator,
                 "{\"requestShareFile\":\"http://127.0.0.71/a.txt\"}\n"},
                {"heartbeat-replies", Channel::Heartbeat,
                 "RTSP/1.0 200 OK\r\nCSeq: 65001\r\nContent-Length: 15\r\n\r\n{\"command\":769}"},
                {"session-unended", Channel::Session, QByteArray(4096, 'x')},
            };
            for (const auto &flood : floods) {
                Result result;
                if (!measure(flood.name, flood.channel, flood.pattern, seconds, &result)) {
                    return false;
                }
                summary->add(flood.name, result);
            }
            return true;
        });
}
