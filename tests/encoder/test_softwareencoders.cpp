#include "encoder/ffencoder.h"
#include "encoder/x265encoder.h"

#include "streamdecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{

struct EncoderKind {
    std::string name;
    std::function<std::unique_ptr<IScreenEncoder>()> make;
    StreamDecoder::Codec codec;
};

struct SizeCase {
    int sourceWidth, sourceHeight, maxWidth, maxHeight;
    int expectWidth, expectHeight;
    int bitrate; // 0: the encoder's default
};

std::vector<EncoderKind> encoderKinds()
{
    return {
        {"FFEncoder", [] { return std::make_unique<FFEncoder>(); }, StreamDecoder::Codec::H264},
        {"X265Encoder", [] { return std::make_unique<X265Encoder>(); }, StreamDecoder::Codec::Hevc},
    };
}

const SizeCase kSizeCases[] = {
    {640, 360, 1920, 1080, 640, 360, 0},     // under the box: not scaled
    {1920, 1080, 1920, 1080, 1920, 1080, 0}, // the common case: the box itself
    {1366, 768, 1280, 720, 1280, 720, 0},    // scaled, the odd height rounded up
    {720, 1280, 640, 360, 360, 640, 0},      // portrait turns the box
    {1365, 767, 1920, 1080, 1366, 768, 0},   // odd source, even picture
    // Tiny: the default of 5.5 bits a pixel would leave 3 kbit/s.
    {49, 33, 1920, 1080, 50, 34, 200000}, // x265 needs one 32-pixel CTU
};

class SoftwareEncoderTest : public testing::TestWithParam<std::tuple<int, int>>
{
protected:
    EncoderKind kind() const { return encoderKinds()[size_t(std::get<0>(GetParam()))]; }
    SizeCase sizeCase() const { return kSizeCases[std::get<1>(GetParam())]; }
};

} // namespace

// Encodes a moving pattern and proves it with libavcodec's own decoder:
// the pictures have the scaled size, the first is a key frame, forced key
// frames come where asked (and nowhere else) and the picture resembles the
// source.
TEST_P(SoftwareEncoderTest, DecodesAtScaledSizeWithKeyFramesWhereAsked)
{
    const EncoderKind k = kind();
    const SizeCase c = sizeCase();
    SCOPED_TRACE(k.name + " " + std::to_string(c.sourceWidth) + "x" +
                 std::to_string(c.sourceHeight));
    std::unique_ptr<IScreenEncoder> encoder = k.make();
    ASSERT_EQ(encoder->init(c.sourceWidth, c.sourceHeight, 0, 30, c.bitrate, c.maxWidth,
                            c.maxHeight, k.codec == StreamDecoder::Codec::Hevc ? 1 : 0),
              0);
    EXPECT_EQ(encoder->sourceWidth(), c.sourceWidth);
    EXPECT_EQ(encoder->sourceHeight(), c.sourceHeight);
    EXPECT_EQ(encoder->encodedWidth(), c.expectWidth);
    EXPECT_EQ(encoder->encodedHeight(), c.expectHeight);

    StreamDecoder decoder(k.codec);
    ASSERT_TRUE(decoder.isOpen());
    std::vector<uint8_t> out(kEncoderOutputCapacity);
    std::vector<uint8_t> unit;
    constexpr int kFrames = 12;
    constexpr int kForcedFrame = 7;
    std::vector<std::vector<uint8_t>> sources;
    for (int i = 0; i < kFrames; ++i) {
        sources.push_back(makePatternFrame(c.sourceWidth, c.sourceHeight, i));
        const bool force = i == 0 || i == kForcedFrame;
        int length = 0;
        ASSERT_EQ(encoder->encode(sources.back().data(), out.data(), &length, force ? 1 : 0), 0);
        ASSERT_GT(length, 0) << "frame " << i;
        ASSERT_LE(length, kEncoderOutputCapacity);
        unit.clear();
        if (force) {
            // As the casting session does: the parameter sets ahead of every
            // forced key frame.
            int headerLength = 0;
            std::vector<uint8_t> header(4096);
            ASSERT_EQ(encoder->header(header.data(), &headerLength), 0);
            ASSERT_GT(headerLength, 0);
            unit.insert(unit.end(), header.begin(), header.begin() + headerLength);
        }
        unit.insert(unit.end(), out.begin(), out.begin() + length);
        EXPECT_TRUE(decoder.decode(unit.data(), int(unit.size()))) << "frame " << i;
    }
    decoder.flush();
    EXPECT_EQ(encoder->close(), 0);
    EXPECT_EQ(encoder->close(), 0); // idempotent

    const auto &pictures = decoder.pictures();
    ASSERT_EQ(pictures.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const auto &picture = pictures[size_t(i)];
        EXPECT_EQ(picture.width, c.expectWidth);
        EXPECT_EQ(picture.height, c.expectHeight);
        EXPECT_EQ(picture.isKeyFrame, i == 0 || i == kForcedFrame);
        const double psnr =
            lumaPsnr(picture.luma, referenceLuma(sources[size_t(i)], c.sourceWidth, c.sourceHeight,
                                                 c.expectWidth, c.expectHeight));
        EXPECT_GT(psnr, 24.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, SoftwareEncoderTest,
    testing::Combine(testing::Range(0, int(encoderKinds().size())),
                     testing::Range(0, int(sizeof(kSizeCases) / sizeof(kSizeCases[0])))),
    [](const testing::TestParamInfo<std::tuple<int, int>> &info) {
        const SizeCase &c = kSizeCases[std::get<1>(info.param)];
        return encoderKinds()[size_t(std::get<0>(info.param))].name + "_" +
               std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + "_in_" +
               std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight);
    });

TEST(SoftwareEncoders, HeaderWithNullPointersChangesNothing)
{
    for (const EncoderKind &k : encoderKinds()) {
        SCOPED_TRACE(k.name);
        auto encoder = k.make();
        ASSERT_EQ(encoder->init(320, 240, 0, 20, 0, 1920, 1080, 0), 0);
        std::vector<uint8_t> buffer(16, 0xEE);
        int length = 77;
        EXPECT_EQ(encoder->header(nullptr, &length), 0);
        EXPECT_EQ(length, 77);
        EXPECT_EQ(encoder->header(buffer.data(), nullptr), 0);
        EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE));
        encoder->close();
    }
}

TEST(SoftwareEncoders, X265EncodeBeforeInitFails)
{
    X265Encoder encoder;
    std::vector<uint8_t> frame = makePatternFrame(64, 64, 0);
    std::vector<uint8_t> out(kEncoderOutputCapacity);
    int length = 5;
    EXPECT_EQ(encoder.encode(frame.data(), out.data(), &length, 1), -1);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(encoder.close(), 0);
}

TEST(SoftwareEncoders, X265FailedInitFreesEverything)
{
    // x265 refuses a picture smaller than one coding tree unit (32 pixels);
    // the session then falls back to H.264.
    X265Encoder encoder;
    EXPECT_EQ(encoder.init(17, 9, 0, 20, 0, 1920, 1080, 1), -1);
    std::vector<uint8_t> frame = makePatternFrame(17, 9, 0);
    std::vector<uint8_t> out(kEncoderOutputCapacity);
    int length = 0;
    EXPECT_EQ(encoder.encode(frame.data(), out.data(), &length, 1), -1);
    int headerLength = 0;
    EXPECT_EQ(encoder.header(out.data(), &headerLength), 0);
    EXPECT_EQ(headerLength, 0);
}

namespace
{

// True when the Annex B stream holds a picture that starts a new sequence:
// an IDR slice in H.264 (type 5), an IRAP picture in HEVC (types 16-23).
bool holdsRandomAccessPicture(const uint8_t *data, int size, StreamDecoder::Codec codec)
{
    for (int i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const uint8_t nal = data[i + 3];
        const int type = codec == StreamDecoder::Codec::H264 ? (nal & 0x1F) : ((nal >> 1) & 0x3F);
        if (codec == StreamDecoder::Codec::H264 ? type == 5 : (type >= 16 && type <= 23)) {
            return true;
        }
        i += 2;
    }
    return false;
}

// The moving pattern with every byte of its colours inverted.
std::vector<uint8_t> invertedFrame(std::vector<uint8_t> frame)
{
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = uint8_t(255 - frame[i]);
        frame[i + 1] = uint8_t(255 - frame[i + 1]);
        frame[i + 2] = uint8_t(255 - frame[i + 2]);
    }
    return frame;
}

} // namespace

// A picture that changes completely every few frames is a scene cut to the
// encoder's own detection; the session relies on key frames coming only when
// it forces one, since it sends the parameter sets only in front of those.
TEST(SoftwareEncoders, WholePictureChangesMakeNoKeyFrameNobodyAskedFor)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    constexpr int kFrames = 40;
    constexpr int kForcedFrame = 23;
    for (const EncoderKind &k : encoderKinds()) {
        SCOPED_TRACE(k.name);
        auto encoder = k.make();
        ASSERT_EQ(encoder->init(kWidth, kHeight, 0, 20, 0, 1920, 1080,
                                k.codec == StreamDecoder::Codec::Hevc ? 1 : 0),
                  0);
        StreamDecoder decoder(k.codec);
        ASSERT_TRUE(decoder.isOpen());
        std::vector<uint8_t> out(kEncoderOutputCapacity);
        std::vector<uint8_t> header(4096);
        int headerLength = 0;
        ASSERT_EQ(encoder->header(header.data(), &headerLength), 0);
        ASSERT_GT(headerLength, 0);
        std::vector<int> keyFrames;
        for (int i = 0; i < kFrames; ++i) {
            // Three frames of the pattern, then three of its inverse, and so on.
            std::vector<uint8_t> frame = makePatternFrame(kWidth, kHeight, 0);
            if ((i / 3) % 2 == 1) {
                frame = invertedFrame(std::move(frame));
            }
            const bool force = i == 0 || i == kForcedFrame;
            int length = 0;
            ASSERT_EQ(encoder->encode(frame.data(), out.data(), &length, force ? 1 : 0), 0);
            ASSERT_GT(length, 0) << "frame " << i;
            if (holdsRandomAccessPicture(out.data(), length, k.codec)) {
                keyFrames.push_back(i);
            }
            std::vector<uint8_t> unit;
            if (force) {
                unit.insert(unit.end(), header.begin(), header.begin() + headerLength);
            }
            unit.insert(unit.end(), out.begin(), out.begin() + length);
            EXPECT_TRUE(decoder.decode(unit.data(), int(unit.size()))) << "frame " << i;
        }
        decoder.flush();
        encoder->close();
        EXPECT_EQ(keyFrames, (std::vector<int>{0, kForcedFrame}));
        ASSERT_EQ(decoder.pictures().size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(decoder.pictures()[size_t(i)].isKeyFrame, i == 0 || i == kForcedFrame)
                << "picture " << i;
        }
    }
}
