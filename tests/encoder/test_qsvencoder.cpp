/*
 * Runs the Quick Sync encoder and its device helpers against a fake Media SDK that records the
 * parameters, surfaces and calls it receives. A case scripts the fake, calls init, encodes a
 * pattern frame and compares what the fake saw with what the caller got back. The device cases at
 * the end call the session and allocator functions directly. Two things outlive a single case, the
 * probe's answer and the global device handle, so cases must not assume a fresh probe and have to
 * release the device they opened themselves.
 */
#include "encoder/core/qsvdevice.h"
#include "encoder/core/qsvencoderimpl.h"
#include "encoder/qsvencoder.h"

#include "fakemfxsdk.h"
#include "streamdecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

// The target of header and encode, which are given no capacity: the buffer must have the full
// kEncoderOutputCapacity, and a length of 0 means that no picture came out.
struct Output {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kEncoderOutputCapacity);
    int length = 0;
};

} // namespace

// No GPU here: the real dispatcher finds no Intel runtime device.
TEST(QsvEncoder, RealSdkProbeReportsUnavailable)
{
    setMfxSdk(nullptr);
    QSVEncoderImpl trial;
    EXPECT_FALSE(trial.isSupported());
    // The probe answers once per process, and an earlier case's fake may
    // have given this one's answer: ask it in a process of its own (this
    // program again, for this case alone).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The probe's answer travels as the child's exit code. _Exit skips exit handlers and static
    // destructors, so nothing else can change that code.
    EXPECT_EXIT(std::_Exit(probeQsvSupport() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
    QSVEncoder encoder;
    // Here init passes on a status of the SDK and not a fixed -1, so only the sign is checked.
    EXPECT_LT(encoder.init(640, 360, 0, 30, 0, 1920, 1080, 0), 0);
    EXPECT_EQ(encoder.close(), 0);
}

// The answer is process-wide: whichever probe ran first fixed it, and later
// calls never touch the SDK again.
TEST(QsvEncoder, ProbeRunsTheTrialOncePerProcess)
{
    FakeMfxSdk sdk;
    const int first = probeQsvSupport();
    const int calls = sdk.initCalls;
    // 0 if an earlier case already had the answer, 1 if the primary implementation opened, 2 if
    // the fallback was tried as well.
    EXPECT_LE(calls, 2);
    // From here on a new trial would fail and would also raise initCalls, so a probe that did not
    // keep its answer would show up in the checks below.
    sdk.primaryInitResult = sdk.fallbackInitResult = MFX_ERR_UNSUPPORTED;
    sdk.version.Minor = 25;
    EXPECT_EQ(probeQsvSupport(), first);
    EXPECT_EQ(sdk.initCalls, calls);
    EXPECT_EQ(sdk.sessionsOpen, 0);    // the trial session was closed
    EXPECT_EQ(sdk.openDeviceCalls, 0); // and opened no device
}

// The trial asks for hardware through VAAPI first and for any hardware only if that is refused;
// the implementation that opened is kept, or 0 if neither did. Version 1.25 is turned down
// although its session opened, so the implementation is still reported there.
TEST(QsvEncoder, TrialSessionRules)
{
    struct Case {
        mfxStatus primary, fallback;
        mfxU16 major, minor;
        bool expectSupported;
        mfxIMPL expectImplementation;
    } cases[] = {
        {MFX_ERR_NONE, MFX_ERR_NONE, 1, 35, true, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_VAAPI},
        {MFX_ERR_NONE, MFX_ERR_NONE, 1, 25, false, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_VAAPI},
        // Only older systems refuse these; the platform answers a modern one.
        {MFX_ERR_NONE, MFX_ERR_NONE, 1, 17, true, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_VAAPI},
        {MFX_ERR_UNSUPPORTED, MFX_ERR_NONE, 1, 35, true, MFX_IMPL_HARDWARE_ANY},
        {MFX_ERR_UNSUPPORTED, MFX_ERR_UNSUPPORTED, 1, 35, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.primary << " " << c.fallback << " " << c.major << "." << c.minor);
        FakeMfxSdk sdk;
        sdk.primaryInitResult = c.primary;
        sdk.fallbackInitResult = c.fallback;
        sdk.version.Major = c.major;
        sdk.version.Minor = c.minor;
        QSVEncoderImpl trial;
        // isSupported runs the trial, so it has to come before implementation is read.
        EXPECT_EQ(trial.isSupported(), c.expectSupported);
        EXPECT_EQ(trial.implementation(), c.expectImplementation);
        // The trial closes its session on each of these paths, the refused version included.
        EXPECT_EQ(sdk.sessionsOpen, 0);
    }
}

// A frame that keeps its size, on a chip that accepts RGB4, is copied into the surface without
// colour conversion or VPP.
TEST(QsvEncoder, DirectBgraPathCopiesRowsAndForcesIdr)
{
    FakeMfxSdk sdk;
    QSVEncoder encoder;
    ASSERT_EQ(encoder.init(64, 32, 0, 30, 0, 1920, 1080, 0), 0);
    EXPECT_EQ(encoder.isDirect(), 1);
    EXPECT_FALSE(encoder.implementation()->usesVpp());
    EXPECT_EQ(sdk.lastInitParams.mfx.FrameInfo.FourCC, mfxU32(MFX_FOURCC_RGB4));
    // RGB4 carries full colour for each pixel, so the chroma format must be 4:4:4 and not the
    // 4:2:0 of NV12.
    EXPECT_EQ(sdk.lastInitParams.mfx.FrameInfo.ChromaFormat, MFX_CHROMAFORMAT_YUV444);

    Output header;
    encoder.header(header.bytes.data(), &header.length);
    // H.264 has no VPS, so the header is the SPS followed directly by the PPS.
    std::vector<uint8_t> expected = sdk.sps;
    expected.insert(expected.end(), sdk.pps.begin(), sdk.pps.end());
    EXPECT_EQ(std::vector<uint8_t>(header.bytes.begin(), header.bytes.begin() + header.length),
              expected);

    std::vector<uint8_t> frame = makePatternFrame(64, 32, 3);
    Output out;
    ASSERT_EQ(encoder.encode(frame.data(), out.bytes.data(), &out.length, 1), 0);
    EXPECT_EQ(out.length, int(sdk.outputBytes));
    ASSERT_NE(sdk.lastSurface, nullptr);
    const mfxFrameData &data = sdk.lastSurface->Data;
    // The SDK splits the pitch into two 16-bit halves; reading PitchLow alone would be wrong from
    // 65536 bytes on.
    const mfxU32 pitch = (mfxU32(data.PitchHigh) << 16) | data.PitchLow;
    ASSERT_NE(data.B, nullptr);
    // B is the first byte of a BGRA pixel, so it marks the start of the picture. The rows are
    // compared one by one because the pitch may exceed 256 bytes.
    for (int row = 0; row < 32; ++row) {
        ASSERT_EQ(std::memcmp(data.B + size_t(row) * pitch, frame.data() + row * 64 * 4, 64 * 4), 0)
            << "row " << row;
    }
    out.length = 0;
    ASSERT_EQ(encoder.encode(frame.data(), out.bytes.data(), &out.length, 0), 0);
    // Only the first call asked for a key picture. The second must pass 0, which leaves the type
    // to the encoder, and the list also shows that exactly two pictures were submitted.
    EXPECT_EQ(sdk.frameTypes, (std::vector<mfxU16>{MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR, 0}));
    encoder.close();
    EXPECT_EQ(sdk.sessionsOpen, 0);
    EXPECT_GE(sdk.closeDeviceCalls, 1);
}

// A changed size means conversion to NV12 in front of the encoder, whether or not RGB4 is
// accepted. At an unchanged size, refused RGB4 leads to the same conversion for 1920x1080 and
// 1500x844, while 3840x2160 stays direct and leaves the conversion to VPP.
TEST(QsvEncoder, PathChoiceWhenTheChipRefusesBgra)
{
    struct Case {
        int sourceWidth, sourceHeight, maxWidth, maxHeight;
        bool refuseRgb4;
        int expectDirect;
        bool expectVpp;
        int expectEncodedWidth, expectEncodedHeight;
        // The surface is aligned, the crop marks the picture in it. Heights go up to a multiple of
        // 16: 1080 gives 1088, 844 gives 848, 719 gives 720. The converted width goes up to a
        // multiple of 64, so 1500 gives 1536, and there the crop width follows it while the crop
        // height stays 844.
        mfxU16 expectWidth, expectHeight, expectCropW, expectCropH;
    } cases[] = {
        {1920, 1080, 1920, 1080, false, 1, false, 1920, 1080, 1920, 1088, 1920, 1080},
        {1920, 1080, 1920, 1080, true, 0, false, 1920, 1080, 1920, 1088, 1920, 1080},
        {3840, 2160, 3840, 2160, true, 1, true, 3840, 2160, 3840, 2160, 3840, 2160},
        {1366, 768, 1280, 720, false, 0, false, 1280, 719, 1280, 720, 1280, 719},
        {1500, 844, 1920, 1080, true, 0, false, 1500, 844, 1536, 848, 1536, 844},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sourceWidth << "x" << c.sourceHeight << (c.refuseRgb4 ? " no RGB4" : ""));
        FakeMfxSdk sdk;
        sdk.refuseRgb4 = c.refuseRgb4;
        QSVEncoder encoder;
        ASSERT_EQ(encoder.init(c.sourceWidth, c.sourceHeight, 0, 30, 0, c.maxWidth, c.maxHeight, 0),
                  0);
        EXPECT_EQ(encoder.isDirect(), c.expectDirect);
        EXPECT_EQ(encoder.implementation()->usesVpp(), c.expectVpp);
        EXPECT_EQ(encoder.encodedWidth(), c.expectEncodedWidth);
        EXPECT_EQ(encoder.encodedHeight(), c.expectEncodedHeight);
        const mfxFrameInfo &info = sdk.lastInitParams.mfx.FrameInfo;
        EXPECT_EQ(info.Width, c.expectWidth);
        EXPECT_EQ(info.Height, c.expectHeight);
        EXPECT_EQ(info.CropW, c.expectCropW);
        EXPECT_EQ(info.CropH, c.expectCropH);

        std::vector<uint8_t> frame = makePatternFrame(c.sourceWidth, c.sourceHeight, 1);
        Output out;
        ASSERT_EQ(encoder.encode(frame.data(), out.bytes.data(), &out.length, 1), 0);
        EXPECT_EQ(out.length, int(sdk.outputBytes));
        // VPP runs once per picture and only on the path that uses it.
        EXPECT_EQ(sdk.vppRunCalls, c.expectVpp ? 1 : 0);
        EXPECT_EQ(sdk.frameTypes.back(), MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR);
        if (!c.expectDirect) {
            // The front's conversion lands in the NV12 surface: its luma is
            // the source's luma at the encoder's width (aligned to 64).
            const mfxFrameData &data = sdk.lastSurface->Data;
            const mfxU32 pitch = (mfxU32(data.PitchHigh) << 16) | data.PitchLow;
            // The crop width and not encodedWidth: in the 1500x844 case the picture fills 1536
            // columns, so the reference has to be scaled to 1536 too.
            const int w = c.expectCropW;
            const int h = c.expectEncodedHeight;
            std::vector<uint8_t> luma(size_t(w) * size_t(h));
            for (int row = 0; row < h; ++row) {
                std::memcpy(luma.data() + size_t(row) * size_t(w), data.Y + size_t(row) * pitch,
                            size_t(w));
            }
            EXPECT_GT(lumaPsnr(luma, referenceLuma(frame, c.sourceWidth, c.sourceHeight, w, h)),
                      30.0);
        }
        encoder.close();
    }
}

// The last init argument 1 selects HEVC, whose header needs the VPS first, because the SPS refers
// to it and the PPS refers to the SPS.
TEST(QsvEncoder, HevcHeaderHoldsVpsSpsPps)
{
    FakeMfxSdk sdk;
    QSVEncoder encoder;
    ASSERT_EQ(encoder.init(640, 360, 0, 30, 0, 1920, 1080, 1), 0);
    EXPECT_EQ(sdk.lastInitParams.mfx.CodecId, mfxU32(MFX_CODEC_HEVC));
    Output header;
    encoder.header(header.bytes.data(), &header.length);
    std::vector<uint8_t> expected = sdk.vps;
    expected.insert(expected.end(), sdk.sps.begin(), sdk.sps.end());
    expected.insert(expected.end(), sdk.pps.begin(), sdk.pps.end());
    EXPECT_EQ(std::vector<uint8_t>(header.bytes.begin(), header.bytes.begin() + header.length),
              expected);
}

TEST(QsvEncoder, DefaultBitrateIsTheHardwareRule)
{
    FakeMfxSdk sdk;
    QSVEncoder at60;
    ASSERT_EQ(at60.init(1280, 720, 0, 60, 0, 1920, 1080, 0), 0);
    // The SDK takes kilobits: 1280 * 720 * 8.5 = 7833600 bits, cut to 7833. At 20 frames the
    // factor is 5.5, and 5068800 is cut to 5068.
    EXPECT_EQ(sdk.lastInitParams.mfx.TargetKbps, 7833);
    at60.close();
    QSVEncoder at20;
    ASSERT_EQ(at20.init(1280, 720, 0, 20, 0, 1920, 1080, 0), 0);
    EXPECT_EQ(sdk.lastInitParams.mfx.TargetKbps, 5068);
}

// Soft answers give no output; a lost or failed device, or one that stays
// busy, is a failure so that the session falls back to software.
TEST(QsvEncoder, EncodeResultsSoftAndHard)
{
    struct Case {
        const char *name;
        // How many times the fake answers busy before it takes the picture. encode tries again on
        // busy, so 3 still gives a picture.
        int busyAnswers;
        // Scripted answers to the submission; an empty list means success. Wanting more data is
        // normal and gives 0, while a device error comes back to the caller unchanged.
        std::vector<mfxStatus> encodeResults;
        // The result of waiting for a submitted picture. A failure here is hard as well, although
        // the submission itself succeeded.
        mfxStatus syncResult;
        int expectResult;
        bool expectOutput;
    } cases[] = {
        {"success", 0, {}, MFX_ERR_NONE, 0, true},
        {"busy a few times", 3, {}, MFX_ERR_NONE, 0, true},
        {"more data", 0, {MFX_ERR_MORE_DATA}, MFX_ERR_NONE, 0, false},
        {"device lost", 0, {MFX_ERR_DEVICE_LOST}, MFX_ERR_NONE, MFX_ERR_DEVICE_LOST, false},
        {"device failed", 0, {MFX_ERR_DEVICE_FAILED}, MFX_ERR_NONE, MFX_ERR_DEVICE_FAILED, false},
        {"gpu hang", 0, {MFX_ERR_GPU_HANG}, MFX_ERR_NONE, MFX_ERR_GPU_HANG, false},
        {"busy forever", 100000, {}, MFX_ERR_NONE, MFX_ERR_DEVICE_FAILED, false},
        {"sync fails", 0, {}, MFX_ERR_ABORTED, MFX_ERR_ABORTED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMfxSdk sdk;
        QSVEncoder encoder;
        ASSERT_EQ(encoder.init(64, 32, 0, 30, 0, 1920, 1080, 0), 0);
        // Scripted after init, so that only the one encode call below meets these answers.
        sdk.busyAnswers = c.busyAnswers;
        sdk.encodeResults = c.encodeResults;
        sdk.syncResult = c.syncResult;
        std::vector<uint8_t> frame = makePatternFrame(64, 32, 0);
        Output out;
        EXPECT_EQ(encoder.encode(frame.data(), out.bytes.data(), &out.length, 0), c.expectResult);
        EXPECT_EQ(out.length > 0, c.expectOutput);
        // This case has far more busy answers than encode will wait for. It gives up and reports
        // MFX_ERR_DEVICE_FAILED, a status the fake did not return; without the limit one picture
        // would block the caller for 100000 tries.
        if (c.busyAnswers > 1000) {
            EXPECT_LE(sdk.encodeCalls, 1002); // bounded retry
        }
    }
}

// A picture one byte too large costs only itself: encode returns 0 with no output, and the encoder
// stays usable.
TEST(QsvEncoder, PictureLargerThanTheCallersBufferIsDropped)
{
    FakeMfxSdk sdk;
    sdk.bufferSizeInKB = 4000;
    sdk.outputBytes = kEncoderOutputCapacity + 1;
    QSVEncoder encoder;
    ASSERT_EQ(encoder.init(64, 32, 0, 30, 0, 1920, 1080, 0), 0);
    std::vector<uint8_t> frame = makePatternFrame(64, 32, 0);
    Output out;
    EXPECT_EQ(encoder.encode(frame.data(), out.bytes.data(), &out.length, 0), 0);
    EXPECT_EQ(out.length, 0);
    // And the next picture comes out again.
    sdk.outputBytes = 200;
    EXPECT_EQ(encoder.encode(frame.data(), out.bytes.data(), &out.length, 0), 0);
    EXPECT_EQ(out.length, 200);
}

// The device's own status comes back from init. No session may stay open after that, and close
// returns 0 the first and the second time.
TEST(QsvEncoder, MissingDeviceFailsInitAndCloseIsSafe)
{
    FakeMfxSdk sdk;
    sdk.openDeviceResult = MFX_ERR_DEVICE_FAILED;
    QSVEncoder encoder;
    EXPECT_EQ(encoder.init(640, 360, 0, 30, 0, 1920, 1080, 0), MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(encoder.close(), 0);
    EXPECT_EQ(encoder.close(), 0);
    EXPECT_EQ(sdk.sessionsOpen, 0);
}

// The first session opens the device and stores it in the global handle; the second finds the
// handle set and is given the same device without opening another.
TEST(QsvDevice, SecondSessionReusesTheDevice)
{
    FakeMfxSdk sdk;
    // Minor comes before Major in this structure, so this asks for version 1.0.
    mfxVersion version{{0, 1}};
    mfxSession first = nullptr;
    mfxSession second = nullptr;
    mfxFrameAllocator allocator{};
    ASSERT_EQ(initializeSession(MFX_IMPL_HARDWARE_ANY, version, &first, &allocator,
                                &g_qsvDeviceHandle, false),
              MFX_ERR_NONE);
    ASSERT_EQ(initializeSession(MFX_IMPL_HARDWARE_ANY, version, &second, &allocator,
                                &g_qsvDeviceHandle, false),
              MFX_ERR_NONE);
    EXPECT_EQ(sdk.openDeviceCalls, 1);
    ASSERT_EQ(sdk.handlesGiven.size(), 2u);
    EXPECT_EQ(sdk.handlesGiven[0], sdk.handlesGiven[1]);
    // The handle is global, so it must be released and reset here; otherwise a later case would
    // find this one's device and open none of its own.
    cleanupHWDevices();
    EXPECT_EQ(g_qsvDeviceHandle, nullptr);
}

// Requests are judged by memory type and by format: system memory with NV12 or RGB4 is served,
// with or without the write flag, while video memory and P010 are refused.
TEST(QsvDevice, AllocatorLendsSystemMemoryOnly)
{
    struct Case {
        mfxU16 type;
        mfxU32 fourCC;
        mfxStatus expect;
    } cases[] = {
        {MFX_MEMTYPE_SYSTEM_MEMORY, MFX_FOURCC_NV12, MFX_ERR_NONE},
        {MFX_MEMTYPE_SYSTEM_MEMORY | kMemTypeAppWrite, MFX_FOURCC_RGB4, MFX_ERR_NONE},
        {MFX_MEMTYPE_VIDEO_MEMORY_PROCESSOR_TARGET, MFX_FOURCC_NV12, MFX_ERR_UNSUPPORTED},
        {MFX_MEMTYPE_SYSTEM_MEMORY, MFX_FOURCC_P010, MFX_ERR_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << c.fourCC);
        mfxFrameAllocRequest request{};
        request.Type = c.type;
        request.Info.FourCC = c.fourCC;
        request.Info.Width = 64;
        request.Info.Height = 32;
        request.NumFrameSuggested = 2;
        mfxFrameAllocResponse response{};
        ASSERT_EQ(systemAlloc(nullptr, &request, &response), c.expect);
        // A refused request has no frames to lock or free.
        if (c.expect != MFX_ERR_NONE) {
            continue;
        }
        EXPECT_EQ(response.NumFrameActual, 2);
        mfxFrameData data{};
        // The second of the two frames, which shows that each one can be locked by its own id.
        ASSERT_EQ(systemLock(nullptr, response.mids[1], &data), MFX_ERR_NONE);
        const mfxU32 pitch = (mfxU32(data.PitchHigh) << 16) | data.PitchLow;
        if (c.fourCC == MFX_FOURCC_NV12) {
            // NV12 puts one plane of interleaved U and V behind the luma rows. With 32 rows it
            // starts at pitch * 32, and V is the byte after U.
            EXPECT_EQ(data.U, data.Y + pitch * 32);
            EXPECT_EQ(data.V, data.U + 1);
        } else {
            // Here all pointers lie within one pixel, in the byte order B, G, R, A.
            EXPECT_EQ(data.G, data.B + 1);
            EXPECT_EQ(data.A, data.B + 3);
        }
        systemUnlock(nullptr, response.mids[1], &data);
        // Y shares its storage with R in mfxFrameData, so this check works for both formats.
        EXPECT_EQ(data.Y, nullptr);
        EXPECT_EQ(systemFree(nullptr, &response), MFX_ERR_NONE);
    }
}

TEST(QsvDevice, StatusTexts)
{
    // Success is reported without module and line; the known errors below append both.
    EXPECT_EQ(mfxStatusText(MFX_ERR_NONE, "m", 1), "\n No error.\n");
    EXPECT_EQ(mfxStatusText(MFX_ERR_DEVICE_LOST, "mod", 12), "\n HW device lost. mod 12\n");
    EXPECT_EQ(mfxStatusText(MFX_ERR_NULL_PTR, "mod", 3),
              "\n Null pointer.  Check filename/path + permissions? mod 3\n");
    // This code gets the general form, with the number itself in the text.
    EXPECT_EQ(mfxStatusText(mfxStatus(-21), "mod", 7), "\nError code -21,\tmod\t7\n\n");
}
