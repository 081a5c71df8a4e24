// kivrun-cast against a receiver that writes to its remote-input port as
// fast as the caster takes it, in each kind of bytes the port may see: junk,
// messages of no type, and each kind of message the channel knows. The
// input reaches the caster's X screen (a private one), yet its memory stays
// where it was, the moderator heartbeat keeps its pace, the log grows by a
// few lines a second, the settings file is not touched for each message,
// and --seconds and Ctrl-C end the cast on time with the session's TEARDOWN
// and the moderator goodbye.

#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/jsontext.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/fileaccesscounter.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/skipunlessci.h"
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

namespace
{

using Msg = FakeInputReceiver;

constexpr int kWaitMs = 20000;
constexpr int kFloodMs = 4000;
constexpr int kSeconds = 12;
// Generous bounds; the measured figures are printed (and kept by the flood
// bench).
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
constexpr qint64 kLongestHeartbeatGapMs = 2500;
constexpr qint64 kEndMarginMs = 4000;
// The cast reads the settings file a few times a second by itself; the flood
// must add next to nothing to that.
constexpr int kQuietMs = 2000;
constexpr int kSettingsAccessesMargin = 4;

FakeSessionReceiver::Options sessionOptions()
{
    FakeSessionReceiver::Options o = liveSessionOptions();
    o.decode = false;
    return o;
}

QByteArray junk()
{
    QRandomGenerator random(52020);
    QByteArray bytes;
    for (int i = 0; i < 4093; ++i) {
        bytes.append(char(random.bounded(256)));
    }
    return bytes;
}

struct InputFloodCase {
    const char *name;
    QByteArray pattern;
    bool interrupt; // Ctrl-C; else --seconds ends the cast
};

void PrintTo(const InputFloodCase &c, std::ostream *os)
{
    *os << c.name;
}

class CastInputFlood : public ::testing::TestWithParam<InputFloodCase>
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

TEST_P(CastInputFlood, CostsNeitherMemoryNorThePaceNorTheLogNorTheEnd)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const InputFloodCase &c = GetParam();
    const QString ip = QStringLiteral("127.0.0.72");
    FakeReceiverChannels receiver(ip, {true, false});
    // Casting is granted without asking.
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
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
    if (!c.interrupt) {
        arguments = QStringList{QStringLiteral("--seconds"), QString::number(kSeconds), ip};
    }
    cast.start(QStringLiteral(KIVRUN_CAST_PATH), arguments);
    ASSERT_TRUE(cast.waitForStarted(5000));
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.packets().size() >= 15; }, kWaitMs))
        << "the cast never began";
    ASSERT_TRUE(input.waitForClient(kWaitMs)) << "no remote-input connection";
    const qint64 pid = cast.processId();
    const qint64 before = residentKiB(pid);
    ASSERT_GT(before, 0);
    // What the cast itself reads of the settings file in a quiet while, to
    // tell the flood's part from it.
    FileAccessCounter settings(settingsIniPath());
    ASSERT_TRUE(settings.isWatching());
    QThread::msleep(kQuietMs);
    const int quietAccesses = settings.count();
    settings.clear();
    const qint64 logBefore = castLogText().size();

    QElapsedTimer flooding;
    flooding.start();
    const qint64 floodStartMs = FakeHeartbeatServer::clockMs();
    input.flood(c.pattern);
    qint64 peak = before;
    while (flooding.elapsed() < kFloodMs && cast.state() == QProcess::Running) {
        peak = qMax(peak, residentKiB(pid));
        QThread::msleep(20);
    }
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    ASSERT_EQ(cast.state(), QProcess::Running) << "the flood ended the cast early";
    const int settingsAccesses = settings.count();
    const QString floodLog = castLogText().mid(int(logBefore));
    const qint64 logGrowth = floodLog.size();

    QElapsedTimer ending;
    ending.start();
    if (c.interrupt) {
        ::kill(pid_t(pid), SIGINT);
    }
    // The flood goes on until the caster has gone.
    while (cast.state() == QProcess::Running && ending.elapsed() < kWaitMs) {
        peak = qMax(peak, residentKiB(pid));
        cast.waitForFinished(20);
    }
    const qint64 endedMs = c.interrupt ? ending.elapsed() : sinceStart.elapsed();
    input.stopFlood();
    ASSERT_EQ(cast.state(), QProcess::NotRunning) << "still running";
    std::cout << "[ figure   ] " << c.name << ": " << input.floodedBytes() / 1024
              << " KiB flooded, memory " << before << " KiB before, peak " << peak << " KiB; log +"
              << logGrowth << " bytes; settings file " << settingsAccesses << " times; ended after "
              << endedMs << " ms\n";
    EXPECT_EQ(cast.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cast.exitCode(), 0) << cast.readAllStandardError().toStdString();
    EXPECT_GT(input.floodedBytes(), 64 * 1024) << "the caster did not read the flood";
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    if (c.interrupt) {
        EXPECT_LE(endedMs, kEndMarginMs);
    } else {
        // --seconds counts from the session's start, a little after ours.
        EXPECT_LE(endedMs, kSeconds * 1000 + kEndMarginMs);
    }
    EXPECT_LE(settingsAccesses, quietAccesses * kFloodMs / kQuietMs + kSettingsAccessesMargin);
    // A few lines a second, of at most a few hundred bytes.
    EXPECT_LE(logGrowth, (kFloodMs / 1000 + 1) * 20 * 300) << floodLog.left(3000).toStdString();

    // The session's TEARDOWN and the moderator goodbye.
    const auto requests = session.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "TEARDOWN");
    const QList<QByteArray> lines = receiver.moderator.lines();
    const QList<qint64> times = receiver.moderator.lineTimesMs();
    bool goodbye = false;
    QList<qint64> beats;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        const QJsonObject object = parseJsonDocument(lines[i]).object();
        goodbye = goodbye || object.contains(QLatin1String("disconnect"));
        if (object.contains(QLatin1String("heartbeat"))) {
            beats << times[i];
        }
    }
    EXPECT_TRUE(goodbye) << "no moderator goodbye";
    // A heartbeat every second through the flood.
    qint64 longestGap = 0;
    int beatsInFlood = 0;
    for (int i = 0; i < beats.size(); ++i) {
        if (beats[i] >= floodStartMs && beats[i] <= floodEndMs) {
            ++beatsInFlood;
        }
        if (i > 0 && beats[i] >= floodStartMs && beats[i - 1] <= floodEndMs) {
            longestGap = qMax(longestGap, beats[i] - beats[i - 1]);
        }
    }
    EXPECT_GE(beatsInFlood, kFloodMs / 1000 - 1);
    EXPECT_LE(longestGap, kLongestHeartbeatGapMs);
    EXPECT_TRUE(castLogText().contains(QStringLiteral("kivrun-cast start")));
}

// Each kind of message the remote-input channel knows, junk and messages of
// no type; the two ends alternate over the rows, junk takes both.
INSTANTIATE_TEST_SUITE_P(
    EveryKindOfBytes, CastInputFlood,
    ::testing::Values(
        InputFloodCase{"JunkToTheSeconds", junk(), false},
        InputFloodCase{"JunkToCtrlC", junk(), true},
        InputFloodCase{"MessagesOfNoTypeToTheSeconds", QByteArray(8, '\0'), false},
        InputFloodCase{"MouseMovesToCtrlC",
                       Msg::mouseMessage(2, 900, 500) + Msg::mouseMessage(2, 960, 540), true},
        InputFloodCase{"TapClicksToTheSeconds", Msg::pointerMessage(5, 5, 960, 540), false},
        InputFloodCase{"TouchContactsToCtrlC",
                       Msg::pointerMessage(2, 0, 100, 100) + Msg::pointerMessage(2, 4, 120, 120) +
                           Msg::pointerMessage(2, 1, 120, 120),
                       true},
        InputFloodCase{"KeysymsToTheSeconds",
                       Msg::codeMessage(4, true, 'a') + Msg::codeMessage(4, false, 'a'), false},
        InputFloodCase{"CharactersToCtrlC", Msg::codeMessage(3, true, 0x20AC), true},
        InputFloodCase{"VirtualKeysToTheSeconds",
                       Msg::codeMessage(7, true, 0x1E) + Msg::codeMessage(7, false, 0x1E), false},
        InputFloodCase{"DiscardedKeysymsToCtrlC", Msg::codeMessage(4, true, 0xFF08), true}),
    [](const ::testing::TestParamInfo<InputFloodCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
