#pragma once

#include "encoder/ffmpegptr.h"
#include "encoder/sizedscreenencoder.h"

#include <cstdint>
#include <memory>

class AMFEncoderCore;

// H.264 or HEVC on AMD graphics through the AMF runtime, loaded at run time.
// The front applies the size rule (rounded to even) and the hardware default
// bit rate; unscaled frames go to the core as BGRA, scaled ones are converted
// to YUV 4:2:0 here first. init() returns 0 or -1; encode() returns -1 on a
// hard failure, after which the session encodes in software.
class AMFEncoder : public SizedScreenEncoder
{
public:
    AMFEncoder();
    ~AMFEncoder() override;

    int init(int srcWidth, int srcHeight, int mode, int fps, int bitrate, int maxWidth,
             int maxHeight, int codec) override;
    int header(uint8_t *out, int *outLen) override;
    int encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame) override;
    int close() override;

    int usesBgra() const { return m_useBgra; }
    int pending() const { return m_pending; }
    AMFEncoderCore *core() const { return m_core.get(); }

private:
    std::unique_ptr<AMFEncoderCore> m_core;
    AvFramePtr m_picture;
    AvBufferPtr m_pictureBuffer;
    AvBufferPtr m_headerBuffer;
    int m_headerSize = 0;
    int m_useBgra = 0;
    SwsContextPtr m_scaler;
    int m_pending = 0;
};
