// The sound-server layer against a private daemon with null sinks.

#include "platform/pulseaudioclient.h"
#include "platform/pulsemonitorrecorder.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/xvfbserver.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace
{

// GoogleTest builds a new fixture for each test, so a default sink or mute changed in one does not
// reach the next. A failed assertion in SetUp keeps the test body from running.
class PulseAudioLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            m_daemon.start({{"speakers", "Built-in Speakers"}, {"headphones", "USB Headphones"}}))
            << "the private PulseAudio daemon did not start";
        ASSERT_TRUE(m_client.connect());
    }
    // Declared before the client, so it is destroyed after it: the client goes while its server
    // still exists.
    PulseDaemon m_daemon;
    PulseAudioClient m_client;
};

TEST_F(PulseAudioLayerTest, ListsSinksWithIdsAndFriendlyNamesAndSwitchesTheDefault)
{
    const std::vector<AudioSinkInfo> sinks = m_client.sinks();
    ASSERT_EQ(sinks.size(), 2u);
    EXPECT_EQ(sinks[0].name, "speakers");
    EXPECT_EQ(sinks[0].description, "Built-in Speakers");
    EXPECT_EQ(sinks[1].description, "USB Headphones");
    EXPECT_EQ(sinks[0].monitorSource, "speakers.monitor");
    EXPECT_EQ(m_client.defaultSinkName(), "speakers");

    EXPECT_TRUE(m_client.setDefaultSink("headphones"));
    EXPECT_EQ(m_client.defaultSinkName(), "headphones");
    // A refused name must leave the earlier choice in place, as the next line checks.
    EXPECT_FALSE(m_client.setDefaultSink("no-such-sink"));
    EXPECT_EQ(m_client.defaultSinkName(), "headphones");
}

TEST_F(PulseAudioLayerTest, MuteAndLevelAreSetAndReportedByTheWatch)
{
    const std::optional<AudioSinkInfo> sink = m_client.sinkByName("headphones");
    ASSERT_TRUE(sink);
    std::mutex mutex;
    std::vector<std::pair<bool, float>> seen;
    // The callback may run while the test thread reads the list, so both sides take the mutex. It
    // refers to locals of this test, so the watch has to be ended before they go out of scope.
    ASSERT_TRUE(m_client.watchSink(sink->index, [&](const AudioSinkInfo &s) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(s.muted, s.level);
    }));
    // Searches every report so far, not just the latest, as one change may be followed by others.
    // After the unmute below, a report of (false, 1.0) is passed over until (false, 0.3) comes.
    // The tolerance of 0.01 leaves room for a rounded level.
    auto waitFor = [&](bool muted, float level) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (const auto &s : seen) {
                    if (s.first == muted && std::fabs(s.second - level) < 0.01f) {
                        return true;
                    }
                }
            }
            // Sleeps with the mutex released, so that the callback can add its report.
            QThread::msleep(10);
        }
        return false;
    };
    EXPECT_TRUE(m_client.setSinkMute("headphones", true));
    EXPECT_TRUE(waitFor(true, 1.0f));
    EXPECT_TRUE(m_client.setSinkMute("headphones", false));
    EXPECT_TRUE(m_client.setSinkLevel("headphones", 0.3f));
    EXPECT_TRUE(waitFor(false, 0.3f));
    EXPECT_NEAR(m_client.sinkByName("headphones")->level, 0.3f, 0.01f);

    // Changes of another sink are not reported.
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
    }
    EXPECT_TRUE(m_client.setSinkMute("speakers", true));
    // A report that must not come cannot be waited for, so it gets a fixed time in which to show
    // up.
    QThread::msleep(200);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(seen.empty());
    }
    // An ended watch reports nothing.
    EXPECT_TRUE(m_client.watchSink(sink->index, {}));
    EXPECT_TRUE(m_client.setSinkMute("headphones", true));
    QThread::msleep(200);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(seen.empty());
}

TEST_F(PulseAudioLayerTest, RecordsWhatTheSinkPlaysInSmallFragments)
{
    PulseMonitorRecorder recorder;
    // Opened before the tone starts, so that its beginning is not missed.
    ASSERT_TRUE(recorder.open("speakers", 10));
    EXPECT_EQ(recorder.sampleFormat(), AudioSampleFormat::Int16); // a null sink's own format
    EXPECT_EQ(recorder.sampleRateHz(), 44100);
    EXPECT_EQ(recorder.channels(), 2);
    ASSERT_TRUE(m_daemon.playTone(1000.0, 0.5, 2000, "speakers"));

    QByteArray data;
    int reads = 0;
    std::vector<int> sizes;
    QElapsedTimer timer;
    timer.start();
    int peak = 0;
    // Ends early only with both a loud enough sample and ten reads, since fragments of silence may
    // come before the tone. The 16000 lies just above the lowest peak accepted below, 16383 - 400
    // = 15983.
    while (timer.elapsed() < 3000 && (peak < 16000 || reads < 10)) {
        QByteArray chunk;
        const int n = recorder.readAvailable(chunk);
        // Zero means nothing is waiting yet; a negative result is a failure and ends the test.
        ASSERT_GE(n, 0);
        if (n == 0) {
            QThread::msleep(2);
            continue;
        }
        ++reads;
        sizes.push_back(n);
        const auto *s = reinterpret_cast<const int16_t *>(chunk.constData());
        // The size is in bytes and a sample takes two, so 1764 bytes are 882 samples, left and
        // right in turn.
        for (int i = 0; i < n / 2; ++i) {
            peak = std::max(peak, std::abs(int(s[i])));
        }
    }
    // Half of the 16-bit full scale: 0.5 * 32767 is about 16383.
    EXPECT_NEAR(peak, 16383, 400) << "the tone arrives at the level it was played";
    EXPECT_GT(reads, 3);
    // About 10 ms a fragment (1764 bytes); a starved reader may find several
    // waiting, so the typical read is what counts.
    std::nth_element(sizes.begin(), sizes.begin() + long(sizes.size() / 2), sizes.end());
    // 441 frames of 2 channels and 2 bytes make 1764; the middle read may hold two such fragments.
    // Sizes of 1764, 1764 and 7056 pass, though one read found four waiting.
    EXPECT_LE(sizes[sizes.size() / 2], 1764 * 2);
}

TEST(PulseAudioLayerNoServer, FailsCleanlyWithoutAServer)
{
    // The PulseAudio library takes its server address from this variable. It is unset at the end,
    // so that later clients are not sent to the missing socket.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    PulseAudioClient client;
    EXPECT_FALSE(client.connect(1000));
    EXPECT_TRUE(client.sinks().empty());
    EXPECT_FALSE(client.setDefaultSink("speakers"));
    PulseMonitorRecorder recorder;
    EXPECT_FALSE(recorder.open("speakers", 10, 1000));
    QByteArray out;
    EXPECT_EQ(recorder.readAvailable(out), -1);
    qunsetenv("PULSE_SERVER");
}

// Two tests' private servers at once, as in a parallel run on one X server
// with no session bus address set (a desktop with dbus-x11): neither may
// reach a bus the other one shares.
TEST(PulseAudioPrivateServers, TwoRunSideBySideOnOneDisplay)
{
    XvfbServer screen;
    ASSERT_TRUE(screen.start(320, 240));
    // qgetenv gives a null array for a variable that was not set, which differs from one set to
    // nothing: the first is unset again, the second put back.
    const auto restore = [](const char *name, const QByteArray &value) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    };
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DISPLAY", screen.display().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    PulseDaemon first;
    PulseDaemon second;
    // The results are kept and checked only after the environment is restored. The variables must
    // be in place by now, as child processes inherit them when they start.
    const bool firstStarted = first.start({{"one", "One"}});
    const bool secondStarted = second.start({{"two", "Two"}});
    restore("DISPLAY", display);
    restore("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_TRUE(firstStarted);
    EXPECT_TRUE(secondStarted);
}

} // namespace
