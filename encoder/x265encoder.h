#pragma once

#include "encoder/bgratoi420converter.h"
#include "encoder/sizedscreenencoder.h"

#include <cstdint>
#include <memory>

struct x265_encoder;
struct x265_param;
struct x265_picture;

struct X265EncoderDeleter {
    void operator()(x265_encoder *e) const;
};
struct X265ParamDeleter {
    void operator()(x265_param *p) const;
};
struct X265PictureDeleter {
    void operator()(x265_picture *p) const;
};
struct CHeapDeleter {
    void operator()(uint8_t *p) const;
};

// HEVC on the processor through x265's own API (8-bit, preset ultrafast,
// tune zerolatency), the frame scaled and converted as FFEncoder does.
// The parameter sets are taken once at init and live only in header().
// encode() returns -1 when the encoder is not ready, when x265 fails or when
// a picture would not fit the caller's buffer.
class X265Encoder : public SizedScreenEncoder
{
public:
    X265Encoder() = default;
    ~X265Encoder() override;

    int init(int srcWidth, int srcHeight, int mode, int fps, int bitrate, int maxWidth,
             int maxHeight, int codec) override;
    int header(uint8_t *out, int *outLen) override;
    int encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame) override;
    int close() override;

private:
    int failInit();

    std::unique_ptr<x265_encoder, X265EncoderDeleter> m_encoder;
    std::unique_ptr<x265_param, X265ParamDeleter> m_parameters;
    std::unique_ptr<x265_picture, X265PictureDeleter> m_inputPicture;
    std::unique_ptr<x265_picture, X265PictureDeleter> m_outputPicture;
    std::unique_ptr<uint8_t, CHeapDeleter> m_pictureBuffer;
    int m_frameCounter = 0;
    std::unique_ptr<uint8_t, CHeapDeleter> m_headerBuffer;
    int m_headerSize = 0;
    BgraToI420Converter m_converter;
};
