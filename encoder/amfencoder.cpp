/*
 * Prepares frames and buffers for AMFEncoderCore, which does the encoding. init() settles the
 * encoded size, allocates the picture, header buffer and scaler, then starts the core, which may
 * fill the header at once. Each encode() takes one of two paths: frames whose size changes are
 * scaled to YUV first, the others go on as BGRA. header() hands out what init() gathered, and
 * close() releases the buffers and ends the core's session.
 */
#include "encoder/amfencoder.h"

#include "core/loghub.h"
#include "encoder/amfencodercore.h"
#include "encoder/encodersizerule.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace
{

// The core receives only the buffer's pointer and assumes its own constant of 4096 bytes, so the
// two must stay equal.
constexpr int kHeaderCapacity = 4096;
// Outputs this large on the BGRA path mean pictures are piling up.
constexpr int kLargeOutputBytes = 307200;

} // namespace

AMFEncoder::AMFEncoder() : m_core(std::make_unique<AMFEncoderCore>()) {}

AMFEncoder::~AMFEncoder()
{
    close();
}

int AMFEncoder::init(int srcWidth, int srcHeight, int /*mode*/, int fps, int bitrate, int maxWidth,
                     int maxHeight, int codec)
{
    takeSizes(srcWidth, srcHeight, maxWidth, maxHeight, true);

    if (!allocateYuvPicture(encodedWidth(), encodedHeight(), m_picture, m_pictureBuffer)) {
        LOG_ERROR() << (m_picture ? "AMFEncoder: Failed to allocate frame buffer"
                                  : "AMFEncoder: Failed to allocate AVFrame");
        return -1;
    }
    m_headerBuffer.reset(static_cast<uint8_t *>(av_mallocz(kHeaderCapacity)));
    if (!m_headerBuffer) {
        LOG_ERROR() << "AMFEncoder: Failed to allocate extradata buffer";
        return -1;
    }
    m_scaler = createBgraToYuvScaler(srcWidth, srcHeight, encodedWidth(), encodedHeight());
    if (!m_scaler) {
        LOG_ERROR() << "AMFEncoder: Failed to create SwsContext";
        return -1;
    }
    // Cleared before the core starts, since the core's init() may write the length here through
    // params.headerSize.
    m_headerSize = 0;
    const int bitsPerSecond =
        bitrate >= 1
            ? bitrate
            : hardwareDefaultBitrate(srcWidth, srcHeight, encodedWidth(), encodedHeight(), fps);
    m_useBgra = (encodedWidth() == srcWidth && encodedHeight() == srcHeight) ? 1 : 0;

    AMFEncoderParams params;
    params.encodedWidth = encodedWidth();
    params.encodedHeight = encodedHeight();
    params.sourceWidth = srcWidth;
    params.sourceHeight = srcHeight;
    // Whole kilobits: 2500999 bits per second becomes 2500.
    params.bitrateKbps = bitsPerSecond / 1000;
    params.fps = fps;
    params.fpsDenominator = 1;
    params.fourCC = m_useBgra ? kFourCcBg24 : kFourCcNv12;
    params.headerBuffer = m_headerBuffer.get();
    params.headerSize = &m_headerSize;
    params.isHevc = codec == 1;
    const int result = m_core->init(&params);
    if (result != 0) {
        LOG_ERROR() << "AMFEncoder: Init encoder failed. Status: " << result;
        return result;
    }
    LOG_DEBUG() << "AMFEncoder: Init encoder success. UseRGB: " << m_useBgra;
    m_pending = 0;
    return 0;
}

// Leaves both outputs untouched and still returns 0 when no header was gathered; out needs room
// for up to 4096 bytes.
int AMFEncoder::header(uint8_t *out, int *outLen)
{
    if (out && outLen && m_headerSize > 0 && m_headerBuffer) {
        std::memcpy(out, m_headerBuffer.get(), size_t(m_headerSize));
        *outLen = m_headerSize;
    }
    return 0;
}

int AMFEncoder::encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame)
{
    if (!m_useBgra && m_scaler && m_picture) {
        // The scaler must not be given a null frame; the core refuses it, logs and returns -1.
        if (!frame) {
            return m_core->encodeYuv(nullptr, out, outLen, forceKeyFrame != 0);
        }
        scaleBgraFrame(m_scaler.get(), frame, sourceWidth(), sourceHeight(), m_picture->data,
                       m_picture->linesize);
        return m_core->encodeYuv(m_picture.get(), out, outLen, forceKeyFrame != 0);
    }
    // Goes up with each BGRA call and down again when a length is reported, so it grows while
    // calls give no output.
    ++m_pending;
    const int result = m_core->encodeBgra(frame, out, outLen, forceKeyFrame != 0);
    if (outLen && *outLen != 0) {
        --m_pending;
    }
    if (outLen && *outLen >= kLargeOutputBytes) {
        LOG_ERROR() << "EncodeFrame cache " << m_pending << " ,length " << *outLen;
    }
    return result;
}

int AMFEncoder::close()
{
    m_scaler.reset();
    m_picture.reset();
    m_pictureBuffer.reset();
    m_headerBuffer.reset();
    m_headerSize = 0;
    if (m_core) {
        m_core->close();
    }
    return 0;
}
