#include "encoder/x265encoder.h"

#include "core/clocale.h"
#include "core/loghub.h"
#include "encoder/encodersizerule.h"

extern "C" {
#include <libavutil/log.h>
}
#include <x265.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

void X265EncoderDeleter::operator()(x265_encoder *e) const
{
    x265_encoder_close(e);
}

void X265ParamDeleter::operator()(x265_param *p) const
{
    x265_param_free(p);
}

void X265PictureDeleter::operator()(x265_picture *p) const
{
    x265_picture_free(p);
}

void CHeapDeleter::operator()(uint8_t *p) const
{
    std::free(p);
}

X265Encoder::~X265Encoder()
{
    close();
}

int X265Encoder::failInit()
{
    close();
    return -1;
}

int X265Encoder::init(int srcWidth, int srcHeight, int /*mode*/, int fps, int bitrate, int maxWidth,
                      int maxHeight, int /*codec*/)
{
    takeSizes(srcWidth, srcHeight, maxWidth, maxHeight, true);
    fps = std::min(std::max(fps, 1), 20);
    const int bitsPerSecond = bitrate > 0 ? bitrate : softwareDefaultBitrate(srcWidth, srcHeight);

    m_parameters.reset(x265_param_alloc());
    if (!m_parameters) {
        LOG_ERROR() << "X265Encoder: Failed to allocate x265_param";
        return failInit();
    }
    x265_param *param = m_parameters.get();
    x265_param_default(param);
    if (x265_param_default_preset(param, "ultrafast", "zerolatency") < 0) {
        LOG_ERROR() << "X265Encoder: Failed to set preset/tune";
        return failInit();
    }
    // x265 only prints to standard error: keep it to warnings.
    param->logLevel = X265_LOG_WARNING;
    param->internalCsp = X265_CSP_I420;

    const std::string resolution =
        std::to_string(encodedWidth()) + "x" + std::to_string(encodedHeight());
    const struct {
        const char *name;
        std::string value;
    } options[] = {
        // No "tune" here: x265_param_parse does not take it, and the tune
        // came with the preset above.
        //
        // "zerolatency" turns scene cut off already; said again so that no
        // later option can bring back key frames nobody asked for.
        {"scenecut", "0"},
        {"hist-scenecut", "0"},
        {"bframes", "0"},
        {"b-adapt", "0"},
        {"lookahead-threads", "0"},
        {"rc-lookahead", "0"},
        {"lookahead-slices", "0"},
        {"info", "0"},
        {"vui-timing-info", "0"},
        {"vui-hrd-info", "0"},
        {"b-intra", "0"},
        {"constrained-intra", "0"},
        {"rect", "0"},
        {"amp", "0"},
        {"tskip-fast", "1"},
        {"input-res", resolution},
        {"fps", std::to_string(fps) + "/1"},
        {"keyint", std::to_string(fps * 43200)},
        {"min-keyint", std::to_string(fps)},
        {"frame-dup", "0"},
        {"open-gop", "0"},
        {"repeat-headers", "0"},
        {"ref", "1"},
        {"bitrate", std::to_string(bitsPerSecond / 1000)},
        {"vbv-maxrate", std::to_string(bitsPerSecond / 1000)},
        {"vbv-bufsize", std::to_string(bitsPerSecond / 2000)},
        {"vbv-init", "0.5"},
        {"ctu", "32"},
        {"min-cu-size", "8"},
        {"tu-inter-depth", "1"},
        {"tu-intra-depth", "1"},
        {"max-tu-size", "16"},
    };
    // x265 reads its numbers with atof, in the process's locale: "0.5" would
    // be refused under a decimal comma.
    const CLocale::NumericScope cNumbers;
    for (const auto &option : options) {
        const int parsed = x265_param_parse(param, option.name, option.value.c_str());
        if (parsed != 0) {
            LOG_WARN() << "X265Encoder: option" << option.name << "=" << option.value.c_str()
                       << "rejected:" << parsed;
        }
    }
    // "bitrate" selects average bit rate already; say so explicitly.
    param->rc.rateControlMode = X265_RC_ABR;

    m_encoder.reset(x265_encoder_open(param));
    if (!m_encoder) {
        LOG_ERROR() << "X265Encoder: Failed to open x265 encoder";
        return failInit();
    }
    m_inputPicture.reset(x265_picture_alloc());
    m_outputPicture.reset(x265_picture_alloc());
    if (!m_inputPicture || !m_outputPicture) {
        LOG_ERROR() << "X265Encoder: Failed to allocate x265_picture";
        return failInit();
    }
    x265_picture_init(param, m_inputPicture.get());
    x265_picture_init(param, m_outputPicture.get());

    const size_t lumaSize = size_t(encodedWidth()) * size_t(encodedHeight());
    const size_t chromaSize = size_t(encodedHeight() / 2) * size_t(encodedWidth() / 2);
    m_pictureBuffer.reset(static_cast<uint8_t *>(std::malloc(lumaSize + 2 * chromaSize)));
    if (!m_pictureBuffer) {
        LOG_ERROR() << "X265Encoder: Failed to allocate frame buffer";
        return failInit();
    }
    x265_picture *input = m_inputPicture.get();
    input->planes[0] = m_pictureBuffer.get();
    input->planes[1] = m_pictureBuffer.get() + lumaSize;
    input->planes[2] = m_pictureBuffer.get() + lumaSize + chromaSize;
    input->stride[0] = encodedWidth();
    input->stride[1] = encodedWidth() / 2;
    input->stride[2] = encodedWidth() / 2;
    input->bitDepth = 8;
    input->colorSpace = X265_CSP_I420;

    av_log_set_level(AV_LOG_QUIET);
    if (!m_converter.open(srcWidth, srcHeight, encodedWidth(), encodedHeight())) {
        LOG_ERROR() << "X265Encoder: Failed to create sws context";
        return failInit();
    }

    // Without parameter sets header() simply has nothing to give; that is
    // not a reason to refuse the encoder.
    x265_nal *nals = nullptr;
    uint32_t nalCount = 0;
    if (x265_encoder_headers(m_encoder.get(), &nals, &nalCount) > 0 && nalCount > 0) {
        size_t total = 0;
        for (uint32_t i = 0; i < nalCount; ++i) {
            total += nals[i].sizeBytes;
        }
        if (total > 0 && total <= size_t(kEncoderOutputCapacity)) {
            m_headerBuffer.reset(static_cast<uint8_t *>(std::malloc(total)));
            if (m_headerBuffer) {
                size_t offset = 0;
                for (uint32_t i = 0; i < nalCount; ++i) {
                    std::memcpy(m_headerBuffer.get() + offset, nals[i].payload, nals[i].sizeBytes);
                    offset += nals[i].sizeBytes;
                }
                m_headerSize = int(total);
            }
        }
        LOG_DEBUG() << "extra_data_size: " << m_headerSize;
    }

    m_frameCounter = 0;
    LOG_DEBUG() << "X265Encoder create width=" << srcWidth << ",height=" << srcHeight << " success";
    return 0;
}

int X265Encoder::header(uint8_t *out, int *outLen)
{
    if (!out || !outLen || !m_headerBuffer) {
        return 0;
    }
    if (m_headerSize > 0) {
        std::memcpy(out, m_headerBuffer.get(), size_t(m_headerSize));
        *outLen = m_headerSize;
    }
    return 0;
}

int X265Encoder::encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame)
{
    if (!m_encoder || !m_inputPicture || !m_outputPicture || !m_converter.isOpen() ||
        !m_pictureBuffer) {
        LOG_ERROR() << "X265Encoder: Encoder not initialized";
        return -1;
    }
    if (!frame || !out || !outLen) {
        return -1;
    }
    x265_picture *input = m_inputPicture.get();
    uint8_t *planes[3] = {static_cast<uint8_t *>(input->planes[0]),
                          static_cast<uint8_t *>(input->planes[1]),
                          static_cast<uint8_t *>(input->planes[2])};
    const int strides[3] = {input->stride[0], input->stride[1], input->stride[2]};
    m_converter.convert(frame, planes, strides);

    input->pts = m_frameCounter;
    ++m_frameCounter;
    if (forceKeyFrame) {
        input->sliceType = X265_TYPE_IDR;
        LOG_DEBUG() << "X265Encoder: requestKeyFrame !!!";
    } else {
        input->sliceType = X265_TYPE_AUTO;
    }
    input->forceqp = 0;

    x265_nal *nals = nullptr;
    uint32_t nalCount = 0;
    const int result =
        x265_encoder_encode(m_encoder.get(), &nals, &nalCount, input, m_outputPicture.get());
    if (result < 0) {
        LOG_ERROR() << "X265Encoder: Encode error: " << result;
        *outLen = 0;
        return -1;
    }
    if (result == 0 || nalCount == 0) {
        *outLen = 0;
        return 0;
    }
    size_t total = 0;
    for (uint32_t i = 0; i < nalCount; ++i) {
        total += nals[i].sizeBytes;
    }
    if (total > size_t(kEncoderOutputCapacity)) {
        LOG_ERROR() << QString::asprintf(
            "X265Encoder: Frame too large for buffer (size: %d needed: %zu)\n",
            kEncoderOutputCapacity, total);
        *outLen = 0;
        return -1;
    }
    size_t offset = 0;
    for (uint32_t i = 0; i < nalCount; ++i) {
        std::memcpy(out + offset, nals[i].payload, nals[i].sizeBytes);
        offset += nals[i].sizeBytes;
    }
    *outLen = int(total);
    return 0;
}

int X265Encoder::close()
{
    m_converter.close();
    m_headerBuffer.reset();
    m_headerSize = 0;
    m_pictureBuffer.reset();
    m_inputPicture.reset();
    m_outputPicture.reset();
    m_encoder.reset();
    m_parameters.reset();
    m_frameCounter = 0;
    clearSizes();
    return 0;
}
