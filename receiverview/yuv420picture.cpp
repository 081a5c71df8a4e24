/*
 * Fills and centres packed planar 4:2:0 pictures with plain memory writes, so the caller supplies
 * buffers that are large enough.
 */
#include "receiverview/yuv420picture.h"

#include <cstring>

void fillBlackYuv420p(uint8_t *buffer, int width, int height)
{
    const size_t luma = size_t(width) * size_t(height);
    const size_t chroma = size_t(height / 2) * size_t(width / 2);
    std::memset(buffer, 0, luma);
    // Covers Cb and Cr together: 4 x 2 gives 8 luma bytes, then 2 x 2 bytes of 128.
    std::memset(buffer + luma, 128, 2 * chroma);
}

void centreYuv420p(const uint8_t *source, int w, int h, uint8_t *destination, int W, int H)
{
    (void)H;
    // The chroma offset is the luma one halved, rounded the way the luma
    // margin's two halves split.
    const int d = (W - w) / 2;
    // With W 1920 and w 1080, d is 420 and e 210; for a difference of 6 they are 3 and 2.
    const int e = (W - w) / 2 - (W - w) / 4;
    for (int r = 0; r < h; ++r) {
        std::memcpy(destination + d + r * W, source + r * w, size_t(w));
    }
    const uint8_t *sourceCb = source + w * h;
    const uint8_t *sourceCr = sourceCb + (h / 2) * (w / 2);
    uint8_t *destinationCb = destination + W * h;
    uint8_t *destinationCr = destinationCb + (h / 2) * (W / 2);
    for (int r = 0; r < h / 2; ++r) {
        std::memcpy(destinationCb + e + r * (W / 2), sourceCb + r * (w / 2), size_t(w / 2));
        std::memcpy(destinationCr + e + r * (W / 2), sourceCr + r * (w / 2), size_t(w / 2));
    }
}
