/*
 * Drives the AMF runtime as one encoder. init() loads the factory, creates the context, the
 * encoder and, where the encoder refuses BGRA, a converter, then tries to gather the stream
 * header. An encode call copies its frame into a fresh surface, submits it and polls for output,
 * draining the encoder once if its input is full. Errors met while polling are parked in
 * m_lastQueryResult, and finishEncode() turns only device failures into -1. The factory state is
 * shared by the process; the rest belongs to one core.
 */
#include "encoder/amfencodercore.h"

#include "core/loghub.h"
#include "encoder/iscreenencoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

// Size assumed for the caller's header buffer, which arrives as a bare pointer; the caller must
// allocate at least this much.
constexpr int kHeaderCapacity = 4096;
// A runtime that keeps handing out pictures must not hold a drain forever.
constexpr int kMaxDrainedOutputs = 100;

// Both are set together, on a successful load only. A failed load leaves them false, so the next
// call tries the library again.
bool s_factoryLoaded = false;
bool s_factoryAvailable = false;

void sleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// finishEncode() reports these two as -1; another polling error costs only that call's output.
bool isHardDeviceError(int result)
{
    return result == kAmfNoDevice || result == kAmfDeviceApiFailed;
}

// Shared by the probe (Debug) and the core's init (Error).
bool loadFactoryLogging(LogLevel level)
{
    if (s_factoryLoaded) {
        return s_factoryAvailable;
    }
    const AmfRuntime::LoadResult load = amfRuntime().loadFactory();
    switch (load.stage) {
    case AmfRuntime::LoadStage::Loaded:
        s_factoryLoaded = true;
        s_factoryAvailable = true;
        LOG_DEBUG() << "AMFEncoder: AMF Factory initialized successfully";
        return true;
    case AmfRuntime::LoadStage::NoLibrary:
        KIVRUN_LOG(level) << "AMFEncoder: Failed to load AMF DLL: " << kAmfLibraryName;
        return false;
    case AmfRuntime::LoadStage::NoEntryPoint:
        KIVRUN_LOG(level) << "AMFEncoder: Failed to get AMFInit function";
        return false;
    case AmfRuntime::LoadStage::InitFailed:
        KIVRUN_LOG(level) << "AMFEncoder: Failed to initialize AMF Factory. Error: " << load.result;
        return false;
    }
    return false;
}

} // namespace

// Makes the next load go to the runtime again. The answer kept by probeAmfSupport() is not
// touched, so a probe that has already run keeps its result.
void resetAmfFactoryState()
{
    s_factoryLoaded = false;
    s_factoryAvailable = false;
}

bool loadAmfFactory()
{
    return loadFactoryLogging(LogLevel::Debug);
}

// Asks once per process: -1 means not yet asked, and the first answer, 0 or 1, is returned from
// then on, even if a later load would end differently.
int probeAmfSupport()
{
    static int s_supported = -1;
    if (s_supported == -1) {
        AMFEncoderCore core;
        s_supported = loadAmfFactory() ? 1 : 0;
    }
    return s_supported;
}

// 24 fps gives 3, 30 gives 4 and 60 gives 6. A rate of zero or below is treated like 30 to 59.
int amfInputQueueSize(int fps)
{
    if (fps <= 0) {
        return 4;
    }
    if (fps < 30) {
        return 3;
    }
    if (fps < 60) {
        return 4;
    }
    return 6;
}

// Copies the leading HEVC parameter sets (VPS, SPS and PPS, types 32 to 34) out of an Annex B
// stream and stops at the first unit of another type. Each unit gets a four-byte start code
// whatever it had: 00 00 01 40 01 00 00 00 01 26 gives 00 00 00 01 40 01 and returns 6, as 0x26 is
// type 19. Null pointers, no start code or no leading parameter set give 0.
size_t annexBHeaderFilter(const uint8_t *input, size_t inputLength, uint8_t *output,
                          size_t capacity)
{
    if (!input || !output) {
        return 0;
    }
    // Position of the next start code at or after from (inputLength: none),
    // with its length.
    auto findStartCode = [&](size_t from, size_t *codeLength) {
        for (size_t p = from; p + 3 <= inputLength; ++p) {
            if (input[p] != 0 || input[p + 1] != 0) {
                continue;
            }
            if (input[p + 2] == 1) {
                *codeLength = 3;
                return p;
            }
            // The four-byte form is met at its first zero, so that zero counts as part of the
            // start code and is not left on the end of the previous unit.
            if (p + 4 <= inputLength && input[p + 2] == 0 && input[p + 3] == 1) {
                *codeLength = 4;
                return p;
            }
        }
        *codeLength = 0;
        return inputLength;
    };
    size_t written = 0;
    size_t codeLength = 0;
    size_t position = findStartCode(0, &codeLength);
    while (position < inputLength) {
        const size_t unitStart = position + codeLength;
        if (unitStart >= inputLength) {
            break;
        }
        // The unit type is the six bits below the top bit of the first byte: 0x42 >> 1 is 33, an
        // SPS.
        const int type = (input[unitStart] >> 1) & 0x3F;
        if (type < 32 || type > 34) {
            break;
        }
        size_t nextCodeLength = 0;
        const size_t next = findStartCode(unitStart, &nextCodeLength);
        const size_t unitLength = next - unitStart;
        // A unit is copied whole or not at all; one that would not fit ends the copy, and the
        // units before it are kept.
        if (written + 4 + unitLength > capacity) {
            break;
        }
        static const uint8_t kStartCode[4] = {0, 0, 0, 1};
        std::memcpy(output + written, kStartCode, 4);
        std::memcpy(output + written + 4, input + unitStart, unitLength);
        written += 4 + unitLength;
        position = next;
        codeLength = nextCodeLength;
    }
    return written;
}

AMFEncoderCore::~AMFEncoderCore()
{
    close();
}

// A refused property is logged and otherwise ignored, so it does not stop init(). messageName
// serves the log alone. Needs m_encoder.
void AMFEncoderCore::setProperty(const char *name, const AmfVariant &value, const char *messageName)
{
    if (m_encoder->setProperty(name, value) != kAmfOk) {
        if (m_isHevc) {
            LOG_WARN() << (QStringLiteral("AMFEncoder HEVC: Failed to set ") +
                           QLatin1String(messageName));
        } else {
            LOG_WARN() << (QStringLiteral("AMFEncoder: Failed to set ") +
                           QLatin1String(messageName) + QStringLiteral(" property"));
        }
    }
}

// Runs once the encoder component exists and m_width and m_height are stored, and before the
// encoder's own init(). The codecs use mostly different property names, and some values differ
// too, so each branch has to be changed by itself.
int AMFEncoderCore::setEncoderProperties(int fps, int bitrateKbps)
{
    if (!m_encoder) {
        LOG_ERROR() << "AMFEncoder: Failed to initialize encoder parameters";
        return -1;
    }
    const int queueSize = amfInputQueueSize(fps);
    // Widened before multiplying, since the peak can pass 32 bits: 8000 kbps gives 8000000 and
    // 16000000, but 1100000 kbps gives a peak of 2200000000.
    const int64_t target = int64_t(bitrateKbps) * 1000;
    const int64_t peak = int64_t(bitrateKbps) * 2000;
    const AmfVariant frameSize = AmfVariant::fromSize(int32_t(m_width), int32_t(m_height));
    const AmfVariant frameRate = AmfVariant::fromRate(fps, 1);
    if (!m_isHevc) {
        setProperty("LowLatencyInternal", AmfVariant::fromBool(true), "LOWLATENCY_MODE");
        if (m_encoder->setProperty("InputQueueSize", AmfVariant::fromInt(queueSize)) != kAmfOk) {
            LOG_WARN() << "AMFEncoder: Failed to set INPUT_QUEUE_SIZE property";
        } else {
            LOG_DEBUG() << "AMFEncoder: INPUT_QUEUE_SIZE set to " << queueSize << " frames";
        }
        setProperty("Profile", AmfVariant::fromInt(77), "PROFILE");
        setProperty("ProfileLevel", AmfVariant::fromInt(41), "PROFILE_LEVEL");
        setProperty("TargetBitrate", AmfVariant::fromInt(target), "TARGET_BITRATE");
        setProperty("PeakBitrate", AmfVariant::fromInt(peak), "PEAK_BITRATE");
        setProperty("FrameSize", frameSize, "FRAMESIZE");
        setProperty("FrameRate", frameRate, "FRAMERATE");
        setProperty("RateControlMethod", AmfVariant::fromInt(1), "RATE_CONTROL_METHOD");
        setProperty("EnforceHRD", AmfVariant::fromBool(false), "ENFORCE_HRD");
        setProperty("FillerDataEnable", AmfVariant::fromBool(false), "FILLER_DATA_ENABLE");
        setProperty("RateControlSkipFrameEnable", AmfVariant::fromBool(false),
                    "RATE_CONTROL_SKIP_FRAME_ENABLE");
        setProperty("IDRPeriod", AmfVariant::fromInt(86400), "IDR_PERIOD");
        setProperty("IntraPeriod", AmfVariant::fromInt(0), "INTRA_PERIOD");
        setProperty("HeaderInsertionSpacing", AmfVariant::fromInt(0), "HEADER_INSERTION_SPACING");
        setProperty("BPicturesPattern", AmfVariant::fromInt(0), "B_PIC_PATTERN");
        setProperty("QualityPreset", AmfVariant::fromInt(1), "QUALITY_PRESET");
        setProperty("MinQP", AmfVariant::fromInt(20), "MIN_QP");
        setProperty("MaxQP", AmfVariant::fromInt(45), "MAX_QP");
        setProperty("DeBlockingFilter", AmfVariant::fromBool(false), "DE_BLOCKING_FILTER");
        setProperty("QueryTimeout", AmfVariant::fromInt(0), "QUERY_TIMEOUT");
    } else {
        setProperty("HevcUsage", AmfVariant::fromInt(2), "USAGE");
        setProperty("LowLatencyInternal", AmfVariant::fromBool(true), "LOWLATENCY_MODE");
        setProperty("HevcInputQueueSize", AmfVariant::fromInt(queueSize), "INPUT_QUEUE_SIZE");
        setProperty("HevcProfile", AmfVariant::fromInt(1), "PROFILE");
        setProperty("HevcProfileLevel", AmfVariant::fromInt(153), "PROFILE_LEVEL");
        setProperty("HevcTargetBitrate", AmfVariant::fromInt(target), "TARGET_BITRATE");
        setProperty("HevcPeakBitrate", AmfVariant::fromInt(peak), "PEAK_BITRATE");
        setProperty("HevcFrameSize", frameSize, "FRAMESIZE");
        setProperty("HevcFrameRate", frameRate, "FRAMERATE");
        setProperty("HevcRateControlMethod", AmfVariant::fromInt(3), "RATE_CONTROL_METHOD");
        setProperty("HevcEnforceHRD", AmfVariant::fromBool(false), "ENFORCE_HRD");
        setProperty("HevcFillerDataEnable", AmfVariant::fromBool(false), "FILLER_DATA_ENABLE");
        setProperty("HevcRateControlSkipFrameEnable", AmfVariant::fromBool(false),
                    "RATE_CONTROL_SKIP_FRAME_ENABLE");
        setProperty("HevcGOPSize", AmfVariant::fromInt(0), "GOP_SIZE");
        setProperty("HevcGOPSPerIDR", AmfVariant::fromInt(0), "NUM_GOPS_PER_IDR");
        setProperty("HevcHeaderInsertionMode", AmfVariant::fromInt(2), "HEADER_INSERTION_MODE");
        setProperty("HevcQualityPreset", AmfVariant::fromInt(10), "QUALITY_PRESET");
        setProperty("HevcMaxNumRefFrames", AmfVariant::fromInt(1), "MAX_NUM_REFRAMES");
        setProperty("HevcMinQP_P", AmfVariant::fromInt(20), "MIN_QP_P");
        setProperty("HevcMaxQP_P", AmfVariant::fromInt(45), "MAX_QP_P");
        setProperty("HevcDeBlockingFilter", AmfVariant::fromBool(true),
                    "DE_BLOCKING_FILTER_DISABLE");
        setProperty("HevcQueryTimeout", AmfVariant::fromInt(0), "QUERY_TIMEOUT");
    }
    return 0;
}

// Returns 0 or -1. A failure part way leaves the objects made so far in their members, where
// close() or the destructor ends them. A header that could not be gathered is not a failure; the
// caller's length then stays as it was.
int AMFEncoderCore::init(AMFEncoderParams *params)
{
    if (!params) {
        LOG_ERROR() << "AMFEncoder: Invalid options";
        return -1;
    }
    m_isHevc = params->isHevc ? 1 : 0;
    if (!loadFactoryLogging(LogLevel::Error)) {
        return -1;
    }
    int result = amfRuntime().createContext(&m_context);
    if (result != kAmfOk || !m_context) {
        LOG_ERROR() << "AMFEncoder: Failed to create AMF Context. Error: " << result;
        return -1;
    }
    // On this platform the context brings up its own device (Vulkan): there
    // is no separate device to create or borrow.
    result = m_context->initDevice();
    if (result != kAmfOk) {
        LOG_ERROR() << "AMFEncoder: Failed to initialize AMF Context with DX11. Error: " << result;
        return -1;
    }
    const char *componentId = m_isHevc ? "AMFVideoEncoderHW_HEVC" : "AMFVideoEncoderVCE_AVC";
    result = m_context->createComponent(componentId, &m_encoder);
    if (result != kAmfOk || !m_encoder) {
        LOG_ERROR() << "AMFEncoder: Failed to create encoder component. Error: " << result;
        return -1;
    }
    // These must be in place first: setEncoderProperties() reads the size, and the header steps
    // write through the two pointers.
    m_width = uint32_t(params->encodedWidth);
    m_height = uint32_t(params->encodedHeight);
    m_sourceWidth = uint32_t(params->sourceWidth);
    m_sourceHeight = uint32_t(params->sourceHeight);
    m_headerBuffer = params->headerBuffer;
    m_paramsHeaderSize = params->headerSize;
    m_usesConverter = params->fourCC == kFourCcBg24 ? 1 : 0;

    if (setEncoderProperties(params->fps, params->bitrateKbps) != 0) {
        return -1;
    }

    // BGRA is offered to the encoder first. If it refuses, the same encoder is started with NV12,
    // and a converter takes BGRA at the source size and gives NV12 at the encoded size.
    // m_usesConverter goes back to 0 only when the encoder accepts BGRA, and encodeBgra() picks
    // its path by it.
    if (params->fourCC == kFourCcBg24) {
        result = m_encoder->init(kAmfFormatBgra, int(m_width), int(m_height));
        if (result == kAmfOk) {
            LOG_DEBUG() << "AMFEncoder: Successfully initialized with BGRA format - no converter "
                           "needed";
            m_usesConverter = 0;
            // warmUp() allocates its surface in this format, so it has to name what the encoder
            // was started with.
            m_inputFormat = kAmfFormatBgra;
        } else {
            LOG_DEBUG() << "AMFEncoder: BGRA format not supported, falling back to NV12 with "
                           "converter. Error: "
                        << result;
            result = m_context->createComponent("AMFVideoConverter", &m_converter);
            if (result != kAmfOk || !m_converter) {
                LOG_ERROR() << "AMFEncoder: Failed to create converter component. Error: "
                            << result;
                return -1;
            }
            m_converter->setProperty("OutputFormat", AmfVariant::fromInt(kAmfFormatNv12));
            m_converter->setProperty("OutputSize",
                                     AmfVariant::fromSize(int32_t(m_width), int32_t(m_height)));
            result = m_converter->init(kAmfFormatBgra, int(m_sourceWidth), int(m_sourceHeight));
            if (result != kAmfOk) {
                LOG_ERROR() << "AMFEncoder: Failed to initialize converter. Error: " << result;
                return -1;
            }
            result = m_encoder->init(kAmfFormatNv12, int(m_width), int(m_height));
            if (result != kAmfOk) {
                LOG_ERROR() << "AMFEncoder: Failed to initialize encoder. Error: " << result;
                return -1;
            }
            m_inputFormat = kAmfFormatNv12;
        }
    } else {
        result = m_encoder->init(kAmfFormatNv12, int(m_width), int(m_height));
        if (result != kAmfOk) {
            LOG_ERROR() << "AMFEncoder: Failed to initialize encoder. Error: " << result;
            return -1;
        }
        m_inputFormat = kAmfFormatNv12;
    }

    // HEVC takes its header from an output picture, so it warms up every time. AVC asks for the
    // ExtraData property first and warms up only if that holds no object.
    if (m_isHevc) {
        warmUp();
    } else {
        AmfVariant extraData;
        const int read = m_encoder->getProperty("ExtraData", &extraData);
        if (read != kAmfOk || extraData.type != AmfVariant::Type::Interface || !extraData.object) {
            LOG_WARN() << "AMFEncoder: AVC extradata empty after Init, submitting warm-up IDR "
                          "frame";
            warmUp();
        } else {
            copyExtraData();
        }
    }

    // Set last: both encode calls refuse to run while it is 0, so an encoder whose first init()
    // failed gets no frames.
    m_initialised = 1;
    m_frameCounter = 0;
    LOG_DEBUG() << (QStringLiteral("AMFEncoder: Encoder initialized successfully. Width: %1, "
                                   "Height: %2, Bitrate: %3 kbps")
                        .arg(m_width)
                        .arg(m_height)
                        .arg(params->bitrateKbps));
    return 0;
}

// Copies the encoder's ExtraData to the caller's header buffer. Data that is absent, not a buffer,
// empty or longer than 4096 bytes leaves header and length as they were; it is never cut short.
void AMFEncoderCore::copyExtraData()
{
    AmfVariant extraData;
    if (m_encoder->getProperty("ExtraData", &extraData) != kAmfOk ||
        extraData.type != AmfVariant::Type::Interface || !extraData.object ||
        !extraData.object->isBuffer()) {
        return;
    }
    const size_t size = extraData.object->bufferSize();
    if (m_headerBuffer && size >= 1 && size <= size_t(kHeaderCapacity)) {
        std::memcpy(m_headerBuffer, extraData.object->bufferData(), size);
        m_headerSize = int32_t(size);
        if (m_paramsHeaderSize) {
            *m_paramsHeaderSize = m_headerSize;
        }
    }
}

// Called for each surface, because these settings are put on the surface and not on the encoder.
// Type 2 is the one encodeYuv() logs as an IDR.
void AMFEncoderCore::setPictureProperties(AmfData &surface, bool forceKeyFrame)
{
    surface.setProperty(m_isHevc ? "HevcInsertAUD" : "InsertAUD", AmfVariant::fromBool(false));
    if (forceKeyFrame) {
        surface.setProperty(m_isHevc ? "HevcForcePictureType" : "ForcePictureType",
                            AmfVariant::fromInt(2));
    }
}

// Pushes one blank key frame through the encoder to obtain the header before the first real
// picture. An output that arrives in time serves the header only and is then released. Failures
// are logged and do not fail init().
void AMFEncoderCore::warmUp()
{
    AmfDataPtr surface;
    int result = m_context->allocSurface(kAmfMemoryHost, m_inputFormat, int(m_width), int(m_height),
                                         &surface);
    if (result != kAmfOk || !surface) {
        LOG_ERROR() << "AMFEncoder WarmupFrame: AllocSurface failed res=" << result;
        return;
    }
    // Black in NV12 is luma 0 with chroma at 128, its neutral value; zero chroma would give green.
    // The interleaved chroma plane has half as many rows, so pitch 2048 and height 1080 fill 2048
    // * 540 bytes.
    int pitch = 0;
    if (m_inputFormat == kAmfFormatNv12) {
        if (uint8_t *y = surface->plane(kAmfPlaneY, &pitch)) {
            std::memset(y, 0, size_t(pitch) * m_height);
        }
        if (uint8_t *uv = surface->plane(kAmfPlaneUv, &pitch)) {
            std::memset(uv, 128, size_t(pitch) * m_height / 2);
        }
    } else if (uint8_t *packed = surface->plane(kAmfPlanePacked, &pitch)) {
        std::memset(packed, 0, size_t(pitch) * m_height);
    }
    surface->setPts(0);
    setPictureProperties(*surface, true);
    result = m_encoder->submitInput(surface);
    if (result != kAmfOk && result != kAmfInputFull) {
        LOG_ERROR() << "AMFEncoder: warmup SubmitInput failed res=" << result;
        return;
    }
    AmfDataPtr output;
    // Up to 200 tries with a sleep of at least 1 ms after each empty one, so init() can block for
    // 200 ms or more. The pointer alone decides; the result code is not looked at.
    for (int attempt = 0; attempt < 200; ++attempt) {
        output.reset();
        m_encoder->queryOutput(&output);
        if (output) {
            break;
        }
        sleepOneMillisecond();
    }
    if (!output) {
        LOG_ERROR() << "AMFEncoder: warmup no output after 200ms";
        return;
    }
    // With a picture out, AVC reads ExtraData again, while HEVC takes the header from the front of
    // the picture's own bytes.
    if (!m_isHevc) {
        copyExtraData();
        return;
    }
    if (output->isBuffer() && output->bufferSize() > 0 && m_headerBuffer) {
        const size_t written = annexBHeaderFilter(output->bufferData(), output->bufferSize(),
                                                  m_headerBuffer, kHeaderCapacity);
        if (written > 0) {
            m_headerSize = int32_t(written);
            if (m_paramsHeaderSize) {
                *m_paramsHeaderSize = m_headerSize;
            }
        }
    }
}

// Counts 10000000 units to the second at 60 pictures per second. Multiplying before dividing keeps
// rounding from adding up: counter 3 gives 500000, where 3 * 166666 would give 499998.
uint64_t AMFEncoderCore::nextPts() const
{
    return m_frameCounter * 10000000ull / 60ull;
}

// Throws away finished outputs to free room in the encoder. Stops at the first empty or failed
// query, and after 100 pictures at the latest.
void AMFEncoderCore::drainOutputs()
{
    for (int drained = 0; drained < kMaxDrainedOutputs; ++drained) {
        AmfDataPtr output;
        if (m_encoder->queryOutput(&output) != kAmfOk || !output) {
            return;
        }
    }
}

// Returns 0 when the encoder took the surface, 1 when it was still full after one drain, and -1 on
// another error. On 1 the picture is dropped, and the callers report success with an empty output.
int AMFEncoderCore::submitWithDrain(const AmfDataPtr &surface, const char *resubmitText,
                                    const char *submitText)
{
    int result = m_encoder->submitInput(surface);
    if (result == kAmfInputFull) {
        // The dropped pictures are lost; the stream goes on with this one.
        drainOutputs();
        result = m_encoder->submitInput(surface);
        if (result == kAmfInputFull) {
            return 1;
        }
        if (result != kAmfOk) {
            LOG_ERROR() << resubmitText << result;
            return -1;
        }
        return 0;
    }
    if (result != kAmfOk) {
        LOG_ERROR() << submitText << result;
        return -1;
    }
    return 0;
}

// Polls for one picture and copies it to out, which must hold kEncoderOutputCapacity bytes. With
// maxWaits 30 it sleeps at most 30 times and gives up on the 31st empty answer; data that is not a
// buffer uses up attempts without a sleep, and 62 attempts end the loop. Running out of time is no
// error: the length is 0.
void AMFEncoderCore::receiveOutput(int maxWaits, uint8_t *out, int *outLen)
{
    int waits = 0;
    // Data that is not a buffer is asked again, bounded like the waits.
    for (int attempt = 0; attempt <= 2 * maxWaits + 1; ++attempt) {
        AmfDataPtr output;
        const int result = m_encoder->queryOutput(&output);
        if (result == kAmfRepeat || result == kAmfNeedMoreInput) {
            if (++waits > maxWaits) {
                break;
            }
            sleepOneMillisecond();
            continue;
        }
        if (result != kAmfOk || !output) {
            LOG_WARN() << "AMFEncoder: QueryOutput returned error: " << result;
            // Kept for finishEncode(), since this method returns nothing itself.
            m_lastQueryResult = result;
            *outLen = 0;
            return;
        }
        if (!output->isBuffer()) {
            continue;
        }
        const size_t size = output->bufferSize();
        if (size >= 1 && size <= size_t(kEncoderOutputCapacity)) {
            std::memcpy(out, output->bufferData(), size);
            *outLen = int(size);
        } else {
            LOG_WARN() << "AMFEncoder: Output buffer too large: " << qulonglong(size);
            *outLen = 0;
        }
        return;
    }
    *outLen = 0;
}

// Takes the stored polling result and resets it, so an error is reported by one call and does not
// fail the next.
int AMFEncoderCore::finishEncode()
{
    const int result = m_lastQueryResult;
    m_lastQueryResult = kAmfOk;
    if (isHardDeviceError(result)) {
        LOG_ERROR() << "AMFEncoder: device lost or failed, result" << result;
        return -1;
    }
    return 0;
}

// Encodes one tightly packed BGRA frame of the source size, so frame must hold width * 4 * height
// bytes. Returns -1 when the surface, converter or submission fails or the device is lost; 0
// stands for a picture or, with length 0, for none.
int AMFEncoderCore::encodeBgra(const uint8_t *frame, uint8_t *out, int *outLen, bool forceKeyFrame)
{
    if (!frame || !out || !outLen || !m_initialised || !m_encoder || !m_context) {
        LOG_ERROR() << "AMFEncoder: Invalid parameters for EncodeFrame (RGB)";
        return -1;
    }
    AmfDataPtr surface;
    int result = m_context->allocSurface(kAmfMemoryHost, kAmfFormatBgra, int(m_sourceWidth),
                                         int(m_sourceHeight), &surface);
    int pitch = 0;
    uint8_t *packed = surface ? surface->plane(kAmfPlanePacked, &pitch) : nullptr;
    if (result != kAmfOk || !surface || !packed || pitch < int(m_sourceWidth) * 4) {
        LOG_ERROR() << "AMFEncoder: Failed to allocate RGB surface. Error: " << result;
        return -1;
    }
    // Copied row by row because the surface's rows may be longer: at width 1366 a frame row has
    // 5464 bytes, and with a pitch of 5632 row 1 goes from offset 5464 to offset 5632.
    const size_t rowBytes = size_t(m_sourceWidth) * 4;
    for (uint32_t row = 0; row < m_sourceHeight; ++row) {
        std::memcpy(packed + size_t(row) * size_t(pitch), frame + row * rowBytes, rowBytes);
    }
    surface->setPts(nextPts());

    if (!m_usesConverter) {
        setPictureProperties(*surface, forceKeyFrame);
        const int submitted = submitWithDrain(
            surface, "AMFEncoder: Failed to resubmit RGB input after drain. Error: ",
            "AMFEncoder: Failed to submit RGB input to encoder. Error: ");
        if (submitted < 0) {
            return -1;
        }
        if (submitted > 0) {
            *outLen = 0;
            return 0;
        }
    } else {
        if (!m_converter) {
            LOG_ERROR() << "AMFEncoder: Invalid state - RGB input but no converter and encoder "
                           "doesn't support BGRA";
            return -1;
        }
        result = m_converter->submitInput(surface);
        if (result != kAmfOk && result != kAmfInputFull) {
            LOG_ERROR() << "AMFEncoder: Failed to submit RGB input to converter. Error: " << result;
            return -1;
        }
        AmfDataPtr converted;
        result = m_converter->queryOutput(&converted);
        if (result != kAmfOk || !converted) {
            LOG_ERROR() << "AMFEncoder: Failed to get NV12 output from converter. Error: "
                        << result;
            return -1;
        }
        if (!converted->isSurface()) {
            LOG_ERROR() << "AMFEncoder: Failed to convert output data to surface";
            return -1;
        }
        // The settings go on the converted surface, as that is the one the encoder receives.
        setPictureProperties(*converted, forceKeyFrame);
        const int submitted = submitWithDrain(
            converted, "AMFEncoder: Failed to resubmit NV12 input after drain. Error: ",
            "AMFEncoder: Failed to submit NV12 input to encoder. Error: ");
        if (submitted < 0) {
            return -1;
        }
        if (submitted > 0) {
            *outLen = 0;
            return 0;
        }
    }
    receiveOutput(100, out, outLen);
    return finishEncode();
}

// Encodes one YUV 4:2:0 picture with three separate planes, which are woven into an NV12 surface.
// If an earlier picture is ready, that one is returned and the new one only submitted, so output
// can run behind input.
int AMFEncoderCore::encodeYuv(const AVFrame *picture, uint8_t *out, int *outLen, bool forceKeyFrame)
{
    if (!picture || !out || !outLen || !m_initialised || !m_encoder || !m_context) {
        LOG_ERROR() << "AMFEncoder: Invalid parameters for EncodeFrame";
        return -1;
    }
    AmfDataPtr surface;
    const int result = m_context->allocSurface(kAmfMemoryHost, kAmfFormatNv12, int(m_width),
                                               int(m_height), &surface);
    int lumaPitch = 0;
    int chromaPitch = 0;
    uint8_t *luma = surface ? surface->plane(kAmfPlaneY, &lumaPitch) : nullptr;
    uint8_t *chroma = surface ? surface->plane(kAmfPlaneUv, &chromaPitch) : nullptr;
    // The copy stays inside both the picture and the surface.
    const uint32_t width = std::min<uint32_t>(m_width, uint32_t(picture->width));
    const uint32_t height = std::min<uint32_t>(m_height, uint32_t(picture->height));
    // The chroma plane needs two bytes for each pair of columns, so an odd width is rounded down:
    // 1919 needs 1918.
    if (result != kAmfOk || !surface || !luma || !chroma || lumaPitch < int(width) ||
        chromaPitch < int(width & ~1u)) {
        LOG_ERROR() << "AMFEncoder: Failed to allocate input surface. Error: " << result;
        return -1;
    }
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(luma + size_t(row) * size_t(lumaPitch),
                    picture->data[0] + size_t(row) * size_t(picture->linesize[0]), width);
    }
    // One U and one V byte serve each 2 by 2 block and alternate in the target: u0 v0 u1 v1. Width
    // 6 and height 4 give 2 rows of 3 pairs.
    for (uint32_t row = 0; row < height / 2; ++row) {
        uint8_t *target = chroma + size_t(row) * size_t(chromaPitch);
        const uint8_t *u = picture->data[1] + size_t(row) * size_t(picture->linesize[1]);
        const uint8_t *v = picture->data[2] + size_t(row) * size_t(picture->linesize[2]);
        for (uint32_t column = 0; column < width / 2; ++column) {
            target[2 * column] = u[column];
            target[2 * column + 1] = v[column];
        }
    }
    surface->setPts(nextPts());
    setPictureProperties(*surface, false);
    if (forceKeyFrame) {
        surface->setProperty(m_isHevc ? "HevcForcePictureType" : "ForcePictureType",
                             AmfVariant::fromInt(2));
        LOG_DEBUG() << "AMFEncoder: Forcing frame " << qulonglong(m_frameCounter) << " as IDR";
    }

    // A picture left queued by an earlier call comes out first.
    AmfDataPtr queued;
    const int queuedResult = m_encoder->queryOutput(&queued);
    if (isHardDeviceError(queuedResult)) {
        m_lastQueryResult = queuedResult;
        return finishEncode();
    }
    if (queuedResult == kAmfOk && queued && queued->isBuffer() && queued->bufferSize() >= 1 &&
        queued->bufferSize() <= size_t(kEncoderOutputCapacity)) {
        std::memcpy(out, queued->bufferData(), queued->bufferSize());
        *outLen = int(queued->bufferSize());
        ++m_frameCounter;
        // No drain and no wait here: out already holds a picture, so if the encoder does not take
        // the new one, that one is lost and the call still returns 0.
        const int submitted = m_encoder->submitInput(surface);
        if (submitted != kAmfOk && submitted != kAmfInputFull) {
            LOG_WARN() << "AMFEncoder: Failed to submit input after returning cached frame. "
                          "Error: "
                       << submitted;
        }
        return 0;
    }
    const int submitted =
        submitWithDrain(surface, "AMFEncoder: Failed to resubmit input after drain. Error: ",
                        "AMFEncoder: Failed to submit input. Error: ");
    if (submitted < 0) {
        return -1;
    }
    if (submitted > 0) {
        *outLen = 0;
        return 0;
    }
    receiveOutput(30, out, outLen);
    return finishEncode();
}

// Ends encoder and converter before the context they were created from, each terminated before its
// pointer is dropped. A repeated call, such as the destructor's, finds nothing left to end. Encode
// calls made afterwards return -1.
void AMFEncoderCore::close()
{
    if (m_encoder) {
        m_encoder->terminate();
        m_encoder.reset();
    }
    if (m_converter) {
        m_converter->terminate();
        m_converter.reset();
    }
    if (m_context) {
        m_context->terminate();
        m_context.reset();
    }
    m_initialised = 0;
    m_usesConverter = 0;
}
