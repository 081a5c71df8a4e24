// The return-stream hub: packets routed by kind, the sound resampled and
// sent in datagrams to a loopback listener, the packet-log switch, the
// camera watchdog, the cross-network client and the teardown report.

#include "core/settingsfiles.h"
#include "receiverview/ovelamirrorserver.h"
#include "receiverview/videopreviewimpl.h"
#include "receiverview/videopreviewserver.h"
#include "tests/receiverview/h264fixture.h"
#include "tests/receiverview/returnhubtesthelpers.h"
#include "tests/receiverview/returnvideotesthelpers.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Reports of a render path, collected on the GUI thread.
struct ReportRecorder {
    explicit ReportRecorder(VideoPreviewImpl *path)
    {
        QObject::connect(path, &VideoPreviewImpl::frameInfoChanged, &context,
                         [this](int w, int h, bool) { sizes.append(QSize(w, h)); });
        QObject::connect(path, &VideoPreviewImpl::VideoLoadingStatus, &context,
                         [this](int status) { statuses.append(status); });
    }
    QObject context;
    QList<QSize> sizes;
    QList<int> statuses;
};

void feed(VideoPreviewServer *hub, const H264Clip &clip, int setsKind, int frameKind)
{
    if (!clip.parameterSets.isEmpty()) {
        hub->onVideoData("127.0.0.9", clip.parameterSets.constData(), clip.parameterSets.size(),
                         setsKind);
    }
    for (const QByteArray &frame : clip.frames) {
        hub->onVideoData("127.0.0.9", frame.constData(), frame.size(), frameKind);
    }
}

std::vector<int16_t> tone(int frequencyHz, int rateHz, int samples)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        out[size_t(i)] = int16_t(12000 * std::sin(2 * M_PI * frequencyHz * i / rateHz));
    }
    return out;
}

// Lets a camera path take the sound for the receiver "127.0.0.9".
class SoundFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub = testHub();
        path = std::make_unique<VideoPreviewImpl>(&parent);
        hub->registerView(path.get());
        path->setCameraPathOn(true);
        hub->setHost(QStringLiteral("127.0.0.9"));
    }
    VideoPreviewServer *hub = nullptr;
    QWidget parent;
    std::unique_ptr<VideoPreviewImpl> path;
};
} // namespace

TEST(ReturnHub, CameraPacketsNeverReachTheScreenPath)
{
    VideoPreviewServer *hub = testHub();
    QWidget parent;
    VideoPreviewImpl path(&parent);
    hub->registerView(&path);
    hub->registerView(&path);
    ReportRecorder reports(&path);
    feed(hub, makeH264Clip(640, 480, 8, ClipPattern::Step), 512, 513);
    feed(hub, makeH264Clip(720, 1280, 8, ClipPattern::Flat), 512, 513);
    feed(hub, makeH264Clip(320, 240, 10, ClipPattern::Levels), 256, 257);
    ASSERT_TRUE(waitUntil([&] { return !reports.sizes.isEmpty(); }));
    // Registered twice, handed each frame once: one size report.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.sizes, QList<QSize>{QSize(320, 240)});
}

TEST_F(SoundFixture, LongBlockLeavesInDatagramsOf1152BytesInOrder)
{
    QByteArray block(8192, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i) {
        block[i] = char(i % 251);
    }
    hub->sendAudio(block.constData(), block.size());
    QByteArray received;
    std::vector<int> sizes;
    for (int i = 0; i < 8; ++i) {
        const QByteArray datagram = SoundListener::instance().receive();
        ASSERT_FALSE(datagram.isEmpty()) << i;
        sizes.push_back(datagram.size());
        received += datagram;
    }
    EXPECT_EQ(sizes, (std::vector<int>{1152, 1152, 1152, 1152, 1152, 1152, 1152, 128}));
    EXPECT_EQ(received, block);
}

TEST_F(SoundFixture, MonoToneComesBackAsStereoAt44100HzAtItsPitch)
{
    const auto source = tone(1000, 22050, 22050);
    // Blocks of 1024 samples, and one long block of 8192 (resampled whole).
    int sentSamples = 0;
    for (int offset = 0; offset + 1024 <= 11264; offset += 1024) {
        hub->onAudioData("127.0.0.9", reinterpret_cast<const char *>(source.data() + offset), 2048,
                         4);
        sentSamples += 1024;
    }
    hub->onAudioData("127.0.0.9", reinterpret_cast<const char *>(source.data() + 11264), 16384, 4);
    sentSamples += 8192;
    QByteArray received;
    const int expectedBytes = sentSamples * 2 * 4;
    while (received.size() < expectedBytes - 4 * 64) {
        const QByteArray datagram = SoundListener::instance().receive(2000);
        ASSERT_FALSE(datagram.isEmpty()) << received.size() << " of " << expectedBytes;
        ASSERT_LE(datagram.size(), 1152);
        received += datagram;
    }
    const auto *frames = reinterpret_cast<const int16_t *>(received.constData());
    const int count = received.size() / 4;
    int crossings = 0;
    int16_t peak = 0;
    for (int i = 1000; i < count; ++i) {
        ASSERT_EQ(frames[2 * i], frames[2 * i + 1]) << "both sides carry the one channel";
        peak = std::max<int16_t>(peak, frames[2 * i]);
        if ((frames[2 * (i - 1)] < 0) != (frames[2 * i] < 0)) {
            ++crossings;
        }
    }
    const double seconds = double(count - 1000) / 44100.0;
    EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0, 15.0);
    // Full level on each side, not 3 dB down.
    EXPECT_NEAR(peak, 12000, 600);
}

TEST_F(SoundFixture, SoundThatIsNotWantedIsNotSent)
{
    const auto source = tone(500, 22050, 1024);
    const char *data = reinterpret_cast<const char *>(source.data());
    hub->onAudioData("127.0.0.10", data, 2048, 4);
    hub->onAudioData("127.0.0.9", data, 2048, 2);
    hub->onAudioData("127.0.0.9", data, 0, 4);
    path->setCameraPathOn(false);
    hub->onAudioData("127.0.0.9", data, 2048, 4);
    // Everything above is sent, if at all, before the marker.
    hub->sendAudio("marker", 6);
    EXPECT_EQ(SoundListener::instance().receive(), QByteArray("marker"));
}

TEST_F(SoundFixture, SimultaneousSendersGiveUnmixedBlocks)
{
    const QByteArray a(8192, 'a');
    const QByteArray b(8192, 'b');
    std::thread first([&] { hub->sendAudio(a.constData(), a.size()); });
    std::thread second([&] { hub->sendAudio(b.constData(), b.size()); });
    first.join();
    second.join();
    QByteArray order;
    for (int i = 0; i < 16; ++i) {
        const QByteArray datagram = SoundListener::instance().receive();
        ASSERT_FALSE(datagram.isEmpty());
        order += datagram.at(0);
    }
    EXPECT_TRUE(order == "aaaaaaaabbbbbbbb" || order == "bbbbbbbbaaaaaaaa") << order.constData();
}

TEST(ReturnHub, PacketLogFollowsDizuLogOutWithinAPoll)
{
    auto log = CapturedLog::install();
    ManualTickClock clock;
    VideoPreviewServer *hub = testHub();
    ASSERT_EQ(SettingsFiles::readSetting("DIZULogOut", 0).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return hub->isPacketLogOn(); }));
    const char packet[] = "\0\0\0\1\x09\x10";
    auto send = [&] { hub->onVideoData("127.0.0.9", packet, 6, 257); };
    clock.advance(2001);
    send();
    send();
    EXPECT_EQ(log->count("AVC Decode"), 1) << "one group of lines per 2000 ms";
    SettingsFiles::writeSetting("DIZULogOut", 0);
    ASSERT_TRUE(waitUntil([&] { return !hub->isPacketLogOn(); }));
    clock.advance(2001);
    send();
    EXPECT_EQ(log->count("AVC Decode"), 1);
    SettingsFiles::writeSetting("DIZULogOut", 1);
    ASSERT_TRUE(waitUntil([&] { return hub->isPacketLogOn(); }));
    clock.advance(2001);
    send();
    EXPECT_EQ(log->count("AVC Decode"), 2);
}

TEST(ReturnHub, WatchdogAsksForTheCameraAtEveryTickWhileStalled)
{
    ManualTickClock clock;
    VideoPreviewServer *hub = testHub();
    QSignalSpy requests(hub, &VideoPreviewServer::signal_request_dizu);
    hub->setCameraReady(true);
    // Not stalled yet: ticks pass without a request.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests.count(), 0);
    clock.advance(10001);
    ASSERT_TRUE(waitUntil([&] { return requests.count() >= 3; }));
    // A camera packet restarts the camera clock.
    hub->onVideoData("127.0.0.9", "\0\0\0\1\x09\x10", 6, 513);
    const int before = requests.count();
    waitUntil([] { return false; }, 100);
    EXPECT_LE(requests.count(), before + 1);
    hub->setCameraReady(false);
    clock.advance(20000);
    const int stopped = requests.count();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests.count(), stopped);
}

TEST(ReturnHub, CrossNetworkPathsShareOneClientThatEitherStops)
{
    VideoPreviewServer *hub = testHub();
    OvelaMirrorServer *client = hub->streamClient();
    SettingsFiles::writeSetting("tvmirror_cross_network_mode", 1);
    SettingsFiles::writeSetting("complex_network_support", 1);
    // The hub and its client are the process's, and an earlier case may have
    // left the TV mirror or the camera on: both go off first, and the counts
    // start from there.
    hub->setTvMirrorReady(QStringLiteral("127.0.0.20"), false);
    hub->setCameraReady(false);
    ASSERT_FALSE(client->record().isRunning);
    const int starts = client->record().starts;
    const int stops = client->record().stops;
    hub->setTvMirrorReady(QStringLiteral("127.0.0.20"), true);
    EXPECT_EQ(client->record().starts - starts, 1);
    EXPECT_EQ(client->record().lastHost, QStringLiteral("127.0.0.20"));
    hub->setCameraReady(true);
    EXPECT_EQ(client->record().starts - starts, 2);
    hub->setCameraReady(false);
    EXPECT_EQ(client->record().stops - stops, 1);
    EXPECT_FALSE(client->record().isRunning) << "stopped although the TV mirror is still on";
    hub->setTvMirrorReady(QStringLiteral("127.0.0.20"), false);
    EXPECT_EQ(client->record().stops - stops, 2);

    // On the same network the receiver connects by itself.
    SettingsFiles::writeSetting("tvmirror_cross_network_mode", 0);
    SettingsFiles::writeSetting("complex_network_support", 0);
    hub->setTvMirrorReady(QStringLiteral("127.0.0.20"), true);
    hub->setCameraReady(true);
    hub->setCameraReady(false);
    EXPECT_EQ(client->record().starts - starts, 2);
    EXPECT_EQ(client->record().stops - stops, 2);
}

TEST(ReturnHub, TeardownReportsFourOnEveryViewAndSkipsDeletedOnes)
{
    VideoPreviewServer *hub = testHub();
    QWidget parent;
    VideoPreviewImpl first(&parent);
    VideoPreviewImpl second(&parent);
    auto gone = std::make_unique<VideoPreviewImpl>(&parent);
    for (VideoPreviewImpl *path : {&first, &second, gone.get()}) {
        hub->registerView(path);
    }
    gone.reset();
    ReportRecorder firstReports(&first);
    ReportRecorder secondReports(&second);
    std::thread server([&] { VideoPreviewServer::onStreamTeardown(hub, "127.0.0.30"); });
    server.join();
    ASSERT_TRUE(waitUntil(
        [&] { return !firstReports.statuses.isEmpty() && !secondReports.statuses.isEmpty(); }));
    EXPECT_EQ(firstReports.statuses, QList<int>{4});
    EXPECT_EQ(secondReports.statuses, QList<int>{4});
}
