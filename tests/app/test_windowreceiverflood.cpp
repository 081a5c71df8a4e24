// The real Kivrun connected to a receiver that repeats what it can send the
// window, on a private X server in this test's own home and network
// namespace: each event (a file offer, an invitation, an answer to a cast
// request, its end of the connection, the request to cast or to leave full
// screen) first as a burst of identical lines in one write, then as fast as
// the window takes it, an invitation also in turn with two other names, and
// each report it makes alternating between two values. Each row checks that
// the person is asked once at most (the top-level windows mapped), that a
// request is answered a few times at most, not once a line, that the
// window reads every heartbeat answer on whatever it asks the person (no
// stretch of the flood without one, from its start to its end), that the
// settings file is written a few times
// at most, that the log grows by a few lines a second and keeps the run's
// start, that the window's memory stays where it was, that the moderator
// heartbeat keeps its pace, and that the Quit (the stop datagram, as the
// tray's Quit does) or SIGINT ends it on time with the session's TEARDOWN and
// the moderator goodbye.
//
// The namespace gets a wired adapter of its own, so that the window's
// network check keeps the connection and a flood may run for seconds.

#include "core/appdatapaths.h"
#include "core/jsontext.h"
#include "core/mainwindowsettings.h"
#include "tests/app/realclient.h"
#include "tests/app/stopdatagram.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/settingswrites.h"
#include "tests/support/testrunner.h"
#include "tests/support/timegaps.h"
#include "tests/support/toplevelmapcounter.h"
#include "tests/support/waituntil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace
{

QString s_display;
std::string s_adapterError = "not made yet";
const char kReceiverIp[] = "127.0.0.2";
constexpr int kFloodMs = 2500;
// Without an adapter of its own the window calls the network lost 6 to 9 s
// after its start: floods stay short then.
constexpr int kFloodWithoutAdapterMs = 1500;
constexpr int kQuietMs = 600;
// A dialog a receiver's request opens answers by itself after 10 s.
constexpr int kPastDialogTimeoutMs = 11000;
constexpr int kBurstLines = 50;
constexpr qint64 kFloodLimitBytes = qint64(768) << 20;
// Generous bounds; the figures are printed.
constexpr qint64 kEndBoundMs = 10000;
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
// A row whose flood starts a cast also holds the cast's own buffers (the cast
// rows' start is about 65 MiB above the connection rows').
constexpr qint64 kCastKiB = 96 * 1024;
constexpr qint64 kLongestHeartbeatGapMs = 2500;
// The answers wait behind the flood in the receiver's socket (up to 2 s
// here); the window gives up on a receiver after about 11 s without one.
constexpr qint64 kLongestAnswerGapMs = 5000;
constexpr int kMostSettingsWrites = 3;
// A repeated request is answered again at most this often (the window's
// quiet window for a receiver's requests).
constexpr int kAnswerQuietMs = 2000;
// Each place logs a burst, then 5 lines a second: a few tens of places touched
// by one row.
constexpr int kMostLogLines = 600;
constexpr int kMostLogLinesPerSecond = 60;
constexpr int kMostLogBytesPerLine = 300;

enum class Needs { Connection, Cast };
enum class Channel { Moderator, Heartbeat };
enum class End { Quit, Sigint };

struct ReceiverFloodRow {
    const char *name;
    Needs needs;
    Channel channel;
    // What the receiver writes over and over (whole lines or replies).
    QByteArray pattern;
    // Dialogs the row may put to the person: one for a request, none for a
    // report.
    int mostDialogs;
    End end;
    int floodMs = kFloodMs;
    // The receiver ends the connection with it: once, and the window stays.
    bool endsConnection = false;
    // Invitations are asked, not accepted at once.
    bool askInvitations = false;
    // The row starts a cast of its own (the receiver's request to cast).
    bool casts = false;
    // What every heartbeat-channel reply to the window's own requests
    // carries after the burst: the window takes a command only in the reply
    // to a request it made, so the receiver repeats it as fast as it can,
    // at the window's pace (a flood of replies beside would cut into the
    // replies asked for).
    QByteArray replyBody{};
    // The key of the window's answer to the request (none: not counted):
    // a repeated request is answered at most once in a quiet window of the
    // window's, whatever comes between its repeats.
    QByteArray answer{};
};

void PrintTo(const ReceiverFloodRow &row, std::ostream *os)
{
    *os << row.name;
}

QByteArray heartbeatReply(const QByteArray &cseq, const QByteArray &body)
{
    return "RTSP/1.0 200 OK\r\nCSeq: " + cseq +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

std::vector<ReceiverFloodRow> rows()
{
    const Needs conn = Needs::Connection;
    const Needs cast = Needs::Cast;
    const Channel mod = Channel::Moderator;
    std::vector<ReceiverFloodRow> table = {
        // Events.
        // Past the save dialog's own 10-s time-out: answered by it, the
        // offer that goes on is not put to the person again.
        {"FileShareRequest",
         conn,
         mod,
         "{\"requestShareFile\":\"http://127.0.0.2:1/a.txt\"}\n",
         1,
         End::Quit,
         kPastDialogTimeoutMs,
         false,
         false,
         false,
         {},
         "replyShareFile"},
        {"Invitation",
         conn,
         mod,
         "{\"inviteCast\":\"Fake Receiver\"}\n",
         1,
         End::Sigint,
         kFloodMs,
         false,
         true,
         false,
         {},
         "replyCastInvite"},
        // In the receiver's own name and in two others, in turn: each line
        // differs from the one before it. Accepted at once, it casts.
        {"InvitationsInTurnAmongThreeNames",
         conn,
         mod,
         "{\"inviteCast\":\"Fake Receiver\"}\n{\"inviteCast\":\"Room A\"}\n"
         "{\"inviteCast\":\"Room B\"}\n",
         1,
         End::Quit,
         kFloodMs,
         false,
         false,
         true,
         {},
         "replyCastInvite"},
        {"InvitationWhileCasting", cast, mod, "{\"inviteCast\":\"Fake Receiver\"}\n", 0, End::Quit,
         kFloodMs, false, true},
        {"CastRequestAnswer", cast, mod, "{\"replyCastRequest\":1}\n", 1, End::Sigint},
        {"SafeModeCastRequestAnswer", cast, mod, "{\"replySafeModeCastRequest\":0}\n", 1,
         End::Quit},
        {"InvitationWithdrawn", conn, mod, "{\"cancelCastInvite\":\"N\"}\n", 0, End::Sigint},
        {"Disconnect", conn, mod, "{\"disconnectClient\":\"N\"}\n", 1, End::Quit, kFloodMs, true},
        {"FullScreenExitRequest", cast, mod, "{\"replyExitFullscreen\":\"N\"}\n", 1, End::Sigint},
        // The receiver's request to cast comes on the heartbeat channel.
        {"CastRequestOfTheReceiver", conn, Channel::Heartbeat,
         heartbeatReply("65000", "{\"command\":768}"), 1, End::Quit, kFloodMs, false, false, true,
         "{\"command\":768}"},
        // Reports, alternating between two values: each line is a change.
        {"DeviceNameInTurn", conn, mod,
         "{\"deviceName\":\"Room A\"}\n{\"deviceName\":\"Room B\"}\n", 0, End::Sigint},
        {"SafeModeInTurn", cast, mod, "{\"safeMode\":true}\n{\"safeMode\":false}\n", 0, End::Quit},
        {"ClientInfoReplyInTurn", conn, mod,
         "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n"
         "{\"replyClientInfo\":1,\"complexNetworkSupport\":0}\n",
         0, End::Sigint},
        {"CastModeInTurn", conn, mod, "{\"castMode\":1}\n{\"castMode\":2}\n", 0, End::Quit},
        {"EveryOtherReportInTurn", conn, mod,
         "{\"mirrorMode\":1,\"hardCodeState\":1,\"isProVersion\":1,"
         "\"multiScreen\":1,\"castState\":1,\"exclusiveDeviceIp\":\"10.1.2.3\","
         "\"supportMirror\":1,\"supportDualScreen\":1,\"rotation\":90}\n"
         "{\"mirrorMode\":0,\"hardCodeState\":0,\"isProVersion\":0,"
         "\"multiScreen\":0,\"castState\":0,\"exclusiveDeviceIp\":\"10.1.2.4\","
         "\"supportMirror\":0,\"supportDualScreen\":0,\"rotation\":180}\n",
         0, End::Sigint},
        // Long: a connection once fell after 14 s of this.
        {"MirrorControlInTurnForSixteenSeconds", conn, mod,
         "{\"mirrorControl\":1}\n{\"mirrorControl\":0}\n", 0, End::Quit, 16000},
    };
    return table;
}

class WindowReceiverFlood : public ::testing::TestWithParam<ReceiverFloodRow>, protected RealClient
{
protected:
    WindowReceiverFlood() : RealClient(kReceiverIp) {}
    void SetUp() override
    {
        prepareRealClient();
        MainWindowSettings::setInvateCastAutoAccept(GetParam().askInvitations ? 0 : 1);
    }
    void TearDown() override
    {
        receiver.moderator().stopFlood();
        receiver.heartbeat().stopFlood();
        endAll();
        MainWindowSettings::setInvateCastAutoAccept(1);
        QFile::remove(logPath());
    }
    void flood(const ReceiverFloodRow &row, const QByteArray &bytes, qint64 limit)
    {
        if (row.channel == Channel::Moderator) {
            receiver.moderator().flood(bytes, limit);
        } else {
            receiver.heartbeat().flood(bytes, limit);
        }
    }
};

// The longest time over [from, to] (wall clock, as the log's stamps) in
// which the window read no heartbeat answer, by the times its log gives
// them: the answers read before the flood count too, and `to` as one, so
// that a flood that stops the reading from its start, or to its end, shows.
qint64 longestAnswerGap(const QString &log, qint64 from, qint64 to)
{
    QList<qint64> times;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Heartbeat response received"))) {
            const QDateTime time =
                QDateTime::fromString(line.mid(6, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            if (time.isValid()) {
                times << time.toMSecsSinceEpoch();
            }
        }
    }
    return longestGapAround(times, from, to);
}

TEST_P(WindowReceiverFlood, AsksOnceAndCostsNeitherTheFileNorTheLogNorThePaceNorTheQuit)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const ReceiverFloodRow &row = GetParam();
    int floodMs = row.floodMs;
    if (!s_adapterError.empty()) {
        if (floodMs > kFloodMs) {
            GTEST_SKIP() << "no wired adapter in the namespace (" << s_adapterError
                         << "): the window would call the network lost";
        }
        floodMs = kFloodWithoutAdapterMs;
    }
    FakeReceiver::Options options;
    options.input = true;
    ASSERT_TRUE(receiver.start(options)) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    QStringList arguments{QString::fromLatin1(kReceiverIp)};
    if (row.needs == Needs::Cast) {
        arguments << QStringLiteral("sharescreen");
    }
    ASSERT_NO_FATAL_FAILURE(
        startRealClient(s_display, arguments, QProcessEnvironment(), QProcess::SeparateChannels));
    if (row.needs == Needs::Cast) {
        ASSERT_NO_FATAL_FAILURE(waitForCast());
    } else {
        ASSERT_NO_FATAL_FAILURE(allowCasting());
    }
    FakeModeratorServer &moderator = receiver.moderator();
    ASSERT_TRUE(moderator.waitForLineContaining("\"heartbeat\"", 20000)) << "no handshake";
    ASSERT_TRUE(receiver.heartbeat().waitForRequests(1, 20000)) << "no heartbeat channel";
    // What the window shows and writes by itself settles first.
    waitUntil([] { return false; }, kQuietMs);
    const qint64 pid = client->processId();
    TopLevelMapCounter dialogs;
    ASSERT_TRUE(dialogs.isOpen());
    dialogs.clear();
    SettingsWrites settingsWrites({settingsIniPath(), kivrunIniPath()});
    const QString logAtStart = logText();
    const QString firstLine = logAtStart.section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(firstLine.isEmpty());
    const int logBefore = logAtStart.size();
    const int connectionsBefore = moderator.connectionCount();
    const qint64 before = residentKiB(pid);

    const qint64 floodStartMs = FakeHeartbeatServer::clockMs();
    const qint64 floodStartWallMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer flooding;
    flooding.start();
    qint64 peak = before;
    const auto watch = [&](qint64 untilMs) {
        while (flooding.elapsed() < untilMs && client->state() == QProcess::Running) {
            peak = qMax(peak, residentKiB(pid));
            settingsWrites.poll();
            dialogs.poll();
            waitUntil([] { return false; }, 20);
        }
    };
    // A burst of identical lines in one write, then the same as fast as
    // taken.
    flood(row, row.pattern.repeated(kBurstLines), row.pattern.size() * kBurstLines);
    watch(1000);
    if (row.replyBody.isEmpty()) {
        flood(row, row.pattern, kFloodLimitBytes);
    } else {
        receiver.heartbeat().setReplyBody(row.replyBody);
    }
    watch(1000 + floodMs);
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    const qint64 floodEndWallMs = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(client->state(), QProcess::Running) << "the flood ended the client";
    const int connectionsInFlood = moderator.connectionCount() - connectionsBefore;
    const QString floodLog = logText().mid(logBefore);
    const int floodLines = floodLog.count(QLatin1Char('\n'));

    QElapsedTimer ending;
    ending.start();
    if (row.end == End::Sigint) {
        ASSERT_EQ(::kill(pid_t(pid), SIGINT), 0);
    } else {
        ASSERT_EQ(sendStopDatagram(), qint64(19));
    }
    // The flood goes on until the window has gone.
    while (client->state() == QProcess::Running && ending.elapsed() < kEndBoundMs) {
        peak = qMax(peak, residentKiB(pid));
        settingsWrites.poll();
        dialogs.poll();
        waitUntil([] { return false; }, 20);
    }
    const qint64 endMs = ending.elapsed();
    const qint64 flooded =
        receiver.moderator().floodedBytes() + receiver.heartbeat().floodedBytes();
    moderator.stopFlood();
    receiver.heartbeat().stopFlood();
    ASSERT_EQ(client->state(), QProcess::NotRunning)
        << "still running " << kEndBoundMs << " ms after the quit";
    settingsWrites.poll();
    dialogs.poll();

    const QList<QByteArray> lines = moderator.lines();
    const QList<qint64> times = moderator.lineTimesMs();
    QList<qint64> beats;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        if (parseJsonDocument(lines[i]).object().contains(QLatin1String("heartbeat"))) {
            beats << times[i];
        }
    }
    const qint64 beatGap = longestGapAround(beats, floodStartMs, floodEndMs);
    const qint64 answerGap = longestAnswerGap(logText(), floodStartWallMs, floodEndWallMs);
    // Those of the flood: it goes on until the window has gone, which a
    // loaded machine may take a while to reach.
    int answers = 0;
    if (!row.answer.isEmpty()) {
        for (int i = 0; i < lines.size() && i < times.size(); ++i) {
            answers += times[i] <= floodEndMs && lines[i].contains(row.answer) ? 1 : 0;
        }
    }
    const QString log = logText();
    std::cout << "[ figure   ] " << row.name << ": " << flooded / 1024 << " KiB flooded in "
              << floodMs + 1000 << " ms, memory " << before << " KiB before, peak " << peak
              << " KiB; dialogs " << dialogs.maps() << " ("
              << dialogs.titles().join(", ").toStdString() << "); settings writes "
              << settingsWrites.writes() << "; log +" << floodLog.size() << " characters, "
              << floodLines << " lines; heartbeat gap " << beatGap << " ms, answers read "
              << answerGap << " ms apart; " << answers << " answers; ended after " << endMs
              << " ms\n";

    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_GT(flooded, row.pattern.size() * kBurstLines) << "the flood never went out";
    EXPECT_LE(peak - before, kMemoryMarginKiB + (row.casts ? kCastKiB : 0));
    // The person is asked once at most.
    EXPECT_LE(dialogs.maps(), row.mostDialogs) << dialogs.titles().join(", ").toStdString();
    EXPECT_LE(settingsWrites.writes(), kMostSettingsWrites);
    // A few lines a second, and the run's start is still in the file.
    EXPECT_LE(floodLines, kMostLogLines + kMostLogLinesPerSecond * (floodMs + 1000) / 1000)
        << floodLog.right(3000).toStdString();
    EXPECT_LE(floodLog.size(), (kMostLogLines + kMostLogLinesPerSecond * (floodMs + 1000) / 1000) *
                                   kMostLogBytesPerLine);
    EXPECT_TRUE(log.startsWith(firstLine)) << "the run's start was pushed out";
    EXPECT_EQ(log.count(QStringLiteral("Application exit requested")), 1);
    EXPECT_EQ(log.count(QStringLiteral("UI layout state changed: 13")), 0)
        << "the network was called lost";
    EXPECT_LE(endMs, kEndBoundMs);
    // The first answer, then one a quiet window, and one more for where the
    // windows fall.
    EXPECT_LE(answers, 2 + (floodMs + 1000) / kAnswerQuietMs) << "answered once a line";
    if (row.endsConnection) {
        // Ended once, and not taken up again.
        EXPECT_EQ(connectionsInFlood, 0);
        EXPECT_EQ(log.count(QStringLiteral("Messenger created")), 1);
        EXPECT_EQ(log.count(QStringLiteral("Messenger destroyed")), 1);
    } else {
        // The connection held through the flood, with its heartbeat, and
        // ends with the goodbye.
        EXPECT_EQ(connectionsInFlood, 0) << "the window connected again";
        EXPECT_LE(beatGap, kLongestHeartbeatGapMs);
        // The window reads the channel on, whatever it asks the person.
        EXPECT_LE(answerGap, kLongestAnswerGapMs);
        EXPECT_TRUE(moderator.waitForLineContaining("\"disconnect\"", 5000)) << "no goodbye";
    }
    if (row.needs == Needs::Cast || row.casts) {
        EXPECT_TRUE(heardTeardown()) << "no TEARDOWN";
    }
    if (HasFailure()) {
        std::cerr << floodLog.left(6000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEventAndReport, WindowReceiverFlood, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<ReceiverFloodRow> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

int main(int argc, char **argv)
{
    s_adapterError = NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
