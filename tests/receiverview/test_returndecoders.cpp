// The screen and camera decoder threads on libx264 clips: the five pictures
// dropped after parameter sets, the queue discarded on a reset, the camera
// picture fitted into 1280 x 720 and the 15 s no-picture check.

#include "receiverview/camerah264thread.h"
#include "receiverview/decoderthread.h"
#include "receiverview/yuv420picture.h"
#include "tests/receiverview/h264fixture.h"
#include "tests/receiverview/returnvideotesthelpers.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
const H264Clip &screenClip()
{
    static const H264Clip clip = makeH264Clip(320, 240, 10, ClipPattern::Levels);
    return clip;
}

// The render path of a test: records the index and size of every picture it
// is handed; while held, the decoder thread waits inside it.
class CountingRenderPath
{
public:
    explicit CountingRenderPath(decoderThread &decoder)
    {
        QObject::connect(
            &decoder, &decoderThread::RenderFrame, &decoder,
            [this](const VideoFrame &frame) { take(frame); }, Qt::DirectConnection);
    }
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        m_gate.release();
    }
    bool waitEntered() { return m_entered.tryAcquire(1, 10000); }
    std::vector<int> indexes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_indexes;
    }
    int count() const { return int(indexes().size()); }
    double worstPsnr() const
    {
        QMutexLocker lock(&m_mutex);
        return m_worstPsnr;
    }

private:
    void take(const VideoFrame &frame)
    {
        std::vector<uint8_t> luma;
        for (int y = 0; y < frame.height(); ++y) {
            const uint8_t *row = frame.constBits(0) + y * frame.bytesPerLine(0);
            luma.insert(luma.end(), row, row + frame.width());
        }
        const int index =
            clipIndexOf(frame.constBits(0), frame.bytesPerLine(0), frame.width(), frame.height());
        {
            QMutexLocker lock(&m_mutex);
            EXPECT_EQ(frame.size(), QSize(320, 240));
            m_indexes.push_back(index);
            m_worstPsnr = std::min(m_worstPsnr,
                                   lumaPsnr(luma, clipLuma(ClipPattern::Levels, 320, 240, index)));
        }
        if (m_held) {
            m_entered.release();
            m_gate.acquire();
        }
    }

    mutable QMutex m_mutex;
    std::vector<int> m_indexes;
    double m_worstPsnr = 99.0;
    std::atomic<bool> m_held{false};
    QSemaphore m_entered;
    QSemaphore m_gate;
};

void putClip(decoderThread &decoder, const H264Clip &clip, int from = 0, int to = -1)
{
    const int end = to < 0 ? int(clip.frames.size()) : to;
    for (int i = from; i < end; ++i) {
        const QByteArray &bytes = clip.frames[size_t(i)];
        decoder.putPacket(bytes.constData(), bytes.size(), 257);
    }
}

void putSets(decoderThread &decoder, const H264Clip &clip)
{
    decoder.putPacket(clip.parameterSets.constData(), clip.parameterSets.size(), 256);
}

const std::vector<int> kLastFive = {6, 7, 8, 9, 10};
} // namespace

TEST(ScreenDecoder, TenFramesAfterParameterSetsGiveTheLastFive)
{
    const H264Clip &clip = screenClip();
    ASSERT_EQ(clip.frames.size(), 10u);
    decoderThread decoder;
    CountingRenderPath path(decoder);
    decoder.start();
    putSets(decoder, clip);
    putClip(decoder, clip);
    ASSERT_TRUE(waitUntil([&] { return path.count() >= 5; }));
    EXPECT_EQ(path.indexes(), kLastFive);
    EXPECT_GT(path.worstPsnr(), 35.0);
}

TEST(ScreenDecoder, EveryParameterSetPacketRestartsTheDrop)
{
    const H264Clip &clip = screenClip();
    decoderThread decoder;
    CountingRenderPath path(decoder);
    decoder.start();
    putSets(decoder, clip);
    putClip(decoder, clip);
    ASSERT_TRUE(waitUntil([&] { return path.count() >= 5; }));
    // The same sets twice in a row: two reopens, the drop of five from the
    // second one.
    putSets(decoder, clip);
    putSets(decoder, clip);
    putClip(decoder, clip);
    ASSERT_TRUE(waitUntil([&] { return path.count() >= 10; }));
    std::vector<int> expected = kLastFive;
    expected.insert(expected.end(), kLastFive.begin(), kLastFive.end());
    EXPECT_EQ(path.indexes(), expected);
}

TEST(ScreenDecoder, ParameterSetsDiscardThePacketsStillWaiting)
{
    const H264Clip &clip = screenClip();
    decoderThread decoder;
    CountingRenderPath path(decoder);
    path.hold();
    decoder.start();
    putSets(decoder, clip);
    putClip(decoder, clip, 0, 6);
    // Frame 6 is being handed on; frames 7 to 10 wait in the queue.
    ASSERT_TRUE(path.waitEntered());
    putClip(decoder, clip, 6, 10);
    putSets(decoder, clip);
    path.release();
    putClip(decoder, clip);
    ASSERT_TRUE(waitUntil([&] { return path.count() >= 6; }));
    std::vector<int> expected = {6};
    expected.insert(expected.end(), kLastFive.begin(), kLastFive.end());
    EXPECT_EQ(path.indexes(), expected);
}

TEST(ScreenDecoder, StreamOpeningWithFramesTakesItsSetsInBandAndStillDropsFive)
{
    const H264Clip inBand = makeH264Clip(320, 240, 10, ClipPattern::Levels, true);
    ASSERT_TRUE(inBand.parameterSets.isEmpty());
    decoderThread decoder;
    CountingRenderPath path(decoder);
    decoder.start();
    putClip(decoder, inBand);
    ASSERT_TRUE(waitUntil([&] { return path.count() >= 5; }));
    EXPECT_EQ(path.indexes(), kLastFive);
}

TEST(ScreenDecoder, DestructorEndsAThreadWaitingForPackets)
{
    auto decoder = std::make_unique<decoderThread>();
    decoder->start();
    decoder->putPacket("\0\0\0\1", 4, 257);
    ASSERT_TRUE(waitUntil([&] { return decoder->isRunning(); }));
    decoder.reset();
}

TEST(Yuv420Picture, BlackAndCentredPlanes)
{
    std::vector<uint8_t> picture(1280 * 720 * 3 / 2, 7);
    fillBlackYuv420p(picture.data(), 1280, 720);
    EXPECT_EQ(picture[0], 0);
    EXPECT_EQ(picture[1280 * 720 - 1], 0);
    EXPECT_EQ(picture[1280 * 720], 128);
    EXPECT_EQ(picture.back(), 128);

    // A 405 x 720 picture of luma 1, Cb 2, Cr 3.
    const int w = 405;
    const int h = 720;
    std::vector<uint8_t> source(size_t(w * h + 2 * (h / 2) * (w / 2)));
    std::fill_n(source.begin(), w * h, 1);
    std::fill_n(source.begin() + w * h, (h / 2) * (w / 2), 2);
    std::fill(source.begin() + w * h + (h / 2) * (w / 2), source.end(), 3);
    centreYuv420p(source.data(), w, h, picture.data(), 1280, 720);
    for (int row : {0, 719}) {
        const uint8_t *luma = picture.data() + row * 1280;
        EXPECT_EQ(luma[436], 0);
        EXPECT_EQ(luma[437], 1);
        EXPECT_EQ(luma[437 + 404], 1);
        EXPECT_EQ(luma[437 + 405], 0);
    }
    for (int plane : {0, 1}) {
        const uint8_t *chroma = picture.data() + 1280 * 720 + plane * 360 * 640 + 359 * 640;
        EXPECT_EQ(chroma[218], 128);
        EXPECT_EQ(chroma[219], 2 + plane);
        EXPECT_EQ(chroma[219 + 201], 2 + plane);
        EXPECT_EQ(chroma[219 + 202], 128);
    }
}

namespace
{
// The virtual camera of a test: keeps a copy of every picture pushed.
class RecordingCamera
{
public:
    CameraPictureSink sink()
    {
        return [this](const void *picture, int stride, int width, int height, int format) {
            QMutexLocker lock(&m_mutex);
            EXPECT_EQ(stride, 3840);
            EXPECT_EQ(width, 1280);
            EXPECT_EQ(height, 720);
            EXPECT_EQ(format, 1);
            const auto *bytes = static_cast<const uint8_t *>(picture);
            m_pictures.emplace_back(bytes, bytes + CameraH264Thread::kPictureBytes);
            return m_result.load();
        };
    }
    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_pictures.size());
    }
    std::vector<uint8_t> last() const
    {
        QMutexLocker lock(&m_mutex);
        return m_pictures.empty() ? std::vector<uint8_t>() : m_pictures.back();
    }
    void refuse() { m_result = -3; }

private:
    mutable QMutex m_mutex;
    std::vector<std::vector<uint8_t>> m_pictures;
    std::atomic<int> m_result{0};
};

void putCamera(CameraH264Thread &camera, const H264Clip &clip)
{
    camera.putPacket(clip.parameterSets.constData(), clip.parameterSets.size(), 512);
    for (const QByteArray &frame : clip.frames) {
        camera.putPacket(frame.constData(), frame.size(), 513);
    }
}

int lumaAt(const std::vector<uint8_t> &picture, int x, int y)
{
    return picture[size_t(y) * 1280 + size_t(x)];
}
int cbAt(const std::vector<uint8_t> &picture, int x, int y)
{
    return picture[1280 * 720 + size_t(y) * 640 + size_t(x)];
}
} // namespace

TEST(CameraDecoder, PortraitPictureIsCentredBetweenBlackBars)
{
    const H264Clip clip = makeH264Clip(720, 1280, 2, ClipPattern::Flat);
    RecordingCamera recorder;
    CameraH264Thread camera;
    camera.setPictureSink(recorder.sink());
    camera.start();
    putCamera(camera, clip);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 2; }));
    const auto picture = recorder.last();
    for (int y : {0, 360, 719}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(lumaAt(picture, 436, y), 0);
        EXPECT_NEAR(lumaAt(picture, 437, y), 180, 6);
        EXPECT_NEAR(lumaAt(picture, 437 + 404, y), 180, 6);
        EXPECT_EQ(lumaAt(picture, 437 + 405, y), 0);
        EXPECT_EQ(lumaAt(picture, 1279, y), 0);
    }
    for (int y : {0, 359}) {
        EXPECT_EQ(cbAt(picture, 218, y), 128);
        EXPECT_NEAR(cbAt(picture, 219, y), 60, 6);
        EXPECT_NEAR(cbAt(picture, 219 + 201, y), 60, 6);
        EXPECT_EQ(cbAt(picture, 219 + 202, y), 128);
    }
}

TEST(CameraDecoder, LandscapePictureIsStretchedToTheWholeFrame)
{
    const H264Clip clip = makeH264Clip(640, 480, 2, ClipPattern::Step);
    RecordingCamera recorder;
    CameraH264Thread camera;
    camera.setPictureSink(recorder.sink());
    camera.start();
    putCamera(camera, clip);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 2; }));
    const auto picture = recorder.last();
    for (int y : {0, 360, 719}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(lumaAt(picture, 0, y), 235, 6);
        EXPECT_NEAR(lumaAt(picture, 630, y), 235, 6);
        EXPECT_NEAR(lumaAt(picture, 650, y), 16, 6);
        EXPECT_NEAR(lumaAt(picture, 1279, y), 16, 6);
    }
}

TEST(CameraDecoder, PictureTooNarrowToFitPushesNothingAndDecodingGoesOn)
{
    const H264Clip narrow = makeH264Clip(2, 1600, 2, ClipPattern::Flat);
    const H264Clip normal = makeH264Clip(640, 480, 1, ClipPattern::Step, true);
    ASSERT_FALSE(narrow.frames.empty());
    RecordingCamera recorder;
    CameraH264Thread camera;
    camera.setPictureSink(recorder.sink());
    camera.start();
    putCamera(camera, narrow);
    camera.putPacket(normal.frames[0].constData(), normal.frames[0].size(), 513);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    EXPECT_EQ(recorder.count(), 1);
    EXPECT_NEAR(lumaAt(recorder.last(), 0, 0), 235, 6);
}

TEST(CameraDecoder, RefusedPushIsLoggedAndDecodingGoesOn)
{
    auto log = CapturedLog::install();
    const H264Clip clip = makeH264Clip(640, 480, 3, ClipPattern::Step);
    RecordingCamera recorder;
    recorder.refuse();
    CameraH264Thread camera;
    camera.setPictureSink(recorder.sink());
    camera.start();
    putCamera(camera, clip);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 3; }));
    EXPECT_TRUE(waitUntil([&] { return log->count("Camera input data error!!!") >= 3; }));
}

class CameraNoPicture : public ::testing::Test
{
protected:
    void startCamera()
    {
        camera = std::make_unique<CameraH264Thread>();
        camera->setPictureSink(recorder.sink());
        camera->start();
    }
    void putGarbage()
    {
        const QByteArray garbage(500, '\x33');
        camera->putPacket(garbage.constData(), garbage.size(), 513);
    }
    // Packets are decoded in order: once a marker picture is pushed, every
    // packet before it has been through the check.
    void putMarkerAndWait(int pushes)
    {
        const QByteArray &frame = marker.frames[size_t(markerIndex++ % marker.frames.size())];
        camera->putPacket(frame.constData(), frame.size(), 513);
        ASSERT_TRUE(waitUntil([&] { return recorder.count() >= pushes; }));
    }

    ManualTickClock clock;
    RecordingCamera recorder;
    const H264Clip marker = makeH264Clip(640, 480, 4, ClipPattern::Step, true);
    int markerIndex = 0;
    std::unique_ptr<CameraH264Thread> camera;
};

TEST_F(CameraNoPicture, UndecodablePacketsFor15SecondsShowNoCameraAndRequestAgain)
{
    startCamera();
    QSignalSpy requests(camera.get(), &CameraH264Thread::signal_request_dizu);
    camera->restartTimer();
    putGarbage();
    clock.advance(14999);
    putGarbage();
    // The marker decodes and would disarm the check: so only garbage here,
    // and the pushes are counted instead.
    clock.advance(1);
    putGarbage();
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return requests.count() >= 1; }));
    // The image is the dark no-camera picture, not black.
    const auto picture = recorder.last();
    EXPECT_GT(lumaAt(picture, 10, 10), 16);
    EXPECT_LT(lumaAt(picture, 10, 10), 80);
    EXPECT_NE(cbAt(picture, 10, 10), 0);

    // 15 s later, again.
    clock.advance(10000);
    putGarbage();
    EXPECT_EQ(recorder.count(), 1);
    clock.advance(5000);
    putGarbage();
    ASSERT_TRUE(waitUntil([&] { return requests.count() >= 2; }));
    EXPECT_EQ(recorder.count(), 2);
}

TEST_F(CameraNoPicture, ADecodedPictureDisarmsTheCheck)
{
    startCamera();
    QSignalSpy requests(camera.get(), &CameraH264Thread::signal_request_dizu);
    camera->restartTimer();
    putMarkerAndWait(1);
    clock.advance(15000);
    putGarbage();
    clock.advance(15000);
    putGarbage();
    putMarkerAndWait(2);
    EXPECT_EQ(requests.count(), 0);
    // Armed again, it fires again.
    camera->restartTimer();
    clock.advance(15000);
    putGarbage();
    ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
}

TEST_F(CameraNoPicture, MissingImageLeavesThePreviousPictureAndIsLogged)
{
    auto log = CapturedLog::install();
    camera = std::make_unique<CameraH264Thread>();
    camera->setPictureSink(recorder.sink());
    camera->setNoCameraImagePath(QStringLiteral(":res/res/missing.png"));
    camera->start();
    QSignalSpy requests(camera.get(), &CameraH264Thread::signal_request_dizu);
    putMarkerAndWait(1);
    const auto previous = recorder.last();
    camera->restartTimer();
    clock.advance(15000);
    putGarbage();
    ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
    EXPECT_EQ(recorder.count(), 2);
    EXPECT_TRUE(recorder.last() == previous);
    EXPECT_EQ(log->count("load camera image error"), 1);
}
