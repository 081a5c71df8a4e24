#pragma once

// What the flood benches share: the command-line caster, kivrun-cast, cast
// to a fake receiver on a loopback address of its own; its resident memory
// sampled every 10 ms over a flood and up to its end on Ctrl-C; the longest
// gap between two of its heartbeats on the moderator channel; the figures
// printed and held against the goals: at most 16 MiB over the caster's own,
// heartbeats at most 1.5 s apart, an end within a second.

#include "tests/support/daemonprocess.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/tools/castfakes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>

struct CastFloodResult {
    qint64 before = 0;
    qint64 peak = 0;
    double mibPerSecond = 0;
    qint64 longestGapMs = 0;
    qint64 endMs = -1;
    qint64 logBytes = 0;
};

class CastFlood
{
public:
    // `bench` names the messages; the caster's log is removed first.
    CastFlood(const char *bench, const QString &ip);

    // Starts the receiver's channels and session (and `alsoStart`, when
    // given); false, said, when one does not.
    bool startReceiver(const std::function<bool()> &alsoStart = {});
    // Starts the caster and waits for its picture to flow (and for
    // `alsoReady`); false, said, when the cast does not begin.
    bool startCast(const std::function<bool()> &alsoReady = {});
    qint64 pid() const { return m_pid; }

    // `start` begins the flood; for `seconds` the caster's memory is sampled,
    // then `floodedBytes` gives what it took for the rate.
    void flood(int seconds, const std::function<void()> &start,
               const std::function<qint64()> &floodedBytes, CastFloodResult *result);
    // Ctrl-C and the time to the end, sampling memory meanwhile; then `stop`
    // ends the flood and a caster still running is killed. Also the longest
    // heartbeat gap on the moderator channel over the flood.
    void end(const std::function<void()> &stop, CastFloodResult *result);

    // The fake heartbeat server's clock at the flood's start and end.
    qint64 floodStartMs() const { return m_floodStartMs; }
    qint64 floodEndMs() const { return m_floodEndMs; }

    // One line of figures; `between` follows the heartbeat gap.
    static void print(const char *name, int nameWidth, const CastFloodResult &result,
                      const QByteArray &between);

    FakeReceiverChannels receiver;
    FakeSessionReceiver session;

private:
    const char *m_bench;
    QString m_ip;
    // Gone with the bench, however it ends.
    DaemonProcess m_cast;
    qint64 m_pid = 0;
    qint64 m_floodStartMs = 0;
    qint64 m_floodEndMs = 0;
};

// The figures of each flood, summed up in the last line against the goals.
class CastFloodSummary
{
public:
    void add(const char *name, const CastFloodResult &result);
    // Prints the last line; true when every flood met the goals.
    bool print() const;

private:
    bool m_met = true;
    QString m_text;
};

// A flood bench's main: a network namespace of its own where it may (the
// text channel's port is fixed), a private home, the application and the
// private X server to cast; then `run` with the seconds a flood (the first
// argument, default 10), false when a flood could not be measured. The exit
// code: 0 when the goals were met.
int runCastFloodBench(int argc, char **argv, const char *bench, const char *ip,
                      const std::function<bool(int seconds, CastFloodSummary *)> &run);
