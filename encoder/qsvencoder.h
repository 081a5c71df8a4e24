#pragma once

#include "encoder/ffmpegptr.h"
#include "encoder/sizedscreenencoder.h"

#include <cstdint>
#include <memory>

class QSVEncoderImpl;
struct CFreeDeleter {
    void operator()(uint8_t *p) const;
};

// H.264 or HEVC on Intel graphics through the Intel Media SDK. This front
// applies the size rule (no rounding to even), the hardware default bit rate
// and, when the picture is scaled and the chip cannot take BGRA, the
// processor-side conversion; QSVEncoderImpl talks to the SDK.
// init() returns 0 or the negative SDK status that stopped it; encode()
// returns a negative status on a hard failure (device lost or failed, no free
// surface), after which the session encodes in software.
class QSVEncoder : public SizedScreenEncoder
{
public:
    QSVEncoder();
    ~QSVEncoder() override;

    int init(int srcWidth, int srcHeight, int mode, int fps, int bitrate, int maxWidth,
             int maxHeight, int codec) override;
    int header(uint8_t *out, int *outLen) override;
    int encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame) override;
    int close() override;

    // 1 when frames go to the chip as BGRA, 0 when the front converts them.
    int isDirect() const { return m_direct; }
    QSVEncoderImpl *implementation() const { return m_implementation.get(); }

private:
    std::unique_ptr<QSVEncoderImpl> m_implementation;
    AvFramePtr m_picture;
    AvBufferPtr m_pictureBuffer;
    std::unique_ptr<uint8_t, CFreeDeleter> m_headerBuffer;
    int m_direct = 0;
    int m_headerSize = 0;
    SwsContextPtr m_scaler;
};

// 1 when Quick Sync can be used on this machine, 0 when not. The trial runs
// once per process; later calls answer from the cache.
int probeQsvSupport();
