#pragma once

#include "encoder/amfruntime.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;

// What the AMF front hands to the core.
struct AMFEncoderParams {
    int32_t encodedWidth = 0;
    int32_t encodedHeight = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t bitrateKbps = 0;
    int32_t fps = 0;
    int32_t fpsDenominator = 1;
    uint32_t fourCC = 0; // kFourCcBg24 for BGRA input, kFourCcNv12 otherwise
    uint8_t *headerBuffer = nullptr;
    int *headerSize = nullptr;
    bool isHevc = false;
};

constexpr uint32_t fourCc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}
constexpr uint32_t kFourCcBg24 = fourCc('B', 'G', '2', '4');
constexpr uint32_t kFourCcNv12 = fourCc('N', 'V', '1', '2');

// The AMF context, the encoder component, the optional converter (BGRA to
// NV12 on the chip), the submit and query loops and the parameter sets.
// Thread: the casting session's video worker. Every method returns 0 or -1
// and logs its own failures. Soft conditions (nothing ready within the wait
// limit, input still full after a drain, an output of a bad size, a query
// error) give no output and 0; a lost or failed device is -1.
class AMFEncoderCore
{
public:
    AMFEncoderCore() = default;
    ~AMFEncoderCore();
    AMFEncoderCore(const AMFEncoderCore &) = delete;
    AMFEncoderCore &operator=(const AMFEncoderCore &) = delete;

    int init(AMFEncoderParams *params);
    int encodeBgra(const uint8_t *frame, uint8_t *out, int *outLen, bool forceKeyFrame);
    int encodeYuv(const AVFrame *picture, uint8_t *out, int *outLen, bool forceKeyFrame);
    void close();

    bool usesConverter() const { return m_usesConverter != 0; }
    int inputFormat() const { return m_inputFormat; }

private:
    int setEncoderProperties(int fps, int bitrateKbps);
    void setProperty(const char *name, const AmfVariant &value, const char *messageName);
    void setPictureProperties(AmfData &surface, bool forceKeyFrame);
    void warmUp();
    void copyExtraData();
    // Submits to the encoder; on "input full" drains and tries once more.
    // Returns 0 submitted, 1 still full, -1 failed (logged with the texts).
    int submitWithDrain(const AmfDataPtr &surface, const char *resubmitText,
                        const char *submitText);
    void drainOutputs();
    void receiveOutput(int maxWaits, uint8_t *out, int *outLen);
    uint64_t nextPts() const;
    // 0, or -1 when the last query said the device is gone.
    int finishEncode();

    std::unique_ptr<AmfContext> m_context;
    std::unique_ptr<AmfComponent> m_encoder;
    std::unique_ptr<AmfComponent> m_converter;
    uint8_t m_initialised = 0;
    uint8_t m_usesConverter = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_sourceWidth = 0;
    uint32_t m_sourceHeight = 0;
    uint8_t *m_headerBuffer = nullptr;
    int *m_paramsHeaderSize = nullptr;
    int32_t m_headerSize = 0;
    uint64_t m_frameCounter = 0;
    uint8_t m_isHevc = 0;
    int32_t m_inputFormat = kAmfFormatNv12;
    int m_lastQueryResult = kAmfOk;
};

// Loads the runtime once per process (Debug lines on failure); true when the
// factory exists.
bool loadAmfFactory();

// 1 when the AMF runtime can be loaded, 0 when not; computed once.
int probeAmfSupport();

// Copies the HEVC parameter sets (VPS, SPS, PPS) that lead an access unit,
// each behind a 4-byte start code; stops at the first other unit or when the
// next would not fit. Returns the bytes written.
size_t annexBHeaderFilter(const uint8_t *input, size_t inputLength, uint8_t *output,
                          size_t capacity);

// The "InputQueueSize" for a frame rate.
int amfInputQueueSize(int fps);
