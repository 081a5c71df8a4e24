// kivrun-cast against a hostile receiver: one table, a row for each channel
// the caster reads from a receiver and each kind of bytes a receiver can
// write there as fast as the caster takes them (bytes that never end a
// message, junk lines, every well-formed message the channel knows repeated,
// answers nobody asked for). Each row checks that the caster's memory stays
// within a few tens of megabytes of its own, that its moderator heartbeat
// (and the heartbeat channel's requests) keep their pace, that its log keeps
// the run's start and grows by a few lines a second, that the settings files
// are not written again and again, and that --seconds, SIGINT and SIGTERM end
// the cast on time with its TEARDOWN and goodbye. Each bound holds on any
// machine that runs the suite, busy or quiet: the heartbeat is held to what
// would make a receiver give the caster up, and its pace to the caster's own
// processor time between two beats, which a loaded machine does not stretch.
// The rows run side by side, each in a network namespace and on an X server
// of its own.
//
// A channel's rows are made by a function of its own below (moderatorRows(),
// heartbeatRows(), ...) and listed in hostileRows(); a channel added later
// adds its rows there, with a Channel value and a flood in startFlood().
// The measured figures (the heartbeat's gaps on the wall clock among them)
// go to bench_moderatorflood and bench_inputflood; the limits here are
// generous bounds of correctness.

#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/jsontext.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/fileaccesscounter.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/settingswrites.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/threadcputime.h"
#include "tests/support/timegaps.h"
#include "tests/tools/castfakes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <vector>

namespace
{

constexpr int kWaitMs = 20000;
// Long enough for every fault the rows show: memory that follows the flood
// grows by hundreds of megabytes a second, a log by thousands of lines, and a
// loop that holds its thread spends the whole flood on the processor.
constexpr int kFloodMs = 3000;
// Settled: the encoder has its buffers a second after the first frame.
constexpr int kSettleMs = 1000;
// From the session's start. The flood of a row that ends so begins a second
// after the first frame and goes on until the caster ends, at most kFloodMs
// of it before the end is awaited: on a loaded machine that starts the cast
// late, the end may come first.
constexpr int kSeconds = 7;
constexpr qint64 kFloodLimitBytes = qint64(768) << 20;
// What the flood may add to the caster's resident memory: generous, the
// caster itself keeps to a few pieces of 64 KiB; without the bound it grew
// by hundreds of megabytes a second.
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
// The moderator heartbeat goes out every second from the caster's main
// thread, whose work comes in passes of a few milliseconds: between two
// beats that thread spends that second on the processor at most, and a
// pass or two more. A loop that holds it spends the flood.
constexpr qint64 kMostWorkBetweenBeatsMs = 1000 + 1000;
// The heartbeat channel's thread asks every 500 ms and reads a bounded
// number of replies an exchange, the rest waiting in the kernel: a few
// milliseconds of its work between two requests. One that reads on while
// replies come spends the whole wait for its answer.
constexpr qint64 kMostWorkBetweenRequestsMs = 500;
// Generous: the caster keeps to a second.
constexpr qint64 kEndMarginMs = 4000;
// The whole log of one row, and what a flood of a few seconds may add.
constexpr int kLogLimitBytes = 2 * 1024 * 1024;
// A setting written once on a change is fine; one a message is not.
constexpr int kMostSettingsWrites = 4;
// The cast opens settings.ini a few times a second by itself (about 5); a
// read a message is thousands.
constexpr int kMostSettingsOpensPerSecond = 10;

// The channels the caster reads from a receiver.
enum class Channel {
    Moderator,      // 57395: one JSON object a line
    Heartbeat,      // 51060: RTSP-style replies to the heartbeat's OPTIONS
    SessionControl, // 51040: replies to the session's requests
    TextChannel,    // 8121: replies without framing (before the cast)
    RemoteInput,    // 52020: 8-byte input messages, injected into the X screen
};
// What the receiver writes.
enum class Kind { UnendedBytes, JunkLines, Repeated, Unasked };
// How the cast is ended.
enum class End { Seconds, Interrupt, Terminate };

struct HostileRow {
    std::string name;
    Channel channel;
    Kind kind;
    QByteArray pattern;
    End end;
};

void PrintTo(const HostileRow &row, std::ostream *os)
{
    *os << row.name;
}

End endFor(size_t index)
{
    static const End kEnds[] = {End::Seconds, End::Interrupt, End::Terminate};
    return kEnds[index % 3];
}

std::vector<HostileRow> moderatorRows()
{
    std::vector<HostileRow> rows = {
        {"ModeratorUnendedBytes", Channel::Moderator, Kind::UnendedBytes, QByteArray(4096, 'x'),
         End::Seconds},
        {"ModeratorUnendedBytesToCtrlC", Channel::Moderator, Kind::UnendedBytes,
         QByteArray(4096, 'x'), End::Interrupt},
        {"ModeratorNotJson", Channel::Moderator, Kind::JunkLines, "not json at all\n",
         End::Seconds},
        {"ModeratorBrokenJsonToCtrlC", Channel::Moderator, Kind::JunkLines, "{\"castMode\":\n",
         End::Interrupt},
        {"ModeratorUnaskedHeartbeatAnswers", Channel::Moderator, Kind::Unasked,
         "{\"replyHeartbeat\":\"1\"}\n", End::Seconds},
        {"ModeratorUnaskedNumberedAnswersToTerm", Channel::Moderator, Kind::Unasked,
         "{\"replyHeartbeat\":9999}\n", End::Terminate},
        {"ModeratorUnknownObjects", Channel::Moderator, Kind::Unasked, "{\"noSuchReport\":1}\n",
         End::Interrupt},
    };
    // Every message the channel knows but the receiver's own end of it
    // (disconnectClient, which ends the connection as asked).
    const std::vector<std::pair<const char *, QByteArray>> repeated = {
        {"ClientInfoReply", "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n"},
        {"ClientInfoReplyWithout", "{\"replyClientInfo\":1}\n"},
        {"SafeMode", "{\"safeMode\":true}\n"},
        {"MirrorControlInTurn", "{\"mirrorControl\":1}\n{\"mirrorControl\":0}\n"},
        {"CastMode", "{\"castMode\":1}\n"},
        {"MirrorMode", "{\"mirrorMode\":1}\n"},
        {"HardCodeState", "{\"hardCodeState\":1}\n"},
        {"IsProVersion", "{\"isProVersion\":1}\n"},
        {"MultiScreen", "{\"multiScreen\":1}\n"},
        {"CastState", "{\"castState\":1}\n"},
        {"ExclusiveDeviceIp", "{\"exclusiveDeviceIp\":\"10.1.2.3\"}\n"},
        {"SupportMirror", "{\"supportMirror\":1}\n"},
        {"SupportDualScreen", "{\"supportDualScreen\":1}\n"},
        {"Rotation", "{\"rotation\":90}\n"},
        {"ReplyCastRequest", "{\"replyCastRequest\":1}\n"},
        {"ReplySafeModeCastRequest", "{\"replySafeModeCastRequest\":1}\n"},
        {"InviteCast", "{\"inviteCast\":\"Fake Receiver\"}\n"},
        {"CancelCastInvite", "{\"cancelCastInvite\":\"N\"}\n"},
        {"ReportInfo", "{\"reportInfo\":\"N\"}\n"},
        {"DeviceName", "{\"deviceName\":\"Hall TV\"}\n"},
        {"ReplyExitFullscreen", "{\"replyExitFullscreen\":\"N\"}\n"},
        {"RequestShareFile", "{\"requestShareFile\":\"http://127.0.0.71/a.pdf\"}\n"},
        // Reports that flip between two values with every line: each is a
        // change, so only the pace of acting on them bounds what they cost.
        {"ClientInfoReplyInTurn", "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n"
                                  "{\"replyClientInfo\":1,\"complexNetworkSupport\":0}\n"},
        {"SafeModeInTurn", "{\"safeMode\":true}\n{\"safeMode\":false}\n"},
        {"DeviceNameInTurn", "{\"deviceName\":\"Room A\"}\n{\"deviceName\":\"Room B\"}\n"},
        {"EveryOtherReportInTurn",
         "{\"castMode\":1,\"mirrorMode\":1,\"hardCodeState\":1,\"isProVersion\":1,"
         "\"multiScreen\":1,\"castState\":1,\"exclusiveDeviceIp\":\"10.1.2.3\","
         "\"supportMirror\":1,\"supportDualScreen\":1,\"rotation\":90}\n"
         "{\"castMode\":2,\"mirrorMode\":0,\"hardCodeState\":0,\"isProVersion\":0,"
         "\"multiScreen\":0,\"castState\":0,\"exclusiveDeviceIp\":\"10.1.2.4\","
         "\"supportMirror\":0,\"supportDualScreen\":0,\"rotation\":180}\n"},
    };
    for (size_t i = 0; i < repeated.size(); ++i) {
        rows.push_back({std::string("ModeratorRepeated") + repeated[i].first, Channel::Moderator,
                        Kind::Repeated, repeated[i].second, endFor(i)});
    }
    return rows;
}

QByteArray heartbeatReply(const QByteArray &cseq, const QByteArray &body)
{
    return "RTSP/1.0 200 OK\r\nCSeq: " + cseq +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

std::vector<HostileRow> heartbeatRows()
{
    return {
        {"HeartbeatUnendedBytes", Channel::Heartbeat, Kind::UnendedBytes, QByteArray(4096, 'x'),
         End::Seconds},
        {"HeartbeatJunkLinesToCtrlC", Channel::Heartbeat, Kind::JunkLines, "junk line\r\n",
         End::Interrupt},
        // Replies for requests never made, carrying each command it knows.
        {"HeartbeatRepeatedStart", Channel::Heartbeat, Kind::Repeated,
         heartbeatReply("65000", "{\"command\":768}"), End::Terminate},
        {"HeartbeatRepeatedStop", Channel::Heartbeat, Kind::Repeated,
         heartbeatReply("65001", "{\"command\":769}"), End::Seconds},
        {"HeartbeatRepeatedPauseToCtrlC", Channel::Heartbeat, Kind::Repeated,
         heartbeatReply("65002", "{\"command\":770}"), End::Interrupt},
        {"HeartbeatUnaskedReplies", Channel::Heartbeat, Kind::Unasked, heartbeatReply("65003", ""),
         End::Terminate},
    };
}

std::vector<HostileRow> sessionRows()
{
    return {
        {"SessionUnendedBytes", Channel::SessionControl, Kind::UnendedBytes, QByteArray(4096, 'x'),
         End::Seconds},
        {"SessionJunkLinesToCtrlC", Channel::SessionControl, Kind::JunkLines, "junk line\r\n",
         End::Interrupt},
        {"SessionRepeatedStaleReplies", Channel::SessionControl, Kind::Repeated,
         "RTSP/1.0 200 OK\r\nCSeq: 9999\r\nContent-Length: 0\r\n\r\n", End::Terminate},
        {"SessionUnaskedOptionsAnswers", Channel::SessionControl, Kind::Unasked,
         "RTSP/1.0 200 OK\r\nCSeq: 9998\r\nContent-Length: 15\r\n\r\n{\"command\":769}",
         End::Seconds},
    };
}

// The text channel carries no connection during a cast: its rows flood every
// reply of the connection sequence.
std::vector<HostileRow> textChannelRows()
{
    return {
        {"TextUnendedBytes", Channel::TextChannel, Kind::UnendedBytes, QByteArray(4096, 'x'),
         End::Seconds},
        {"TextJunkLinesToCtrlC", Channel::TextChannel, Kind::JunkLines, "junk line\r\n",
         End::Interrupt},
        {"TextRepeatedReplies", Channel::TextChannel, Kind::Repeated,
         R"({"hasChanged":false,"ports":{}})", End::Terminate},
        {"TextUnaskedNul", Channel::TextChannel, Kind::Unasked, QByteArray("success\0", 8),
         End::Seconds},
    };
}

QByteArray inputMessage(uint8_t type, uint8_t action, uint16_t x, uint16_t y)
{
    return FakeInputReceiver::pointerMessage(type, action, x, y);
}

// The remote input has no lines: junk is random bytes, and bytes that never
// make a message the channel knows are messages of no type. Clicks and keys
// land on the caster's private X screen.
std::vector<HostileRow> remoteInputRows()
{
    QRandomGenerator random(52020);
    QByteArray junk;
    for (int i = 0; i < 4093; ++i) { // not a whole number of messages
        junk.append(char(random.bounded(256)));
    }
    using Msg = FakeInputReceiver;
    const std::vector<std::pair<const char *, QByteArray>> repeated = {
        {"MouseMoves", Msg::mouseMessage(2, 900, 500) + Msg::mouseMessage(2, 960, 540)},
        {"MouseClicks", Msg::mouseMessage(0, 960, 540) + Msg::mouseMessage(1, 960, 540)},
        {"TapClicks", inputMessage(5, 5, 960, 540)},
        {"TapMovesOnTheVirtualScreen", inputMessage(105, 3, 960, 540)},
        {"TouchContacts", inputMessage(2, 0, 100, 100) + inputMessage(2, 4, 120, 120) +
                              inputMessage(2, 1, 120, 120)},
        {"Keysyms", Msg::codeMessage(4, true, 'a') + Msg::codeMessage(4, false, 'a')},
        {"DiscardedKeysyms", Msg::codeMessage(4, true, 0xFF08)},
        {"Characters", Msg::codeMessage(3, true, 0x20AC)},
        {"VirtualKeys", Msg::codeMessage(7, true, 0x1E) + Msg::codeMessage(7, false, 0x1E)},
    };
    std::vector<HostileRow> rows = {
        {"RemoteInputNoType", Channel::RemoteInput, Kind::UnendedBytes, QByteArray(4096, '\0'),
         End::Seconds},
        {"RemoteInputJunkToCtrlC", Channel::RemoteInput, Kind::JunkLines, junk, End::Interrupt},
    };
    for (size_t i = 0; i < repeated.size(); ++i) {
        rows.push_back({std::string("RemoteInputRepeated") + repeated[i].first,
                        Channel::RemoteInput, Kind::Repeated, repeated[i].second, endFor(i + 2)});
    }
    return rows;
}

std::vector<HostileRow> hostileRows()
{
    std::vector<HostileRow> rows;
    for (const auto &channel :
         {moderatorRows(), heartbeatRows(), sessionRows(), textChannelRows(), remoteInputRows()}) {
        rows.insert(rows.end(), channel.begin(), channel.end());
    }
    return rows;
}

FakeSessionReceiver::Options sessionOptions()
{
    FakeSessionReceiver::Options o = liveSessionOptions();
    o.decode = false;
    return o;
}

class HostileReceiver : public ::testing::TestWithParam<HostileRow>
{
protected:
    void SetUp() override
    {
        if (castDisplay().isEmpty()) {
            KIVRUN_SKIP_UNLESS_CI("no X display");
        }
        CastSettings::setClientName(QStringLiteral("Flooded"));
        QFile::remove(castLogPath());
    }
    void TearDown() override { CastSettings::setClientName(QString()); }
};

TEST_P(HostileReceiver, CostsNeitherMemoryNorThePaceNorTheLogNorTheEnd)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const HostileRow &row = GetParam();
    const QString ip = QStringLiteral("127.0.0.71");
    FakeReceiverChannels receiver(ip, {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    if (row.channel == Channel::TextChannel) {
        receiver.floodTextReplies(row.pattern, 4 << 20);
    }
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), sessionOptions()));
    FakeInputReceiver input;
    ASSERT_TRUE(input.listen(QHostAddress(ip), 52020));

    QProcess cast;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", castDisplay());
    cast.setProcessEnvironment(env);
    QStringList arguments{ip};
    if (row.end == End::Seconds) {
        arguments = QStringList{QStringLiteral("--seconds"), QString::number(kSeconds), ip};
    }
    SettingsWrites settingsWrites({settingsIniPath(), kivrunIniPath()});
    QElapsedTimer started;
    started.start();
    cast.start(QStringLiteral(KIVRUN_CAST_PATH), arguments);
    ASSERT_TRUE(cast.waitForStarted(5000));
    const qint64 pid = cast.processId();
    const bool cast_began = FakeSessionReceiver::waitFor(
        [&] { return !session.packets().empty() || cast.waitForFinished(0); }, kWaitMs);
    if (row.channel == Channel::TextChannel && cast.state() != QProcess::Running) {
        // A receiver whose every reply runs on may not be taken for one: the
        // caster then ends by itself, on time and whole.
        cast.waitForFinished(kWaitMs);
        EXPECT_EQ(cast.exitStatus(), QProcess::NormalExit);
        EXPECT_LE(started.elapsed(), kWaitMs);
        EXPECT_TRUE(castLogText().contains(QStringLiteral("kivrun-cast start")));
        EXPECT_LE(castLogText().size(), kLogLimitBytes);
        std::cout << "[ figure   ] " << row.name << ": ended before casting, status "
                  << cast.exitCode() << " after " << started.elapsed() << " ms\n";
        return;
    }
    ASSERT_TRUE(cast_began && cast.state() == QProcess::Running)
        << "the cast never began: " << cast.readAllStandardError().toStdString();
    if (row.channel == Channel::RemoteInput) {
        ASSERT_TRUE(input.waitForClient(kWaitMs)) << "no remote-input connection";
    }
    // The processor time of the caster's main thread, which sends the
    // moderator heartbeat, and of its heartbeat channel's thread, sampled
    // from here to its end.
    WorkSamples mainSamples;
    WorkSamples requestSamples;
    const auto sample = [&] {
        const qint64 now = FakeHeartbeatServer::clockMs();
        const qint64 main = mainThreadCpuMs(pid);
        const qint64 requests = threadCpuMs(pid, "kv-heartbeat");
        if (main >= 0) {
            mainSamples << qMakePair(now, main);
        }
        if (requests >= 0) {
            requestSamples << qMakePair(now, requests);
        }
    };
    // A second of frames: the caster has settled at its own size.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < kSettleMs && cast.state() == QProcess::Running) {
        sample();
        QThread::msleep(20);
    }
    ASSERT_EQ(cast.state(), QProcess::Running) << "the cast ended by itself";
    settingsWrites.poll();
    const int writesBefore = settingsWrites.writes();
    FileAccessCounter settingsOpens(settingsIniPath());
    const qint64 before = residentKiB(pid);
    ASSERT_GT(before, 0);

    QElapsedTimer flooding;
    flooding.start();
    const qint64 floodStartMs = FakeHeartbeatServer::clockMs();
    // Bounded, so that a caster without its own bound cannot take the
    // machine's memory; it grew by hundreds of megabytes within this.
    switch (row.channel) {
    case Channel::Moderator:
        receiver.moderator.flood(row.pattern, kFloodLimitBytes);
        break;
    case Channel::Heartbeat:
        receiver.heartbeat.flood(row.pattern, kFloodLimitBytes);
        break;
    case Channel::SessionControl:
        session.floodControl(row.pattern, kFloodLimitBytes);
        break;
    case Channel::TextChannel:
        break; // flooded already
    case Channel::RemoteInput:
        input.flood(row.pattern, kFloodLimitBytes);
        break;
    }
    qint64 peak = before;
    while (flooding.elapsed() < kFloodMs && cast.state() == QProcess::Running) {
        peak = qMax(peak, residentKiB(pid));
        settingsWrites.poll();
        sample();
        QThread::msleep(20);
    }
    const qint64 floodMs = flooding.elapsed();
    const int opensInFlood = settingsOpens.count();
    // Only --seconds may end the cast while the flood is measured.
    ASSERT_TRUE(cast.state() == QProcess::Running || row.end == End::Seconds)
        << "the flood ended the cast early";

    QElapsedTimer ending;
    ending.start();
    if (row.end == End::Interrupt) {
        ::kill(pid_t(pid), SIGINT);
    } else if (row.end == End::Terminate) {
        ::kill(pid_t(pid), SIGTERM);
    }
    // The flood goes on until the caster has gone.
    while (cast.state() == QProcess::Running && ending.elapsed() < kWaitMs) {
        peak = qMax(peak, residentKiB(pid));
        settingsWrites.poll();
        sample();
        cast.waitForFinished(20);
    }
    const qint64 endedMs = row.end == End::Seconds ? flooding.elapsed() : ending.elapsed();
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    receiver.moderator.stopFlood();
    receiver.heartbeat.stopFlood();
    session.stopControlFlood();
    input.stopFlood();
    ASSERT_EQ(cast.state(), QProcess::NotRunning) << "still running";
    const qint64 flooded = receiver.moderator.floodedBytes() + receiver.heartbeat.floodedBytes() +
                           session.controlFloodedBytes() + input.floodedBytes();
    const QString log = castLogText();
    const QList<QByteArray> lines = receiver.moderator.lines();
    const QList<qint64> times = receiver.moderator.lineTimesMs();
    QList<qint64> beats;
    bool goodbye = false;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        const QJsonObject object = parseJsonDocument(lines[i]).object();
        if (object.contains(QLatin1String("heartbeat"))) {
            beats << times[i];
        }
        goodbye = goodbye || object.contains(QLatin1String("disconnect"));
    }
    QList<qint64> requests;
    for (const FakeHeartbeatRequest &request : receiver.heartbeat.requests()) {
        requests << request.receivedMs;
    }
    bool teardown = false;
    for (const FakeSessionReceiver::Request &request : session.requests()) {
        teardown = teardown || request.method == QLatin1String("TEARDOWN");
    }
    // Through the flood, which goes on until the caster has gone.
    const qint64 beatGap = longestGapAround(beats, floodStartMs, floodEndMs);
    const qint64 requestGap = longestGapAround(requests, floodStartMs, floodEndMs);
    const qint64 beatWork = mostWorkBetween(beats, floodStartMs, floodEndMs, mainSamples);
    const qint64 requestWork = mostWorkBetween(requests, floodStartMs, floodEndMs, requestSamples);
    std::cout << "[ figure   ] " << row.name << ": " << flooded / 1024 << " KiB flooded in "
              << floodMs << " ms, memory " << before << " KiB before, peak " << peak
              << " KiB; heartbeat gap " << beatGap << " ms (" << beatWork
              << " ms of the main thread), heartbeat-channel gap " << requestGap << " ms ("
              << requestWork << " ms of its thread); log " << log.size()
              << " chars; settings writes " << settingsWrites.writes() - writesBefore
              << ", opens of settings.ini " << opensInFlood << "; ended after " << endedMs
              << " ms\n";

    EXPECT_EQ(cast.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cast.exitCode(), 0) << cast.readAllStandardError().toStdString();
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    // A late end names what the caster was doing: the last lines of its log.
    const auto logTail = [&log] { return log.right(4000).toStdString(); };
    if (row.end == End::Seconds) {
        // The seconds count from the session's start, before the flood.
        EXPECT_LE(endedMs, kSeconds * 1000 + kEndMarginMs) << logTail();
    } else {
        EXPECT_LE(endedMs, kEndMarginMs) << logTail();
    }
    EXPECT_TRUE(teardown) << "no TEARDOWN";
    EXPECT_TRUE(goodbye) << "no goodbye";

    // Neither heartbeat fell silent for as long as a receiver waits, and
    // both kept their pace in the work of the threads that send them.
    EXPECT_LT(beatGap, kReceiverGivesUpMs);
    EXPECT_LT(requestGap, kReceiverGivesUpMs);
    EXPECT_LE(beatWork, kMostWorkBetweenBeatsMs);
    EXPECT_LE(requestWork, kMostWorkBetweenRequestsMs);

    // The log still holds the run's start and grew by a few lines a second.
    EXPECT_TRUE(log.contains(QStringLiteral("kivrun-cast start"))) << "the start was pushed out";
    EXPECT_LE(log.size(), kLogLimitBytes);
    EXPECT_LE(log.count(QLatin1Char('\n')), 2000);
    EXPECT_LE(settingsWrites.writes() - writesBefore, kMostSettingsWrites);
    if (row.channel == Channel::RemoteInput) {
        EXPECT_LE(opensInFlood, kMostSettingsOpensPerSecond * qMax<qint64>(floodMs, 1000) / 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChannel, HostileReceiver, ::testing::ValuesIn(hostileRows()),
                         [](const ::testing::TestParamInfo<HostileRow> &info) {
                             return info.param.name;
                         });

} // namespace
