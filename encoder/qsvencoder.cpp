/*
 * Hands screen frames to Quick Sync along one of two paths. At equal source and encoded size it
 * proposes sending BGRA straight to QSVEncoderImpl; otherwise it first scales each frame into a
 * YUV picture on the processor. The implementation may overrule that choice during init() by
 * changing m_direct, which encode() then follows. It also receives pointers to the header buffer
 * and to m_headerSize, and header() copies from these.
 */
#include "encoder/qsvencoder.h"

#include "core/loghub.h"
#include "encoder/core/qsvencoderimpl.h"
#include "encoder/encodersizerule.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <cstring>

namespace
{

constexpr int kHeaderCapacity = 4096;

int alignTo64(int value)
{
    // 1366 becomes 1408, while 1920 is already a multiple of 64 and stays.
    return (value + 63) / 64 * 64;
}

} // namespace

void CFreeDeleter::operator()(uint8_t *p) const
{
    // Matches the std::calloc() in init(); delete must not be used on that memory.
    std::free(p);
}

// The implementation's constructor runs the trial session, so support is known before init().
QSVEncoder::QSVEncoder() : m_implementation(std::make_unique<QSVEncoderImpl>()) {}

QSVEncoder::~QSVEncoder()
{
    close();
}

int QSVEncoder::init(int srcWidth, int srcHeight, int /*mode*/, int fps, int bitrate, int maxWidth,
                     int maxHeight, int codec)
{
    takeSizes(srcWidth, srcHeight, maxWidth, maxHeight, false);
    // The SDK's records hold 16-bit sizes.
    if (encodedWidth() <= 0 || encodedHeight() <= 0 || srcWidth > 0xFFFF || srcHeight > 0xFFFF) {
        LOG_ERROR() << "QSVEncoder: unusable size" << srcWidth << "x" << srcHeight;
        return -15;
    }

    const int alignedWidth = alignTo64(encodedWidth());
    if (!allocateYuvPicture(alignedWidth, encodedHeight(), m_picture, m_pictureBuffer)) {
        LOG_ERROR() << "QSVEncoder: failed to allocate the picture";
        return -4;
    }
    m_headerSize = 0;
    m_headerBuffer.reset(static_cast<uint8_t *>(std::calloc(kHeaderCapacity, 1)));
    // The picture and the scaler are made even when the direct path is proposed, because the
    // implementation can still switch to YUV further down. Both use the aligned width and have to
    // agree on it.
    m_scaler = createBgraToYuvScaler(srcWidth, srcHeight, alignedWidth, encodedHeight());
    if (!m_headerBuffer || !m_scaler) {
        LOG_ERROR() << "QSVEncoder: failed to allocate the header buffer or the scaler";
        return -4;
    }
    const int bitsPerSecond =
        bitrate > 0
            ? bitrate
            : hardwareDefaultBitrate(srcWidth, srcHeight, encodedWidth(), encodedHeight(), fps);
    m_direct = (encodedWidth() == srcWidth && encodedHeight() == srcHeight) ? 1 : 0;

    QSVEncoderParams params;
    // These casts cannot wrap: the source sides were checked against 0xFFFF above, and scaling
    // only shrinks. Unchecked, a width of 65,537 would become 1.
    params.encodedWidth = uint16_t(encodedWidth());
    params.encodedHeight = uint16_t(encodedHeight());
    params.sourceWidth = uint16_t(srcWidth);
    params.sourceHeight = uint16_t(srcHeight);
    // The record holds kbit/s in 16 bits: beyond 65 Mbit/s it is capped.
    params.bitrateKbps = uint16_t(std::min(bitsPerSecond / 1000, 0xFFFF));
    params.fps = uint16_t(fps);
    params.fpsDenominator = 1;
    params.targetUsage = 7;
    params.fourCC = m_direct ? MFX_FOURCC_RGB4 : MFX_FOURCC_NV12;
    params.headerBuffer = m_headerBuffer.get();
    params.headerSize = &m_headerSize;
    params.isHevc = codec == 1 ? 1 : 0;
    // Both arguments are references, so m_direct may differ from the value computed above once
    // this returns.
    const int result = m_implementation->init(params, m_direct);
    if (result != 0) {
        LOG_DEBUG() << " Init encoder failed." << result;
    } else {
        LOG_DEBUG() << " Init encoder result: " << m_direct;
    }
    return result;
}

int QSVEncoder::header(uint8_t *out, int *outLen)
{
    // The size stays 0 until the implementation stores one through params.headerSize, and close()
    // sets it back to 0.
    if (out && outLen && m_headerSize > 0 && m_headerBuffer) {
        std::memcpy(out, m_headerBuffer.get(), size_t(m_headerSize));
        *outLen = m_headerSize;
    }
    return 0;
}

int QSVEncoder::encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame)
{
    if (m_direct == 1) {
        return m_implementation->encodeBgra(frame, out, outLen, forceKeyFrame != 0);
    }
    if (!frame || !m_scaler || !m_picture) {
        // With nothing to convert, the implementation is still called, with a null picture, so
        // that the return code comes from it.
        return m_implementation->encodeYuv(nullptr, out, outLen, forceKeyFrame != 0);
    }
    scaleBgraFrame(m_scaler.get(), frame, sourceWidth(), sourceHeight(), m_picture->data,
                   m_picture->linesize);
    return m_implementation->encodeYuv(m_picture.get(), out, outLen, forceKeyFrame != 0);
}

int QSVEncoder::close()
{
    m_scaler.reset();
    // The picture goes before its buffer, since its planes point into that memory.
    m_picture.reset();
    m_pictureBuffer.reset();
    m_headerBuffer.reset();
    m_headerSize = 0;
    if (m_implementation) {
        // Closes the implementation but keeps the object, so close() can be called again, as the
        // destructor does.
        m_implementation->close();
    }
    return 0;
}

int probeQsvSupport()
{
    // -1 means not tried yet. A negative answer is cached as well and holds until the process
    // ends.
    static int s_supported = -1;
    if (s_supported == -1) {
        // The trial object is destroyed at the end of this block, before the caller can create an
        // encoder of its own.
        QSVEncoderImpl trial;
        s_supported = trial.isSupported() ? 1 : 0;
    }
    return s_supported;
}
