/*
 * Combines a pointer image with the pixels already in a 32-bit frame, in place and without state
 * between calls. The image rectangle is clipped to the frame first, so the loops need no bounds
 * checks; each remaining pixel is mapped back to image coordinates and mixed in by its alpha or by
 * its two mask bits.
 */
#include "capture/cursorpainter.h"

#include "platform/cursorsource.h"

#include <algorithm>

void CursorPainter::draw(uint8_t *frame, int width, int height, const CursorImage &image,
                         const QPoint &topLeft)
{
    if (!frame || image.width <= 0 || image.height <= 0) {
        return;
    }
    // With topLeft.x() at -5 and an image 32 wide, x runs from 0 to 26 and sx from 5 to 31. An
    // image wholly outside gives an empty range.
    const int x0 = std::max(0, topLeft.x());
    const int y0 = std::max(0, topLeft.y());
    const int x1 = std::min(width, topLeft.x() + image.width);
    const int y1 = std::min(height, topLeft.y() + image.height);
    auto *pixels = reinterpret_cast<uint32_t *>(frame);
    for (int y = y0; y < y1; ++y) {
        const int sy = y - topLeft.y();
        for (int x = x0; x < x1; ++x) {
            const int sx = x - topLeft.x();
            uint32_t &dst = pixels[static_cast<size_t>(y) * width + x];
            if (image.kind == CursorImage::Kind::Colour) {
                const uint32_t src = image.argb[static_cast<size_t>(sy) * image.width + sx];
                const uint32_t alpha = src >> 24;
                if (alpha == 0) {
                    continue;
                }
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t s = (src >> shift) & 0xFF;
                    const uint32_t d = (dst >> shift) & 0xFF;
                    // The 127 rounds to nearest: s 200, d 100 and alpha 128 give 38427 / 255 =
                    // 150.
                    out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
                }
                dst = out;
            } else if (image.kind == CursorImage::Kind::Monochrome) {
                const size_t byte = static_cast<size_t>(sx / 8);
                const int bit = 7 - sx % 8;
                const bool andBit =
                    (image.masks[static_cast<size_t>(sy) * image.maskStride + byte] >> bit) & 1;
                // The XOR rows follow the AND rows in the same buffer, image.height rows further
                // on.
                const bool xorBit =
                    (image
                         .masks[static_cast<size_t>(sy + image.height) * image.maskStride + byte] >>
                     bit) &
                    1;
                // AND 1 with XOR 0 keeps the pixel, AND 1 with XOR 1 inverts its colour; the top
                // byte never changes.
                dst = (dst & (andBit ? 0xFFFFFFFFu : 0xFF000000u)) ^ (xorBit ? 0x00FFFFFFu : 0u);
            }
        }
    }
}
