#pragma once

#include "encoder/ffmpegptr.h"

#include <cstdint>

// Turns packed BGRA frames (stride width x 4, the fourth byte ignored) into
// planar YUV 4:2:0, BT.601 limited range, at the encoder's picture size.
// A frame that keeps its size goes through libyuv, many times faster than
// the scaler; a frame that is scaled goes through libswscale (fast
// bilinear). Both give the same picture within rounding.
//
// Thread: one thread at a time (the encoder's). Nothing is logged here.
class BgraToI420Converter
{
public:
    // False when the scaler cannot be made (sizes below 1 included).
    bool open(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
    void close();
    bool isOpen() const { return m_sourceWidth > 0; }
    bool isScaling() const { return bool(m_scaler); }

    // planes and strides: Y, U, V of the target size.
    void convert(const uint8_t *frame, uint8_t *const planes[3], const int strides[3]) const;

private:
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    SwsContextPtr m_scaler; // only while scaling
};
