#include "session/extendstream.h"

#include "capture/iscreengrabber.h"
#include "core/settingsfiles.h"
#include "platform/displaytopology.h"
#include "session/mirrorpacket.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Installs itself as the process-wide topology for its own lifetime. Tests declare it before the
// stream, so it is destroyed after it and the stream does not outlive the instance it may ask.
class VirtualMonitorTopology : public DisplayTopology
{
public:
    explicit VirtualMonitorTopology(QRect virtualMonitor) : m_virtual(virtualMonitor)
    {
        DisplayTopology::setInstance(this);
    }
    ~VirtualMonitorTopology() override { DisplayTopology::setInstance(nullptr); }
    // The primary monitor always comes first; the virtual one follows only when its rectangle is
    // not empty. QRect(1920, 0, 320, 240) therefore gives two monitors side by side, and QRect()
    // gives the primary alone.
    bool query(QList<DisplayMonitor> *monitors) override
    {
        monitors->clear();
        DisplayMonitor primary;
        primary.geometry = QRect(0, 0, 1920, 1080);
        primary.primary = true;
        monitors->append(primary);
        if (!m_virtual.isEmpty()) {
            DisplayMonitor monitor;
            monitor.deviceString = QStringLiteral("Ovela Virtual Monitor Assistant V4");
            monitor.geometry = m_virtual;
            monitors->append(monitor);
        }
        return true;
    }
    bool setMonitorResolution(const QString &, int, int) override { return false; }
    bool extendDesktop() override { return true; }

private:
    QRect m_virtual;
};

// A moving gradient of the virtual monitor's size.
class PatternGrabber : public IScreenGrabber
{
public:
    PatternGrabber() : m_frame(size_t(kWidth * kHeight * 4)) {}
    uint8_t *grab() override
    {
        // The counter shifts the first byte of every pixel, so no picture equals the one before
        // it. The sum wraps at a byte: x = 255 with counter 1 gives 0.
        ++m_counter;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t *p = &m_frame[size_t((y * kWidth + x) * 4)];
                p[0] = uint8_t(x + m_counter);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
                p[3] = 0;
            }
        }
        // The pointer stays the grabber's own, and the next grab overwrites the same storage.
        return m_frame.data();
    }
    uint8_t *buffer() override { return m_frame.data(); }
    int bufferSize() override { return kWidth * kHeight * 4; }
    void setDrawCursor(bool) override {}

private:
    std::vector<uint8_t> m_frame;
    int m_counter = 0;
};

class Host : public IMirrorExtendHost
{
public:
    bool isPaused() const override { return m_paused; }
    bool drawsCursor() const override { return false; }
    int frameRate() const override { return 30; }
    std::atomic<bool> m_paused{false};
};

struct Sent {
    uint16_t type;
    QByteArray payload;
};

// Decodes what was sent as one H.264 stream; the number of pictures.
int decodeFrames(const std::vector<Sent> &sent, int *width, int *height)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    // No picture count can be -1, so a decoder that fails to open also fails the caller's
    // comparison.
    if (!context || avcodec_open2(context, codec, nullptr) < 0) {
        return -1;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int frames = 0;
    QByteArray pending;
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++frames;
            *width = frame->width;
            *height = frame->height;
        }
    };
    for (const Sent &s : sent) {
        // Parameter sets are held back and joined to the next frame: config, frame, frame becomes
        // two decoder packets, the first holding config and frame together.
        pending += s.payload;
        if (s.type == ExtendConfig) {
            continue; // goes in with the frame behind it
        }
        // av_new_packet also allocates the padding libavcodec requires behind the data, which a
        // plain pointer into pending would not promise.
        av_new_packet(packet, pending.size());
        memcpy(packet->data, pending.constData(), size_t(pending.size()));
        pending.clear();
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        // Pictures are taken out after each packet, since a decoder with unread output may refuse
        // more input.
        drain();
    }
    // A null packet ends the stream and makes the decoder release pictures it still holds back;
    // without it the count could come out short.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return frames;
}

class ExtendStreamTest : public ::testing::Test
{
protected:
    // The setting is on only while a test runs. gtest calls TearDown even after a failed ASSERT,
    // so it is switched off again in that case too.
    void SetUp() override { SettingsFiles::writeSetting("dual_screen_mirror_enable", 1); }
    void TearDown() override { SettingsFiles::writeSetting("dual_screen_mirror_enable", 0); }

    IMirrorExtendStream::PacketSender recorder()
    {
        return [this](const uint8_t *payload, int length, uint16_t type) {
            // This QByteArray constructor copies the bytes, so the record stays valid whatever
            // becomes of the sender's buffer. Returning 0 reports success; the failing sender
            // further down returns -1.
            m_sent.push_back({type, QByteArray(reinterpret_cast<const char *>(payload), length)});
            return 0;
        };
    }

    Host m_host;
    std::vector<Sent> m_sent;
};

TEST_F(ExtendStreamTest, TheStreamOpensWithItsParameterSetsAndDecodes)
{
    VirtualMonitorTopology topology(QRect(1920, 0, kWidth, kHeight));
    ExtendStream stream(&m_host, [] { return std::make_unique<PatternGrabber>(); });
    stream.initExtendEncoder(30, 0, 1920, 1080);
    ASSERT_TRUE(stream.hasEncoder());
    // The width is the virtual monitor's 320, not the 1920 handed to initExtendEncoder.
    EXPECT_EQ(stream.encoderSourceWidth(), kWidth);
    stream.initExtendCapture();
    ASSERT_TRUE(stream.isThreadRunning());

    // Drain as the worker does, until a few frames went out; then ask for a
    // key frame: it comes without a second set of parameter sets.
    auto sendSome = [&](size_t frames) {
        // The count covers the whole record, not just this call: sendSome(8) after sendSome(4) is
        // content with four more frames.
        return waitUntil([&] {
            stream.drainExtendQueue(recorder());
            size_t count = 0;
            for (const Sent &s : m_sent) {
                count += s.type == ExtendFrame ? 1 : 0;
            }
            return count >= frames;
        });
    };
    ASSERT_TRUE(sendSome(4));
    stream.requestKeyFrame();
    ASSERT_TRUE(waitUntil([&] { return !stream.isKeyFrameRequested(); }));
    ASSERT_TRUE(sendSome(8));
    stream.closeExtendEncoder(true, recorder());
    EXPECT_FALSE(stream.hasEncoder());
    EXPECT_FALSE(stream.isThreadRunning());

    // One packet of parameter sets plus the eight frames waited for.
    ASSERT_GE(m_sent.size(), 9u);
    EXPECT_EQ(m_sent[0].type, uint16_t(ExtendConfig));
    EXPECT_EQ(m_sent[1].type, uint16_t(ExtendFrame));
    EXPECT_TRUE(m_sent[1].payload.startsWith(QByteArray("\x00\x00\x00\x01", 4)));
    EXPECT_TRUE(AnnexB::isKeyFrame(reinterpret_cast<const uint8_t *>(m_sent[1].payload.constData()),
                                   m_sent[1].payload.size()));
    // The opening key frame and the requested one make two; the encoder may add others. The loop
    // also proves that no second ExtendConfig follows the first packet.
    int keyFrames = 0;
    for (size_t i = 1; i < m_sent.size(); ++i) {
        EXPECT_EQ(m_sent[i].type, uint16_t(ExtendFrame)) << i;
        keyFrames +=
            AnnexB::isKeyFrame(reinterpret_cast<const uint8_t *>(m_sent[i].payload.constData()),
                               m_sent[i].payload.size());
    }
    EXPECT_GE(keyFrames, 2);

    int width = 0;
    int height = 0;
    // Every packet but the first must give one picture: nine packets, eight pictures.
    EXPECT_EQ(decodeFrames(m_sent, &width, &height), int(m_sent.size()) - 1);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

// Only the byte after the start code matters here: the low five bits of 0x65 give 5, an H.264 IDR
// slice, and those of 0x41 give 1, an ordinary slice. The filler behind it is not decodable.
ExtendPacketGroup groupOf(bool keyFrame)
{
    ExtendPacketGroup group;
    const char nal = keyFrame ? 0x65 : 0x41;
    group.packets.emplace_back(uint16_t(ExtendFrame),
                               QByteArray("\x00\x00\x00\x01", 4) + nal + QByteArray(8, '\x11'));
    return group;
}

TEST_F(ExtendStreamTest, TheNinthGroupFlushesTheQueueAndOnlyAKeyFrameRestartsIt)
{
    ExtendStream stream(&m_host, nullptr);
    for (int i = 0; i < ExtendStream::kMaxQueuedGroups; ++i) {
        ASSERT_TRUE(stream.enqueueExtendGroup(groupOf(false)));
    }
    EXPECT_EQ(stream.queuedGroups(), 8);
    EXPECT_FALSE(stream.isKeyFrameRequested());

    // The rows build on each other, each starting from the queue the previous one left, so their
    // order matters.
    struct Case {
        bool keyFrame;
        bool accepted;
        int queued;
    } cases[] = {
        {false, false, 0}, // the ninth: flushed and dropped
        {false, false, 0}, // still waiting for a key frame
        {true, true, 1},
        {false, true, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stream.enqueueExtendGroup(groupOf(c.keyFrame)), c.accepted);
        EXPECT_EQ(stream.queuedGroups(), c.queued);
    }
    // The flush raised the request, and queueing the key frame of the third row did not clear it.
    EXPECT_TRUE(stream.isKeyFrameRequested());

    // A key frame as the ninth group is queued at once after the flush.
    for (int i = 0; i < 6; ++i) {
        // Two groups are left from the table, so six more fill the queue to eight.
        stream.enqueueExtendGroup(groupOf(false));
    }
    EXPECT_TRUE(stream.enqueueExtendGroup(groupOf(true)));
    EXPECT_EQ(stream.queuedGroups(), 1);
}

TEST_F(ExtendStreamTest, AFlushThatDropsTheParameterSetsSendsThemAgainFirst)
{
    ExtendStream stream(&m_host, nullptr);
    ExtendPacketGroup first = groupOf(true);
    // The sets go in front of the key frame. The explicit length 5 is needed because the literal
    // begins with zero bytes.
    first.packets.insert(first.packets.begin(),
                         {uint16_t(ExtendConfig), QByteArray("\x00\x00\x00\x01\x67", 5)});
    ASSERT_TRUE(stream.enqueueExtendGroup(std::move(first)));
    // Counts from 1 because the first group already takes one of the eight places.
    for (int i = 1; i < ExtendStream::kMaxQueuedGroups; ++i) {
        ASSERT_TRUE(stream.enqueueExtendGroup(groupOf(false)));
    }
    // The ninth flushes the group that held the parameter sets, unsent.
    EXPECT_FALSE(stream.enqueueExtendGroup(groupOf(false)));
    // A key frame alone would start a stream the receiver cannot decode.
    EXPECT_FALSE(stream.enqueueExtendGroup(groupOf(true)));
    ExtendPacketGroup again = groupOf(true);
    again.packets.insert(again.packets.begin(),
                         {uint16_t(ExtendConfig), QByteArray("\x00\x00\x00\x01\x67", 5)});
    EXPECT_TRUE(stream.enqueueExtendGroup(std::move(again)));
    EXPECT_EQ(stream.queuedGroups(), 1);
}

TEST_F(ExtendStreamTest, AFailedSendDropsTheRestAndReportsIt)
{
    ExtendStream stream(&m_host, nullptr);
    for (int i = 0; i < 3; ++i) {
        stream.enqueueExtendGroup(groupOf(i == 0));
    }
    int calls = 0;
    // Each group holds one packet, so the second call is the second group. After its -1 the third
    // is not offered, yet the queue ends empty.
    EXPECT_FALSE(stream.drainExtendQueue([&](const uint8_t *, int, uint16_t) {
        ++calls;
        return calls == 2 ? -1 : 0;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stream.queuedGroups(), 0);
    // A closed connection empties the queue without sending.
    stream.enqueueExtendGroup(groupOf(true));
    stream.closeExtendEncoder(false, recorder());
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(stream.queuedGroups(), 0);
}

TEST_F(ExtendStreamTest, WithoutAVirtualMonitorThereIsNoEncoderAndNoThread)
{
    // Braces are needed: with parentheses this line would declare a function.
    VirtualMonitorTopology topology{QRect()};
    ExtendStream stream(&m_host, [] { return std::unique_ptr<IScreenGrabber>(); });
    stream.initExtendEncoder(30, 0, 1920, 1080);
    EXPECT_FALSE(stream.hasEncoder());
    stream.initExtendCapture();
    EXPECT_FALSE(stream.isThreadRunning());
    // An empty queue counts as success, not as a failed send.
    EXPECT_TRUE(stream.drainExtendQueue(recorder()));
    EXPECT_TRUE(m_sent.empty());
}

} // namespace
