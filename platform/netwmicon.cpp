/*
 * Picks one picture out of a packed icon list and copies it into a QImage. One pass walks from
 * size header to size header and remembers the best candidate by its position; pixels are copied
 * only after the choice is made.
 */
#include "platform/netwmicon.h"

#include <cstdint>
#include <cstdlib>

QImage NetWmIcon::nearest(const unsigned long *values, size_t count, int wantedPixels)
{
    if (!values) {
        return QImage();
    }
    size_t bestStart = 0;
    uint64_t bestWidth = 0;
    uint64_t bestHeight = 0;
    int64_t bestDistance = -1;
    size_t pos = 0;
    // The position never passes count, because a picture is skipped only after it was found to
    // fit, so the unsigned subtraction cannot wrap.
    while (count - pos >= 2) {
        const uint64_t width = values[pos] & 0xFFFFFFFFUL;
        const uint64_t height = values[pos + 1] & 0xFFFFFFFFUL;
        pos += 2;
        // Both factors are below 2^32, so the product cannot wrap.
        const uint64_t pixels = width * height;
        // The walk ends here instead of going on, because without a usable size the start of the
        // next picture is unknown.
        if (width == 0 || height == 0 || pixels > count - pos) {
            break;
        }
        const int64_t side = static_cast<int64_t>(width > height ? width : height);
        const int64_t distance = std::llabs(side - wantedPixels);
        const int64_t bestSide =
            static_cast<int64_t>(bestWidth > bestHeight ? bestWidth : bestHeight);
        // With 32 wanted, 16x16 and 48x48 are both 16 away and the 48 wins; 64x64 is 32 away and
        // loses to either.
        if (bestDistance < 0 || distance < bestDistance ||
            (distance == bestDistance && side > bestSide)) {
            bestDistance = distance;
            bestStart = pos;
            bestWidth = width;
            bestHeight = height;
        }
        pos += static_cast<size_t>(pixels);
    }
    if (bestDistance < 0) {
        return QImage();
    }
    // Whatever fitted into the property fits into an int-sized image: the
    // caller reads a bounded property.
    QImage image(static_cast<int>(bestWidth), static_cast<int>(bestHeight), QImage::Format_ARGB32);
    if (image.isNull()) {
        return QImage();
    }
    const unsigned long *source = values + bestStart;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Each value is already 0xAARRGGBB, the layout of a Format_ARGB32 pixel, so no
            // channels are moved.
            line[x] = static_cast<uint32_t>(*source++ & 0xFFFFFFFFUL);
        }
    }
    return image;
}
