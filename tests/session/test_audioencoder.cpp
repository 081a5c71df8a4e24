// AAC-ELD encoding: what we encode is decoded back with fdk-aac's decoder.

#include "core/settingsfiles.h"
#include "session/audioencoder.h"
#include "tests/support/aacdecodehelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using EncoderPtr = std::unique_ptr<AudioEncoderContext, AudioEncoderContextDeleter>;

// Interleaved sine of the given shape; 16-bit or float.
QByteArray tone(AudioSampleFormat format, int rate, int channels, double hz, double amplitude,
                int frames, int startFrame = 0)
{
    const int bps = format == AudioSampleFormat::Int16 ? 2 : 4;
    QByteArray out(frames * channels * bps, '\0');
    for (int i = 0; i < frames; ++i) {
        // startFrame moves the phase on, so a tone made in several pieces joins without a jump as
        // long as each piece starts where the last one ended.
        const double v = amplitude * std::sin(2.0 * M_PI * hz * (i + startFrame) / rate);
        for (int c = 0; c < channels; ++c) {
            const int idx = i * channels + c;
            if (format == AudioSampleFormat::Int16) {
                // An amplitude of 0.4 peaks at 13107. Amplitudes above 1.0 do not fit 16 bits and
                // are for the float format only, which stores them unclipped.
                reinterpret_cast<int16_t *>(out.data())[idx] = int16_t(std::lround(v * 32767.0));
            } else {
                reinterpret_cast<float *>(out.data())[idx] = float(v);
            }
        }
    }
    return out;
}

struct Encoded {
    std::vector<QByteArray> units;
    int calls = 0;
};

// Feeds the input in chunks of chunkFrames and collects every access unit.
Encoded encodeAll(AudioEncoderContext *ctx, const QByteArray &input, AudioSampleFormat format,
                  int rate, int channels, int chunkFrames)
{
    Encoded e;
    const int bps = format == AudioSampleFormat::Int16 ? 2 : 4;
    const int chunkBytes = chunkFrames * channels * bps;
    std::vector<uint8_t> out(65536);
    // Only whole chunks are fed and a shorter rest is dropped: 22050 frames in chunks of 220 make
    // 100 calls and leave 50 frames out.
    for (int offset = 0; offset + chunkBytes <= input.size(); offset += chunkBytes) {
        int length = 0;
        std::vector<int> sizes;
        const int r = audioEncoderEncode(ctx, input.constData() + offset, chunkBytes, out.data(),
                                         &length, int(out.size()), rate, channels, format, &sizes);
        EXPECT_GE(r, 0);
        int at = 0;
        for (int s : sizes) {
            // The access units lie back to back in out, and sizes tells where to cut. Each is
            // copied, because the next call writes over the same buffer.
            e.units.emplace_back(reinterpret_cast<const char *>(out.data()) + at, s);
            at += s;
        }
        // The sizes must account for every byte the encoder reports, or the cuts above were wrong.
        EXPECT_EQ(at, length);
        ++e.calls;
    }
    return e;
}

// One decoder takes all units in order, since it carries state from frame to frame; a new one for
// each unit would spoil the sound at every boundary. The samples of all units gather in pcm.
std::vector<int16_t> decodeAll(const QByteArray &config, const std::vector<QByteArray> &units)
{
    AacDecodeHelper decoder(config);
    EXPECT_TRUE(decoder.isOpen());
    std::vector<int16_t> pcm;
    for (const QByteArray &u : units) {
        EXPECT_TRUE(decoder.decode(u, pcm));
    }
    return pcm;
}

TEST(AudioEncoder, ConfigDescribesEldStereoAt44100)
{
    EncoderPtr ctx(audioEncoderOpen());
    ASSERT_TRUE(ctx);
    const QByteArray asc = audioEncoderConfig(ctx.get());
    ASSERT_GE(asc.size(), 2);
    // Five bits of object type: 31 escapes to 32 + the next six bits (39 - 32 = 7).
    const auto b0 = uint8_t(asc[0]);
    const auto b1 = uint8_t(asc[1]);
    // Object type 39 is written as 11111 and then 000111. The first byte is thus 0xF8, and the
    // second begins with the bits 111.
    EXPECT_EQ(b0 >> 3, 31);
    EXPECT_EQ(((b0 & 0x07) << 3) | (b1 >> 5), 7);
}

struct ShapeCase {
    const char *name;
    AudioSampleFormat format;
    int rate;
    int channels;
};

class AudioEncoderShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(AudioEncoderShapes, ToneComesBackAtItsPitchAndLevel)
{
    const ShapeCase c = GetParam();
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 100);
    EncoderPtr ctx(audioEncoderOpen());
    ASSERT_TRUE(ctx);
    const QByteArray input = tone(c.format, c.rate, c.channels, 1000.0, 0.4, c.rate); // 1 s
    // Chunks of 10 ms: 480 frames at 48000 Hz, 441 at 44100 and 320 at 32000. Most of these differ
    // from the 480 samples of a coded frame, so the encoder has to collect input across calls.
    const Encoded e = encodeAll(ctx.get(), input, c.format, c.rate, c.channels, c.rate / 100);
    // About 92 frames a second of sound (the encoder holds back a few).
    EXPECT_GT(e.units.size(), 80u);
    for (const QByteArray &u : e.units) {
        EXPECT_LT(u.size(), 600); // 192 kbit/s: about 260 bytes a frame
    }
    const std::vector<int16_t> pcm = decodeAll(audioEncoderConfig(ctx.get()), e.units);
    // Each unit decodes to 480 samples for each of two channels, for mono input too. At 44100 Hz
    // that makes 44100 / 480, about 91.9 units a second.
    EXPECT_EQ(pcm.size(), e.units.size() * 480 * 2);
    const ToneMeasure m = measureTone(pcm, 44100, 4410);
    // The pitch is measured at 44100 Hz whatever the input rate was, so samples passed on without
    // resampling would show here: 1000 Hz at 48000 would come out near 919 Hz.
    EXPECT_NEAR(m.frequencyHz, 1000.0, 5.0);
    EXPECT_NEAR(m.amplitude, 0.4, 0.04);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AudioEncoderShapes,
    ::testing::Values(ShapeCase{"float48kStereo", AudioSampleFormat::Float32, 48000, 2},
                      ShapeCase{"int16_44kStereo", AudioSampleFormat::Int16, 44100, 2},
                      ShapeCase{"float48kMono", AudioSampleFormat::Float32, 48000, 1},
                      ShapeCase{"int16_32kMono", AudioSampleFormat::Int16, 32000, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AudioEncoder, CastVolumeSetsTheLevelAndIsClamped)
{
    // The factors follow 0.3 dB for each step below 100: volume 50 is -15 dB, or 0.1778, and
    // volume 10 is -27 dB, or 0.0447. Volume 0 is full silence instead of -30 dB, and values
    // outside 0 to 100 count as the nearer end.
    const struct {
        int volume;
        double factor;
    } cases[] = {{100, 1.0}, {50, 0.1778}, {10, 0.0447}, {0, 0.0}, {150, 1.0}, {-20, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume);
        SettingsFiles::writeSetting(QStringLiteral("/other/volume"), c.volume);
        // A new encoder for each volume, opened after the setting is written, keeps the sound of
        // one case out of the next.
        EncoderPtr ctx(audioEncoderOpen());
        ASSERT_TRUE(ctx);
        const QByteArray input = tone(AudioSampleFormat::Int16, 44100, 2, 1000.0, 0.5, 44100);
        const Encoded e = encodeAll(ctx.get(), input, AudioSampleFormat::Int16, 44100, 2, 441);
        ASSERT_GT(e.units.size(), 80u) << "frames are produced even at volume 0";
        const ToneMeasure m =
            measureTone(decodeAll(audioEncoderConfig(ctx.get()), e.units), 44100, 4410);
        // The margin is a tenth of the expected level, for volume 50 about 0.089 give or take
        // 0.009. The floor of 0.02 keeps it from shrinking to zero at volume 0, where up to 0.001
        // may remain.
        EXPECT_NEAR(m.amplitude, 0.5 * c.factor, 0.05 * std::max(c.factor, 0.02));
    }
    // The setting outlasts this test, so full volume is put back for whatever runs next.
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 100);
}

TEST(AudioEncoder, FramesWaitForFullInputAndSeveralMayComeAtOnce)
{
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 100);
    EncoderPtr ctx(audioEncoderOpen());
    ASSERT_TRUE(ctx);
    std::vector<uint8_t> out(65536);
    // Encodes one piece of a continuous tone and leaves in sizes only the units of this call. The
    // caller moves start on by the number of frames it fed.
    auto feed = [&](int frames, int start, std::vector<int> &sizes) {
        const QByteArray in = tone(AudioSampleFormat::Int16, 44100, 2, 440.0, 0.3, frames, start);
        int length = 0;
        sizes.clear();
        const int r =
            audioEncoderEncode(ctx.get(), in.constData(), in.size(), out.data(), &length,
                               int(out.size()), 44100, 2, AudioSampleFormat::Int16, &sizes);
        int total = 0;
        for (int s : sizes) {
            total += s;
        }
        EXPECT_EQ(total, length);
        return r;
    };
    std::vector<int> sizes;
    // Prime the encoder's own delay with a few frames.
    int start = 0;
    // Whole multiples of 480 at the encoder's own rate leave no partial frame behind, so the
    // counts below start from an empty input buffer.
    for (int i = 0; i < 8; ++i, start += 480) {
        feed(480, start, sizes);
    }
    // The result is positive although no unit comes out, so it must not be read as a number of
    // frames; sizes tells that.
    EXPECT_GT(feed(300, start, sizes), 0);
    start += 300;
    EXPECT_TRUE(sizes.empty()) << "fewer than 480 samples make no frame";
    feed(180, start, sizes);
    start += 180;
    EXPECT_EQ(sizes.size(), 1u) << "the call that completes 480 samples makes one";
    feed(480 * 3, start, sizes);
    EXPECT_EQ(sizes.size(), 3u) << "one call can yield several access units";
}

TEST(AudioEncoder, ResamplerFollowsAChangeOfInputRate)
{
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 100);
    EncoderPtr ctx(audioEncoderOpen());
    ASSERT_TRUE(ctx);
    // The output is thrown away; this call only makes the encoder set up its resampler for 48000
    // Hz. Both parts carry a 1000 Hz tone, so sound still held in the encoder does not disturb the
    // measurement.
    encodeAll(ctx.get(), tone(AudioSampleFormat::Float32, 48000, 2, 1000.0, 0.4, 24000),
              AudioSampleFormat::Float32, 48000, 2, 480);
    // Now the source plays at 22050 Hz: a resampler kept from the first call
    // would put this tone at about 459 Hz.
    const Encoded e =
        encodeAll(ctx.get(), tone(AudioSampleFormat::Float32, 22050, 2, 1000.0, 0.4, 22050),
                  AudioSampleFormat::Float32, 22050, 2, 220);
    const ToneMeasure m =
        measureTone(decodeAll(audioEncoderConfig(ctx.get()), e.units), 44100, 4410);
    EXPECT_NEAR(m.frequencyHz, 1000.0, 5.0);
}

TEST(AudioEncoder, LoudInputSaturatesInsteadOfWrapping)
{
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 100);
    EncoderPtr ctx(audioEncoderOpen());
    ASSERT_TRUE(ctx);
    // Float samples beyond full scale: wrapping would turn peaks into their
    // opposite sign and the decoded tone would lose most of its level.
    const QByteArray input = tone(AudioSampleFormat::Float32, 44100, 2, 500.0, 1.6, 44100);
    const Encoded e = encodeAll(ctx.get(), input, AudioSampleFormat::Float32, 44100, 2, 441);
    const ToneMeasure m =
        measureTone(decodeAll(audioEncoderConfig(ctx.get()), e.units), 44100, 4410);
    EXPECT_GT(m.amplitude, 0.9);
    EXPECT_NEAR(m.frequencyHz, 500.0, 5.0);
}

} // namespace
