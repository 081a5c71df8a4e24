#pragma once

#include "encoder/bgratoi420converter.h"
#include "encoder/ffmpegptr.h"
#include "encoder/sizedscreenencoder.h"

// H.264 on the processor through FFmpeg's "libx264" encoder (preset
// superfast, tune zerolatency), the frame scaled to the receiver's box and
// converted to YUV 4:2:0 (libyuv at equal size, libswscale when scaling).
//
// It is the last resort of the casting session, so encode() never fails:
// a codec error or an oversized picture is logged and gives no output.
// The parameter sets live only in header(); pictures carry none.
class FFEncoder : public SizedScreenEncoder
{
public:
    FFEncoder() = default;
    ~FFEncoder() override;

    int init(int srcWidth, int srcHeight, int mode, int fps, int bitrate, int maxWidth,
             int maxHeight, int codec) override;
    int header(uint8_t *out, int *outLen) override;
    int encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame) override;
    int close() override;

    // The libx264 context that init() opens, with every setting the session
    // fixes (preset, tune, rate control, slice threads): pictures of
    // encodedWidth x encodedHeight in YUV 4:2:0, fps capped at 20, bitrate 0
    // or less meaning the default for the source size. Null when libx264 is
    // missing or refuses to open. The benchmarks open the same to compare
    // the whole cast with the encoder alone.
    static AvCodecContextPtr openCodec(int srcWidth, int srcHeight, int encodedWidth,
                                       int encodedHeight, int fps, int bitrate);

private:
    AvCodecContextPtr m_codecContext;
    AvFramePtr m_picture;
    AvPacketPtr m_packet;
    BgraToI420Converter m_converter;
};
