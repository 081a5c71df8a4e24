// The decoding layer: the bounded queue's waits, the H.264 decoder on real
// libx264 clips, frame conversion and the widget that keeps the newest frame.

#include "receiverview/blockingqueue.h"
#include "receiverview/h264decoder.h"
#include "receiverview/videoframe.h"
#include "receiverview/videooutput.h"
#include "tests/receiverview/h264fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QThread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
// Copies the luma plane row by row into width times height bytes. Rows lie bytesPerLine apart,
// which may exceed the width, so copying the plane as one block could mix padding into the
// comparison.
std::vector<uint8_t> packedLuma(const VideoFrame &frame)
{
    std::vector<uint8_t> luma;
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t *row = frame.constBits(0) + y * frame.bytesPerLine(0);
        luma.insert(luma.end(), row, row + frame.width());
    }
    return luma;
}

// Polls until the condition holds or the time-out passes, running this thread's Qt events between
// checks; without them a condition that depends on queued events, such as a repaint, might never
// come true. The condition is tested before the clock, so it is evaluated at least once.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
} // namespace

TEST(BlockingQueue, FullPutWaitsForTakeAndClearWakesIt)
{
    BlockingQueue<int> queue(2);
    ASSERT_TRUE(queue.put(1));
    ASSERT_TRUE(queue.put(2));
    // Marks stages, not items: 1 once 3 is in, 2 once 4 and 5 are both in. Atomic because this
    // thread reads it while the putter runs.
    std::atomic<int> putDone{0};
    std::thread putter([&] {
        queue.put(3);
        putDone = 1;
        queue.put(4);
        queue.put(5);
        putDone = 2;
    });
    int item = 0;
    // The third put may only finish once a place is free.
    ASSERT_TRUE(queue.take(item));
    EXPECT_EQ(item, 1);
    // Taking 1 leaves {2}, then the waiting put makes it {2, 3}. Size alone is not enough: it can
    // reach 2 just before the putter stores 1, and the next check would read 0.
    ASSERT_TRUE(waitFor([&] { return putDone >= 1 && queue.size() == 2; }));
    EXPECT_EQ(putDone.load(), 1);
    // The putter now waits with 4; clear() makes room for it and for 5.
    queue.clear();
    ASSERT_TRUE(waitFor([&] { return putDone == 2; }));
    putter.join();
    // clear() dropped 2 and 3, so the queue holds 4 and 5 in that order.
    EXPECT_EQ(queue.size(), 2);
    ASSERT_TRUE(queue.take(item));
    EXPECT_EQ(item, 4);
}

TEST(BlockingQueue, StopEndsWaitingTakeAndPut)
{
    BlockingQueue<int> queue(1);
    std::atomic<bool> takeReturned{false};
    bool takeResult = true;
    std::thread taker([&] {
        int item = 0;
        takeResult = queue.take(item);
        takeReturned = true;
    });
    // The taker may be waiting already or may not have reached take() yet; on the empty queue both
    // orders must give false. takeResult is a plain bool, so it is read only after the join.
    queue.stop();
    taker.join();
    EXPECT_TRUE(takeReturned);
    EXPECT_FALSE(takeResult);
    EXPECT_FALSE(queue.put(1));
}

class H264DecoderTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the tests share both clips and must only
    // read them.
    static void SetUpTestSuite()
    {
        s_clip = new H264Clip(makeH264Clip(320, 240, 10, ClipPattern::Levels));
        s_inBand = new H264Clip(makeH264Clip(320, 240, 10, ClipPattern::Levels, true));
    }
    static H264Clip *s_clip;
    static H264Clip *s_inBand;
};
H264Clip *H264DecoderTest::s_clip = nullptr;
H264Clip *H264DecoderTest::s_inBand = nullptr;

TEST_F(H264DecoderTest, DecodesEveryFrameAbovePsnrFloor)
{
    ASSERT_FALSE(s_clip->parameterSets.isEmpty());
    ASSERT_EQ(s_clip->frames.size(), 10u);
    for (const auto &clip : {s_clip, s_inBand}) {
        H264Decoder decoder;
        ASSERT_TRUE(decoder.open(clip->parameterSets.constData(), clip->parameterSets.size()));
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const QByteArray &bytes = clip->frames[size_t(i)];
            auto packet = H264Decoder::makePacket(bytes.constData(), bytes.size());
            // Each packet must yield its picture at once: a decoder that held frames back would
            // fail here on packet 0. The clip's pictures count from 1, so packet 0 has to show
            // index 1 and packet 9 index 10.
            ASSERT_TRUE(decoder.decode(packet.get()));
            const VideoFrame frame = decoder.frame();
            ASSERT_EQ(frame.size(), QSize(320, 240));
            EXPECT_EQ(frame.pixelFormat(), AV_PIX_FMT_YUV420P);
            EXPECT_GT(lumaPsnr(packedLuma(frame), clipLuma(ClipPattern::Levels, 320, 240, i + 1)),
                      35.0);
            EXPECT_EQ(clipIndexOf(frame.constBits(0), frame.bytesPerLine(0), 320, 240), i + 1);
        }
    }
}

// One decoder goes through all the stages, so the order matters: the last packet proves that the
// failed ones before it left the decoder usable.
TEST_F(H264DecoderTest, NothingComesOfClosedDecoderEmptyOrBrokenPackets)
{
    H264Decoder decoder;
    const QByteArray &first = s_clip->frames.front();
    auto packet = H264Decoder::makePacket(first.constData(), first.size());
    EXPECT_FALSE(decoder.decode(packet.get())) << "not open";
    EXPECT_FALSE(decoder.frame().isValid());

    // Opened without parameter sets, frames of a stream whose sets never
    // come yield nothing; an empty packet neither, and it does not end the
    // stream: the sets in band still open it.
    ASSERT_TRUE(decoder.open(nullptr, 0));
    EXPECT_FALSE(decoder.decode(packet.get()));
    auto empty = H264Decoder::makePacket(nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(decoder.decode(empty.get()));
    const QByteArray garbage(4000, '\x5a');
    auto broken = H264Decoder::makePacket(garbage.constData(), garbage.size());
    EXPECT_FALSE(decoder.decode(broken.get()));
    const QByteArray &inBand = s_inBand->frames.front();
    auto good = H264Decoder::makePacket(inBand.constData(), inBand.size());
    EXPECT_TRUE(decoder.decode(good.get()));
    EXPECT_EQ(decoder.frame().size(), QSize(320, 240));
    // A negative size gives no packet, unlike size 0 above, which gives a valid empty one.
    EXPECT_FALSE(H264Decoder::makePacket(nullptr, -1));
}

TEST_F(H264DecoderTest, FrameConvertsToBgraAtAnySizeAndRefusesEmptySizes)
{
    H264Decoder decoder;
    ASSERT_TRUE(decoder.open(s_clip->parameterSets.constData(), s_clip->parameterSets.size()));
    const QByteArray &first = s_clip->frames.front();
    auto packet = H264Decoder::makePacket(first.constData(), first.size());
    ASSERT_TRUE(decoder.decode(packet.get()));
    const VideoFrame source = decoder.frame();
    // The sizes cover enlarging, the smallest picture and odd dimensions, which do not divide
    // evenly into 4:2:0 chroma; a zero in either dimension must give an invalid frame.
    const struct {
        QSize size;
        bool valid;
    } cases[] = {{{640, 480}, true},
                 {{1, 1}, true},
                 {{1921, 1081}, true},
                 {{0, 480}, false},
                 {{640, 0}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        const VideoFrame converted = source.to(AV_PIX_FMT_BGRA, c.size);
        EXPECT_EQ(converted.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(converted.size(), c.size);
            const QImage image = converted.toImage();
            ASSERT_FALSE(image.isNull());
            // Below the band the picture is grey at frame 1's level.
            const QRgb pixel = image.pixel(0, image.height() - 1);
            // Red, green and blue are equal in a grey, so one channel is enough; 28 to 52 passes,
            // which leaves room for coding and scaling loss.
            EXPECT_NEAR(qGreen(pixel), 40, 12);
        }
    }
    EXPECT_FALSE(VideoFrame().to(AV_PIX_FMT_BGRA, QSize(8, 8)).isValid());
    EXPECT_TRUE(source.toImage().isNull()) << "only BGRA is drawn as it stands";
}

TEST(VideoOutput, KeepsTheNewestFrameFromAnyThreadAndPaintsItStretched)
{
    VideoOutput output;
    output.resize(200, 100);
    output.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&output));
    EXPECT_EQ(output.drawableSize(), QSize(200, 100));

    auto solid = [](QRgb colour) {
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    // Frames made by converting a BGRA-compatible picture.
    auto frameOf = [](const QImage &image) {
        AVFrame *raw = av_frame_alloc();
        // av_frame_get_buffer() sizes its allocation from format, width and height, so they are
        // set first.
        raw->format = AV_PIX_FMT_BGRA;
        raw->width = image.width();
        raw->height = image.height();
        av_frame_get_buffer(raw, 32);
        for (int y = 0; y < image.height(); ++y) {
            // RGB32 pixels lie in memory as B, G, R and a filler byte on little-endian machines,
            // so rows copy unchanged, 64 bytes for 16 pixels. Going row by row respects each
            // side's own stride.
            std::memcpy(raw->data[0] + y * raw->linesize[0], image.constScanLine(y),
                        size_t(image.width()) * 4);
        }
        VideoFrame frame = VideoFrame::fromAvFrame(raw);
        // The frame is used after this, so it must keep the pixels alive without raw.
        av_frame_free(&raw);
        return frame;
    };
    const VideoFrame red = frameOf(solid(qRgb(255, 0, 0)));
    const VideoFrame blue = frameOf(solid(qRgb(0, 0, 255)));
    std::thread worker([&] {
        // Even rounds send red and odd ones blue, so round 49 and the extra call both send blue.
        // The invalid frame sent after the join must be refused and must not replace it.
        for (int i = 0; i < 50; ++i) {
            output.receive(i % 2 ? blue : red);
        }
        output.receive(blue);
    });
    worker.join();
    EXPECT_FALSE(output.receive(VideoFrame()));
    // Blue in two opposite corners shows that the 16x8 picture fills the whole 200x100 widget.
    ASSERT_TRUE(waitFor([&] {
        const QImage shot = output.grab().toImage();
        return shot.pixel(199, 99) == qRgb(0, 0, 255) && shot.pixel(0, 0) == qRgb(0, 0, 255);
    }));
}
