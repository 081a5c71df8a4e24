// The real Kivrun casting to a receiver that floods its remote-input port as
// fast as the window takes it, on a private X server in this test's own home
// and network namespace: the window's memory stays where it was, its
// moderator heartbeat keeps its pace (never silent for as long as a receiver
// waits, and at most a second and a pass of the window thread's own work
// between two beats), its log grows by a few lines a second,
// the settings file is not touched for each message, and its Quit (the stop
// datagram, as the tray's Quit does) or SIGINT ends it on time with the
// session's TEARDOWN and the moderator goodbye.

#include "core/appdatapaths.h"
#include "core/jsontext.h"
#include "core/settingsfiles.h"
#include "tests/app/realclient.h"
#include "tests/app/stopdatagram.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fileaccesscounter.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/seededjunk.h"
#include "tests/support/testrunner.h"
#include "tests/support/threadcputime.h"
#include "tests/support/timegaps.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace
{

using Msg = FakeInputReceiver;

QString s_display;
const char kReceiverIp[] = "127.0.0.2";
// Short, so that the rows stay quick: the namespace is given a wired adapter
// of its own, without which the window's network check calls the network
// lost 6 to 9 s after the start and ends the cast; should the adapter not
// be made, the flood and the quiet while before it still end well before
// that, also when a loaded machine takes seconds to the cast's first frame.
constexpr int kFloodMs = 1500;
constexpr int kQuietMs = 600;
// Generous bounds; the figures are printed.
constexpr qint64 kEndBoundMs = 10000;
constexpr qint64 kMemoryMarginKiB = 48 * 1024;
// The window's thread sends the moderator heartbeat every second and does
// its other work in passes of a few milliseconds.
constexpr qint64 kMostWorkBetweenBeatsMs = 1000 + 1000;
// The cast reads the settings file a few times a second by itself, more
// often when the machine is loaded (a quiet while of 600 ms is a small
// sample); a read a message would be thousands in the flood.
constexpr int kSettingsAccessesMargin = 4;
constexpr int kSettingsAccessesFactor = 2;

struct WindowFloodCase {
    const char *name;
    QByteArray pattern;
    // Junk holds clicks and keys that would press the window itself: with
    // touch-back off the window reads it all and injects nothing.
    bool touchBack;
    bool signal; // SIGINT; else the window's Quit
};

void PrintTo(const WindowFloodCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowInputFlood : public ::testing::TestWithParam<WindowFloodCase>, protected RealClient
{
protected:
    WindowInputFlood() : RealClient(kReceiverIp) {}
    void SetUp() override
    {
        prepareRealClient();
        SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"),
                                    GetParam().touchBack ? 1 : 0);
    }
    void TearDown() override
    {
        if (receiver.input()) {
            receiver.input()->stopFlood();
        }
        endAll();
        SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), 1);
        QFile::remove(logPath());
    }
};

TEST_P(WindowInputFlood, CostsNeitherMemoryNorThePaceNorTheLogNorTheQuit)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const WindowFloodCase &c = GetParam();
    FakeReceiver::Options options;
    options.input = true;
    ASSERT_TRUE(receiver.start(options)) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    ASSERT_NO_FATAL_FAILURE(startRealClient(
        s_display, {QString::fromLatin1(kReceiverIp), QStringLiteral("sharescreen")},
        QProcessEnvironment(), QProcess::SeparateChannels));
    ASSERT_NO_FATAL_FAILURE(waitForCast());
    FakeInputReceiver &input = *receiver.input();
    ASSERT_TRUE(input.waitForClient(20000)) << "no remote-input connection";

    const qint64 pid = client->processId();
    // What the cast reads of the settings file by itself, in a quiet while.
    FileAccessCounter settings(settingsIniPath());
    ASSERT_TRUE(settings.isWatching());
    // The fakes live on this thread: their events are handled meanwhile.
    waitUntil([] { return false; }, kQuietMs);
    const int quietAccesses = settings.count();
    settings.clear();
    const qint64 before = residentKiB(pid);
    const int logBefore = logText().size();
    // The processor time of the window's thread, from before the flood to
    // the end.
    WorkSamples windowWork;
    const auto sample = [&] {
        sampleMainThreadWork(windowWork, pid, FakeHeartbeatServer::clockMs());
    };
    sample();
    const qint64 floodStartMs = FakeHeartbeatServer::clockMs();
    input.flood(c.pattern);
    QElapsedTimer flooding;
    flooding.start();
    qint64 peak = before;
    while (flooding.elapsed() < kFloodMs && client->state() == QProcess::Running) {
        peak = qMax(peak, residentKiB(pid));
        sample();
        waitUntil([] { return false; }, 20);
    }
    ASSERT_EQ(client->state(), QProcess::Running) << "the flood ended the client";
    const int settingsAccesses = settings.count();
    const QString floodLog = logText().mid(logBefore);

    QElapsedTimer ending;
    ending.start();
    if (c.signal) {
        ASSERT_EQ(::kill(pid_t(pid), SIGINT), 0);
    } else {
        ASSERT_EQ(sendStopDatagram(), qint64(19));
    }
    // The flood goes on until the window has gone.
    while (client->state() == QProcess::Running && ending.elapsed() < kEndBoundMs) {
        peak = qMax(peak, residentKiB(pid));
        sample();
        waitUntil([] { return false; }, 20);
    }
    const qint64 endMs = ending.elapsed();
    const qint64 floodEndMs = FakeHeartbeatServer::clockMs();
    input.stopFlood();
    ASSERT_EQ(client->state(), QProcess::NotRunning)
        << "still running " << kEndBoundMs << " ms after the quit";
    std::cout << "[ figure   ] " << c.name << ": " << input.floodedBytes() / 1024
              << " KiB flooded, memory " << before << " KiB before, peak " << peak << " KiB; log +"
              << floodLog.size() << " characters; settings file " << settingsAccesses << " times ("
              << quietAccesses << " in " << kQuietMs << " ms before); ended after " << endMs
              << " ms\n";
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_GT(input.floodedBytes(), 64 * 1024) << "the window did not read the flood";
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    EXPECT_LE(settingsAccesses, kSettingsAccessesFactor * quietAccesses * kFloodMs / kQuietMs +
                                    kSettingsAccessesMargin);
    EXPECT_LE(floodLog.size(), (kFloodMs / 1000 + 1) * 20 * 300)
        << floodLog.left(3000).toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("Application exit requested")), 1);

    // The session's TEARDOWN and the moderator goodbye.
    EXPECT_TRUE(heardTeardown());
    EXPECT_TRUE(receiver.moderator().waitForLineContaining("\"disconnect\"", 5000))
        << receiver.moderator().lines().join('\n').right(2000).toStdString();
    // The heartbeat through the flood, which went on until the window had
    // gone: never silent for as long as a receiver waits, and at its pace in
    // the window thread's own work.
    const QList<QByteArray> lines = receiver.moderator().lines();
    const QList<qint64> times = receiver.moderator().lineTimesMs();
    QList<qint64> beats;
    for (int i = 0; i < lines.size() && i < times.size(); ++i) {
        if (parseJsonDocument(lines[i]).object().contains(QLatin1String("heartbeat"))) {
            beats << times[i];
        }
    }
    const qint64 longestGap = longestGapAround(beats, floodStartMs, floodEndMs);
    const qint64 mostWork = mostWorkBetween(beats, floodStartMs, floodEndMs, windowWork);
    std::cout << "[ figure   ] " << c.name << ": heartbeat gap " << longestGap << " ms, "
              << mostWork << " ms of the window's thread between two beats\n";
    EXPECT_EQ(logText().count(QStringLiteral("UI layout state changed: 13")), 0)
        << "the network was called lost: the flood ran too long for this namespace";
    EXPECT_LT(longestGap, kReceiverGivesUpMs);
    EXPECT_LE(mostWork, kMostWorkBetweenBeatsMs);
    if (HasFailure()) {
        for (qint64 beat : beats) {
            std::cerr << "heartbeat at " << beat - floodStartMs << " ms of the flood\n";
        }
        std::cerr << floodLog.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfBytes, WindowInputFlood,
    ::testing::Values(
        WindowFloodCase{"JunkToQuit", seededJunk(52020), false, false},
        WindowFloodCase{"MessagesOfNoTypeToSigint", QByteArray(8, '\0'), true, true},
        WindowFloodCase{"MouseMovesToQuit",
                        Msg::mouseMessage(2, 1500, 900) + Msg::mouseMessage(2, 1600, 1000), true,
                        false},
        WindowFloodCase{"CharactersToSigint", Msg::codeMessage(3, true, 0x20AC), true, true}),
    [](const ::testing::TestParamInfo<WindowFloodCase> &info) {
        return std::string(info.param.name);
    });

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
