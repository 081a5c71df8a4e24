/*
 * Drives the AMF encoder through its public calls against a fake runtime, then reads back what
 * reached the fake. Answers that init depends on are scripted in the runtime before init. Answers
 * for single pictures are scripted afterwards, through the encoder component that init creates.
 * The encoding cases then check properties, submitted surfaces and output length. Two helpers
 * build HEVC byte streams for the header cases. The support probe answers once per process, so the
 * cases that use it must hold whichever case ran first.
 */
#include "encoder/amfencoder.h"
#include "encoder/amfencodercore.h"

#include "fakeamfruntime.h"
#include "streamdecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{

// encode and header get a bare pointer and a length to fill in, with no capacity argument, so the
// buffer has to hold the full kEncoderOutputCapacity. length starts at 0, and a call that yields
// no picture leaves it there, which is how the cases tell output from none.
struct Output {
    // The parentheses ask for that many zero bytes; braces would mean a list with one element.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kEncoderOutputCapacity);
    int length = 0;
};

// Builds one HEVC unit in Annex B form: start code, two header bytes, payload. Type 33 with
// payload {0x02} becomes 00 00 00 01 42 01 02, seven bytes. With longStartCode false the code is
// the three-byte one, which streams may also use.
std::vector<uint8_t> hevcUnit(int type, std::vector<uint8_t> payload, bool longStartCode = true)
{
    std::vector<uint8_t> unit =
        longStartCode ? std::vector<uint8_t>{0, 0, 0, 1} : std::vector<uint8_t>{0, 0, 1};
    // The type sits above the lowest bit of the first header byte, hence the shift: 32 gives 0x40,
    // 34 gives 0x44 and 19 gives 0x26.
    unit.push_back(uint8_t(type << 1));
    // Layer 0 and temporal id 0. The field stores the temporal id plus one, so a 0 here would not
    // be a valid header.
    unit.push_back(1);
    unit.insert(unit.end(), payload.begin(), payload.end());
    return unit;
}

// Adds nothing between the parts, so the sizes of the parts add up to the size of the stream.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

// No AMD runtime on this machine.
TEST(AmfEncoder, RealRuntimeProbeReportsUnavailable)
{
    setAmfRuntime(nullptr);
    EXPECT_FALSE(loadAmfFactory());
    // The probe answers once per process, and an earlier case's fake may
    // have given this one's answer: ask it in a process of its own (this
    // program again, for this case alone).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child turns the probe's answer into its exit code, and _Exit leaves at once without
    // running exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(probeAmfSupport() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
    AMFEncoder encoder;
    // A failed init must leave an object that can still be closed, even twice, with 0 each time.
    EXPECT_EQ(encoder.init(640, 360, 0, 30, 0, 1920, 1080, 0), -1);
    EXPECT_EQ(encoder.close(), 0);
    EXPECT_EQ(encoder.close(), 0);
}

// The probe's answer is process-wide; the factory is loaded once and every
// later core reuses it.
TEST(AmfEncoder, ProbeLoadsTheRuntimeOnce)
{
    FakeAmfRuntime runtime;
    // Either answer is accepted, since an earlier case may have settled it; what counts is that
    // the second call repeats it. For the same reason loadCalls can be 0 or 1 at this point.
    const int first = probeAmfSupport();
    EXPECT_EQ(probeAmfSupport(), first);
    EXPECT_LE(runtime.loadCalls, 1);
    AMFEncoder one;
    ASSERT_EQ(one.init(64, 32, 0, 30, 0, 1920, 1080, 0), 0);
    AMFEncoder two;
    ASSERT_EQ(two.init(64, 32, 0, 30, 0, 1920, 1080, 0), 0);
    // Exactly 1 by now: if the probe did not load the factory, the first init did, and the second
    // encoder reused it.
    EXPECT_EQ(runtime.loadCalls, 1);
}

// 59 still gets 4 and 60 gets 6, so the upper step lies at exactly 60. A rate of 0 gets the 4 of
// 30 frames, not the smallest size.
TEST(AmfEncoder, InputQueueSizeFollowsTheFrameRate)
{
    EXPECT_EQ(amfInputQueueSize(25), 3);
    EXPECT_EQ(amfInputQueueSize(30), 4);
    EXPECT_EQ(amfInputQueueSize(59), 4);
    EXPECT_EQ(amfInputQueueSize(60), 6);
    EXPECT_EQ(amfInputQueueSize(0), 4);
}

// The filter skips what lies before the first start code, copies parameter sets and stops at the
// first other unit. Of the first stream the 0xEE pair and the slice are left out, and 8 + 10 + 7 =
// 25 bytes remain.
TEST(AmfEncoder, AnnexBHeaderFilterKeepsLeadingParameterSets)
{
    const auto vps = hevcUnit(32, {0xA1, 0xA2});
    const auto sps = hevcUnit(33, {0xB1, 0, 0, 0xB2}); // zeros inside a unit are not a code
    const auto pps = hevcUnit(34, {0xC1}, false);
    const auto slice = hevcUnit(19, {0xD1, 0xD2, 0xD3});
    // Copied units get the four-byte start code, so the PPS goes in with 6 bytes and comes out
    // with 7.
    const auto ppsLong = hevcUnit(34, {0xC1});
    std::vector<uint8_t> out(4096);

    const auto accessUnit = joined({{0xEE, 0xEE}, vps, sps, pps, slice});
    size_t written = annexBHeaderFilter(accessUnit.data(), accessUnit.size(), out.data(), 4096);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(written)),
              joined({vps, sps, ppsLong}));

    // A slice ends the scan even when a parameter set follows, so the VPS behind it is not copied.
    const auto sliceFirst = joined({hevcUnit(1, {0x11}), vps});
    EXPECT_EQ(annexBHeaderFilter(sliceFirst.data(), sliceFirst.size(), out.data(), 4096), 0u);

    // The next unit would not fit: stop before it.
    written = annexBHeaderFilter(accessUnit.data(), accessUnit.size(), out.data(),
                                 vps.size() + sps.size() + 2);
    // There was room for 20 bytes. VPS and SPS take 18 and the PPS needs 7 more, so it is left out
    // whole and not cut.
    EXPECT_EQ(written, vps.size() + sps.size());

    const std::vector<uint8_t> bareCode{0, 0, 0, 1};
    EXPECT_EQ(annexBHeaderFilter(bareCode.data(), bareCode.size(), out.data(), 4096), 0u);
    EXPECT_EQ(annexBHeaderFilter(nullptr, 0, out.data(), 4096), 0u);
}

// The last init argument 0 selects H.264. An encoder that accepts BGRA gets the caller's frame
// directly, and no converter is created.
TEST(AmfEncoder, BgraPathSubmitsTheFrameWithItsPictureProperties)
{
    // Declared before the encoder and so destroyed after it: the encoder's destructor still has
    // the fake to work with.
    FakeAmfRuntime runtime;
    runtime.encoderScript.extraData = {0, 0, 0, 1, 0x67, 0x11, 0, 0, 0, 1, 0x68, 0x22};
    AMFEncoder encoder;
    ASSERT_EQ(encoder.init(64, 32, 0, 25, 2000000, 1920, 1080, 0), 0);
    EXPECT_EQ(encoder.usesBgra(), 1);
    ASSERT_NE(runtime.encoder, nullptr);
    EXPECT_EQ(runtime.encoder->id, "AMFVideoEncoderVCE_AVC");
    EXPECT_EQ(runtime.encoder->initFormat, kAmfFormatBgra);
    EXPECT_EQ(runtime.converter, nullptr);
    auto &properties = runtime.encoder->properties;
    EXPECT_EQ(properties["InputQueueSize"].intValue, 3);
    EXPECT_EQ(properties["TargetBitrate"].intValue, 2000000);
    // The peak is twice the requested target.
    EXPECT_EQ(properties["PeakBitrate"].intValue, 4000000);
    EXPECT_EQ(properties["FrameSize"].first, 64);
    EXPECT_EQ(properties["FrameSize"].second, 32);
    EXPECT_EQ(properties["IDRPeriod"].intValue, 86400);
    EXPECT_EQ(properties["RateControlMethod"].intValue, 1);

    Output header;
    encoder.header(header.bytes.data(), &header.length);
    EXPECT_EQ(std::vector<uint8_t>(header.bytes.begin(), header.bytes.begin() + header.length),
              runtime.encoderScript.extraData);

    const std::vector<uint8_t> frame = makePatternFrame(64, 32, 2);
    Output out;
    ASSERT_EQ(encoder.encode(const_cast<uint8_t *>(frame.data()), out.bytes.data(), &out.length, 1),
              0);
    EXPECT_EQ(out.length, 100);
    EXPECT_EQ(encoder.pending(), 0);
    // With extraData present init takes the header from there and submits no warm-up picture, so
    // the caller's frame is the first submission.
    ASSERT_EQ(runtime.encoder->submitted.size(), 1u);
    const auto &surface = *runtime.encoder->submitted[0];
    EXPECT_EQ(surface.properties.at("ForcePictureType").intValue, 2);
    EXPECT_FALSE(surface.properties.at("InsertAUD").boolValue);
    // Compared row by row, because the surface's pitch may be larger than the 64 * 4 = 256 bytes
    // of a frame row.
    for (int row = 0; row < 32; ++row) {
        ASSERT_EQ(std::memcmp(surface.packed.data() + size_t(row) * size_t(surface.pitch),
                              frame.data() + row * 64 * 4, 64 * 4),
                  0);
    }
    out.length = 0;
    ASSERT_EQ(encoder.encode(const_cast<uint8_t *>(frame.data()), out.bytes.data(), &out.length, 0),
              0);
    // Without the force flag the property has to be absent, which leaves the picture type to the
    // encoder.
    EXPECT_EQ(runtime.encoder->submitted[1]->properties.count("ForcePictureType"), 0u);
}

TEST(AmfEncoder, RefusedBgraGetsTheConverter)
{
    FakeAmfRuntime runtime;
    runtime.encoderScript.refusedFormats = {kAmfFormatBgra};
    runtime.encoderScript.refusedProperties = {"Profile", "MinQP"}; // never fatal
    runtime.encoderScript.extraData = {0, 0, 0, 1, 0x67};
    AMFEncoder encoder;
    ASSERT_EQ(encoder.init(96, 64, 0, 30, 0, 1920, 1080, 0), 0);
    // The encoder refused BGRA, so the converter takes the BGRA frame and the encoder is
    // initialised with NV12.
    ASSERT_NE(runtime.converter, nullptr);
    EXPECT_TRUE(encoder.core()->usesConverter());
    EXPECT_EQ(runtime.converter->properties["OutputFormat"].intValue, kAmfFormatNv12);
    EXPECT_EQ(runtime.converter->properties["OutputSize"].first, 96);
    EXPECT_EQ(runtime.converter->properties["OutputSize"].second, 64);
    EXPECT_EQ(runtime.converter->initFormat, kAmfFormatBgra);
    EXPECT_EQ(runtime.encoder->initFormat, kAmfFormatNv12);

    const std::vector<uint8_t> frame = makePatternFrame(96, 64, 0);
    Output out;
    ASSERT_EQ(encoder.encode(const_cast<uint8_t *>(frame.data()), out.bytes.data(), &out.length, 1),
              0);
    EXPECT_EQ(out.length, 100);
    ASSERT_EQ(runtime.converter->submitted.size(), 1u);
    ASSERT_EQ(runtime.encoder->submitted.size(), 1u);
    EXPECT_EQ(runtime.encoder->submitted[0]->format, kAmfFormatNv12);
    // The forced type must be on the surface that leaves the converter, since that is the one the
    // encoder sees.
    EXPECT_EQ(runtime.encoder->submitted[0]->properties.at("ForcePictureType").intValue, 2);
}

TEST(AmfEncoder, ScaledFramesAreConvertedHereAndQueuedPicturesComeOutFirst)
{
    FakeAmfRuntime runtime;
    AMFEncoder encoder;
    // 1366x768 has more pixels than 1280x720, so it is scaled. The width sets the factor, the
    // height comes to 768 * 1280 / 1366 = 719.6, and the even size is 720.
    ASSERT_EQ(encoder.init(1366, 768, 0, 30, 0, 1280, 720, 1), 0);
    EXPECT_EQ(encoder.encodedWidth(), 1280);
    EXPECT_EQ(encoder.encodedHeight(), 720);
    EXPECT_EQ(encoder.usesBgra(), 0);
    EXPECT_EQ(runtime.encoder->id, "AMFVideoEncoderHW_HEVC");
    EXPECT_EQ(runtime.encoder->properties["HevcInputQueueSize"].intValue, 4);
    // The warm-up picture held no parameter sets: init still succeeds,
    // without a header.
    Output header;
    encoder.header(header.bytes.data(), &header.length);
    EXPECT_EQ(header.length, 0);

    const std::vector<uint8_t> frame = makePatternFrame(1366, 768, 4);
    uint8_t *pixels = const_cast<uint8_t *>(frame.data());
    Output out;
    // The picture is not ready within the 30 waits: no output, it stays queued.
    runtime.encoder->script().queryResults = std::deque<int>(32, kAmfRepeat);
    ASSERT_EQ(encoder.encode(pixels, out.bytes.data(), &out.length, 1), 0);
    EXPECT_EQ(out.length, 0);
    // The last submission is the caller's picture; the warm-up picture from init lies before it.
    const auto &surface = *runtime.encoder->submitted.back();
    EXPECT_EQ(surface.format, kAmfFormatNv12);
    EXPECT_EQ(surface.properties.at("HevcForcePictureType").intValue, 2);
    std::vector<uint8_t> luma(1280 * 720);
    for (int row = 0; row < 720; ++row) {
        std::memcpy(luma.data() + row * 1280,
                    surface.luma.data() + size_t(row) * size_t(surface.pitch), 1280);
    }
    EXPECT_GT(lumaPsnr(luma, referenceLuma(frame, 1366, 768, 1280, 720)), 30.0);

    // The next call hands the queued picture back first and advances the clock.
    ASSERT_EQ(encoder.encode(pixels, out.bytes.data(), &out.length, 0), 0);
    EXPECT_EQ(out.length, 100);
    // Cleared so that the next 100 has to come from the next call.
    out.length = 0;
    ASSERT_EQ(encoder.encode(pixels, out.bytes.data(), &out.length, 0), 0);
    EXPECT_EQ(out.length, 100);
    const auto &submitted = runtime.encoder->submitted;
    ASSERT_EQ(submitted.size(), 4u); // warm-up + three pictures
    // Index 0 is the warm-up and 1 the first picture, so these are the second and third. The step
    // between them is 166666, by integer division.
    EXPECT_EQ(submitted[2]->pts, 0u);
    EXPECT_EQ(submitted[3]->pts, 10000000u / 60u);
}

// Without extraData init reads the header out of the warm-up picture's output: three parameter
// sets of 7 bytes each are kept, 21 in all, and the slice behind them is dropped.
TEST(AmfEncoder, HevcHeaderComesFromTheWarmUpPicture)
{
    FakeAmfRuntime runtime;
    const auto vps = hevcUnit(32, {0x01});
    const auto sps = hevcUnit(33, {0x02});
    const auto pps = hevcUnit(34, {0x03});
    runtime.encoderScript.warmUpOutput = joined({vps, sps, pps, hevcUnit(19, {0x04, 0x05})});
    AMFEncoder encoder;
    ASSERT_EQ(encoder.init(640, 360, 0, 60, 0, 1920, 1080, 1), 0);
    EXPECT_EQ(runtime.encoder->properties["HevcInputQueueSize"].intValue, 6);
    ASSERT_EQ(runtime.encoder->submitted.size(), 1u);
    EXPECT_EQ(runtime.encoder->submitted[0]->properties.at("HevcForcePictureType").intValue, 2);
    Output header;
    encoder.header(header.bytes.data(), &header.length);
    EXPECT_EQ(std::vector<uint8_t>(header.bytes.begin(), header.bytes.begin() + header.length),
              joined({vps, sps, pps}));
}

// Soft answers give no output and 0; failed submissions and a lost device
// are -1 so that the session falls back to software.
TEST(AmfEncoder, EncodeResultsSoftAndHard)
{
    struct Case {
        const char *name;
        // How many submissions are turned away as full. encode drains and submits a second time,
        // so 1 still ends with a picture, while 2 ends with none and no error.
        int inputFullAnswers;
        // An empty list means normal success. The same code 1 is hard when a submission returns it
        // (-1) and soft when a query does (0).
        std::deque<int> submitResults;
        std::deque<int> queryResults;
        size_t outputBytes;
        int expectResult;
        bool expectOutput;
    } cases[] = {
        {"success", 0, {}, {}, 100, 0, true},
        {"input full once", 1, {}, {}, 100, 0, true},
        {"input full after the drain", 2, {}, {}, 100, 0, false},
        {"submit fails", 0, {1}, {}, 100, -1, false},
        {"query error", 0, {}, {1}, 100, 0, false},
        {"nothing within the wait", 0, {}, std::deque<int>(200, kAmfRepeat), 100, 0, false},
        {"device gone", 0, {}, {kAmfNoDevice}, 100, -1, false},
        {"output too large", 0, {}, {}, size_t(kEncoderOutputCapacity) + 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAmfRuntime runtime;
        runtime.encoderScript.extraData = {0, 0, 0, 1, 0x67};
        AMFEncoder encoder;
        ASSERT_EQ(encoder.init(64, 32, 0, 30, 0, 1920, 1080, 0), 0);
        // Changed only after init, so that init itself runs with normal answers.
        FakeComponentScript &script = runtime.encoder->script();
        script.inputFullAnswers = c.inputFullAnswers;
        script.submitResults = c.submitResults;
        script.queryResults = c.queryResults;
        script.outputBytes = c.outputBytes;
        const std::vector<uint8_t> frame = makePatternFrame(64, 32, 0);
        Output out;
        EXPECT_EQ(
            encoder.encode(const_cast<uint8_t *>(frame.data()), out.bytes.data(), &out.length, 0),
            c.expectResult);
        EXPECT_EQ(out.length > 0, c.expectOutput);
    }
}

// Each row makes one start-up step fail and sets the others to succeed. They all end in the same
// -1, and close has to cope with whatever was built up to that step.
TEST(AmfEncoder, InitFailuresAreReported)
{
    struct Case {
        const char *name;
        AmfRuntime::LoadStage stage;
        int contextResult;
        int deviceResult;
    } cases[] = {
        {"no library", AmfRuntime::LoadStage::NoLibrary, kAmfOk, kAmfOk},
        {"no entry point", AmfRuntime::LoadStage::NoEntryPoint, kAmfOk, kAmfOk},
        {"factory refused", AmfRuntime::LoadStage::InitFailed, kAmfOk, kAmfOk},
        {"no context", AmfRuntime::LoadStage::Loaded, kAmfNotImplemented, kAmfOk},
        {"no device", AmfRuntime::LoadStage::Loaded, kAmfOk, kAmfNoDevice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAmfRuntime runtime;
        runtime.load.stage = c.stage;
        runtime.contextResult = c.contextResult;
        runtime.initDeviceResult = c.deviceResult;
        AMFEncoder encoder;
        EXPECT_EQ(encoder.init(64, 32, 0, 30, 0, 1920, 1080, 0), -1);
        EXPECT_EQ(encoder.close(), 0);
    }
}
