// Default output switching and the volume monitor, on a private sound server.

#include "core/settingsfiles.h"
#include "platform/pulseaudioclient.h"
#include "session/audiodevicemonitor.h"
#include "session/audioutils.h"
#include "tests/support/pulsedaemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace
{

// Asks the server over a new connection on each call, so the answer does not depend on what an
// earlier client had seen. A failed connection gives an empty name, which matches none of the
// expected sinks.
QString defaultSink()
{
    PulseAudioClient client;
    return client.connect() ? client.defaultSinkName() : QString();
}

// One row: the sinks the server starts with, the value of the setting, and what
// switchToVirtualAudio should return and leave as the default.
struct SwitchCase {
    const char *name;
    std::vector<PulseDaemon::Sink> sinks;
    int virtualEnabled;
    bool expectedResult;
    const char *expectedDefault;
};

class SwitchToVirtual : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(SwitchToVirtual, PicksTheCastingDeviceByName)
{
    const SwitchCase c = GetParam();
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.start(c.sinks));
    // The call under test takes no arguments, so the setting has to be in place before it.
    SettingsFiles::writeSetting(QStringLiteral("virtual_audio_enable"), c.virtualEnabled);
    EXPECT_EQ(switchToVirtualAudio(), c.expectedResult);
    EXPECT_EQ(defaultSink(), QString::fromLatin1(c.expectedDefault));
}

// The two cases that expect false also expect "speakers", the first sink of their lists: a refused
// switch must leave the default where it was. "ovela" stands before "riri" in the first case, so
// list order alone would pick the wrong one.
INSTANTIATE_TEST_SUITE_P(
    Devices, SwitchToVirtual,
    ::testing::Values(
        SwitchCase{
            "RiriRuzirWins",
            {{"speakers", "Speakers"}, {"ovela", "Ovela Audio Device"}, {"riri", "Riri Ruzir"}},
            1,
            true,
            "riri"},
        SwitchCase{"OvelaAudioAsFallback",
                   {{"speakers", "Speakers"}, {"ovela", "Ovela Audio Device"}},
                   1,
                   true,
                   "ovela"},
        SwitchCase{"SwitchedOff",
                   {{"speakers", "Speakers"}, {"riri", "Riri Ruzir"}},
                   0,
                   false,
                   "speakers"},
        SwitchCase{"NoVirtualDevice", {{"speakers", "Speakers"}}, 1, false, "speakers"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AudioUtilsTest, SwitchAwayFromTheVirtualDeviceOnlyWhenItIsTheDefault)
{
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.start({{"riri", "Riri Ruzir"},
                              {"speakers", "Speakers"},
                              {"cable", "Virtual Audio Cable"},
                              {"hdmi", "HDMI Output"},
                              {"share", "ScreenShare Audio"}}));
    // "share" comes last in the list, so ending on "hdmi" also shows that a sink with such a name
    // is not counted as a real device.
    AudioUtils::instance()->switchToNoOvelaAudio();
    // Every real device in the server's order is made default; the last stays.
    EXPECT_EQ(defaultSink(), "hdmi");

    ASSERT_TRUE(setDefaultAudioOutput(QStringLiteral("speakers")));
    AudioUtils::instance()->switchToNoOvelaAudio();
    EXPECT_EQ(defaultSink(), "speakers") << "a real default is left alone";
}

TEST(AudioUtilsTest, InstallerWaitRestoresThePreviousDefault)
{
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.start({{"speakers", "Speakers"}, {"hdmi", "HDMI Output"}}));
    ASSERT_FALSE(hasVirtualAudioDevice());
    AudioUtils *utils = AudioUtils::instance();
    // With a poll every 100 ms, each 300 ms sleep below leaves time for several polls.
    utils->setPollIntervalMs(100);
    utils->startDeaultAudio();
    EXPECT_TRUE(utils->isBusy());
    utils->startDeaultAudio(); // a second call meanwhile does nothing

    // The default moves while the installer runs; then the device appears.
    QThread::msleep(300);
    // Moving the default away from "speakers" gives the last check its meaning: only a default
    // remembered from the start of the wait can bring "speakers" back, as "hdmi" is current when
    // the device appears.
    ASSERT_TRUE(setDefaultAudioOutput(QStringLiteral("hdmi")));
    QThread::msleep(300);
    EXPECT_TRUE(utils->isBusy());
    ASSERT_TRUE(installVirtualAudioDevice());
    ASSERT_TRUE(hasVirtualAudioDevice());

    QElapsedTimer timer;
    timer.start();
    // Events are processed while waiting so that work queued to this thread can run. After 5 s the
    // loop gives up and the expectation below reports it.
    while (utils->isBusy() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(utils->isBusy());
    EXPECT_EQ(defaultSink(), "speakers");
    // Installing again changes nothing: the device is there.
    EXPECT_TRUE(installVirtualAudioDevice());
    PulseAudioClient client;
    ASSERT_TRUE(client.connect());
    // Counted by description over all sinks, because a duplicate device could have been given
    // another name.
    int virtualDevices = 0;
    for (const AudioSinkInfo &s : client.sinks()) {
        virtualDevices += s.description == "Riri Ruzir" ? 1 : 0;
    }
    EXPECT_EQ(virtualDevices, 1);
    QCoreApplication::processEvents();
}

// The tests change the sinks through m_client and watch what the monitor reports. m_levels is
// filled by the volume callback and read by the test, so each access to it takes m_mutex.
class VolumeMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_daemon.start({{"speakers", "Speakers"}, {"riri", "Riri Ruzir"}}));
        ASSERT_TRUE(m_client.connect());
    }
    // The monitor is a single instance that outlives the test, while the callback refers to
    // members of this fixture. It is therefore removed here even when a test has stopped early at
    // a failed assertion.
    void TearDown() override
    {
        auto *monitor = AudioDevMonitorSpace::AudioDeviceMonitor::instance();
        monitor->setVolumeCallback({});
        monitor->setTarget(nullptr);
        monitor->unwatchRenderDevice();
    }
    // Looks through every level recorded so far, not just the latest, so repeated or in-between
    // reports do no harm. The lock is released before each sleep; held throughout, it would block
    // the callback that delivers the awaited level.
    bool waitForLevel(float level)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (float l : m_levels) {
                    if (std::fabs(l - level) < 0.01f) {
                        return true;
                    }
                }
            }
            QThread::msleep(10);
        }
        return false;
    }
    PulseDaemon m_daemon;
    PulseAudioClient m_client;
    std::mutex m_mutex;
    std::vector<float> m_levels;
};

TEST_F(VolumeMonitorTest, ReportsMuteAsMinusOneAndTheLevelOtherwise)
{
    auto *monitor = AudioDevMonitorSpace::AudioDeviceMonitor::instance();
    EXPECT_FALSE(monitor->isRenderMutedOrSilent()) << "no watch yet";
    // The sink is described as "Riri Ruzir"; the lower-case name here requires a match that
    // ignores case.
    ASSERT_TRUE(monitor->watchRenderDevice(QStringLiteral("riri ruzir")));
    int token = 0;
    // Only the address of token matters: the callback must get back the very pointer that was set.
    monitor->setTarget(&token);
    std::atomic<bool> targetSeen{false};
    monitor->setVolumeCallback([&](int kind, float level, void *target) {
        EXPECT_EQ(kind, 2);
        targetSeen = target == &token;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_levels.push_back(level);
    });
    ASSERT_TRUE(m_client.setSinkMute("riri", true));
    EXPECT_TRUE(waitForLevel(-1.0f));
    EXPECT_TRUE(targetSeen.load());
    EXPECT_TRUE(monitor->isRenderMutedOrSilent());

    // The level is set while the sink is still muted, so 0.3 is already in force when the mute is
    // lifted.
    ASSERT_TRUE(m_client.setSinkLevel("riri", 0.3f));
    ASSERT_TRUE(m_client.setSinkMute("riri", false));
    EXPECT_TRUE(waitForLevel(0.3f));
    EXPECT_FALSE(monitor->isRenderMutedOrSilent());

    // Level zero without mute is reported as 0 and not as -1, yet isRenderMutedOrSilent treats
    // both alike.
    ASSERT_TRUE(m_client.setSinkLevel("riri", 0.0f));
    EXPECT_TRUE(waitForLevel(0.0f));
    EXPECT_TRUE(monitor->isRenderMutedOrSilent());

    // The other device's changes and an empty callback report nothing.
    monitor->setVolumeCallback({});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared after the callback is gone, so anything found in the list later must have been
        // reported despite its removal.
        m_levels.clear();
    }
    ASSERT_TRUE(m_client.setSinkLevel("riri", 0.7f));
    QThread::msleep(200);
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_TRUE(m_levels.empty());
}

TEST_F(VolumeMonitorTest, UnknownNameLeavesNoWatch)
{
    auto *monitor = AudioDevMonitorSpace::AudioDeviceMonitor::instance();
    // The sink really is muted, so the false below can only mean that no device is being watched.
    ASSERT_TRUE(m_client.setSinkMute("riri", true));
    EXPECT_FALSE(monitor->watchRenderDevice(QStringLiteral("no such device")));
    EXPECT_FALSE(monitor->isRenderMutedOrSilent());
}

} // namespace
