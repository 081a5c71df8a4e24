// kivrun-cast against a receiver whose moderator channel floods it at
// loopback speed, with bytes that never end a line or with lines that are
// not JSON: the caster's memory stays within a few tens of megabytes of its
// own, its heartbeat keeps its pace, its log keeps the run's start, and
// --seconds and Ctrl-C end it on time.

#include "core/castsettings.h"
#include "core/jsontext.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/skipunlessci.h"
#include "tests/tools/castfakes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace
{

constexpr int kWaitMs = 20000;
constexpr int kFloodMs = 4000;
constexpr qint64 kFloodLimitBytes = qint64(768) << 20;
// What the flood may add to the caster's resident memory: generous, the
// caster itself keeps to a few pieces of 64 KiB; without the bound it grew
// by hundreds of megabytes a second.
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
// The heartbeat goes out every second; a stall shows as a gap of many.
constexpr qint64 kLongestHeartbeatGapMs = 2500;
// Generous: the caster keeps to a second.
constexpr qint64 kEndMarginMs = 4000;

FakeSessionReceiver::Options sessionOptions()
{
    FakeSessionReceiver::Options o = liveSessionOptions();
    o.decode = false;
    return o;
}

struct FloodCase {
    const char *name;
    QByteArray pattern;
    bool interrupt; // Ctrl-C; else --seconds ends the cast
};

void PrintTo(const FloodCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModeratorFlood : public ::testing::TestWithParam<FloodCase>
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

TEST_P(ModeratorFlood, CostsNeitherMemoryNorThePaceNorTheEnd)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const FloodCase &c = GetParam();
    const QString ip = QStringLiteral("127.0.0.71");
    FakeReceiverChannels receiver(ip, {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), sessionOptions()));

    constexpr int kSeconds = 6;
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
    // A second of frames: the caster has settled at its own size.
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.packets().size() >= 15; }, kWaitMs))
        << "the cast never began";
    const qint64 pid = cast.processId();
    const qint64 before = residentKiB(pid);
    ASSERT_GT(before, 0);

    QElapsedTimer flooding;
    flooding.start();
    // Bounded, so that a caster without its own bound cannot take the
    // machine's memory; it grew by hundreds of megabytes within this.
    receiver.moderator.flood(c.pattern, kFloodLimitBytes);
    qint64 peak = before;
    while (flooding.elapsed() < kFloodMs && cast.state() == QProcess::Running) {
        peak = qMax(peak, residentKiB(pid));
        QThread::msleep(20);
    }
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    ASSERT_EQ(cast.state(), QProcess::Running) << "the flood ended the cast early";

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
    const qint64 endedMs = c.interrupt ? ending.elapsed() : flooding.elapsed();
    receiver.moderator.stopFlood();
    ASSERT_EQ(cast.state(), QProcess::NotRunning) << "still running";
    std::cout << "[ figure   ] " << c.name << ": " << receiver.moderator.floodedBytes() / 1024
              << " KiB flooded, memory " << before << " KiB before, peak " << peak
              << " KiB; ended after " << endedMs << " ms\n";
    EXPECT_EQ(cast.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cast.exitCode(), 0) << cast.readAllStandardError().toStdString();
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    if (c.interrupt) {
        EXPECT_LE(endedMs, kEndMarginMs);
    } else {
        // The seconds count from the session's start, before the flood.
        EXPECT_LE(endedMs, kSeconds * 1000 + kEndMarginMs);
    }

    // A heartbeat every second through the flood.
    const QList<QByteArray> lines = receiver.moderator.lines();
    const QList<qint64> times = receiver.moderator.lineTimesMs();
    const qint64 floodStartMs = floodEndMs - kFloodMs;
    QList<qint64> beats;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        if (parseJsonDocument(lines[i]).object().contains(QLatin1String("heartbeat"))) {
            beats << times[i];
        }
    }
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

    // The log still holds the run's start, and a few lines a second of what
    // the receiver sent.
    const QString log = castLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("kivrun-cast start"))) << "the start was pushed out";
    EXPECT_LE(log.size(), 2 * 1024 * 1024);
    EXPECT_LE(log.count(QStringLiteral("Failed to parse state message JSON")), 60);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to parse state message JSON")));
}

// Bytes that never end a line run into the line reader's bound; lines that
// are not JSON, each its own warning, into the log's.
INSTANTIATE_TEST_SUITE_P(
    UnendedAndNotJson, ModeratorFlood,
    ::testing::Values(FloodCase{"UnendedBytesToTheSeconds", QByteArray(4096, 'x'), false},
                      FloodCase{"UnendedBytesToCtrlC", QByteArray(4096, 'x'), true},
                      FloodCase{"LinesNotJsonToTheSeconds", "not json at all\n", false},
                      FloodCase{"LinesNotJsonToCtrlC", "{\"castMode\":\n", true}),
    [](const ::testing::TestParamInfo<FloodCase> &info) { return std::string(info.param.name); });

} // namespace
