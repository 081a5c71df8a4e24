/*
 * Works out the size a screen is encoded at and the bit rate used when the caller names none. The
 * functions are plain arithmetic on their arguments and keep no state. The size comes first,
 * because the hardware bit rate also depends on the encoded size.
 */
#include "encoder/encodersizerule.h"

#include <algorithm>
#include <cstdint>

EncodedSize encodedSizeFor(int sourceWidth, int sourceHeight, int maxWidth, int maxHeight,
                           bool roundToEven)
{
    EncodedSize size{sourceWidth, sourceHeight};
    // 64-bit products: the same answer as 32-bit ones for every real screen,
    // without overflow for absurd sizes.
    if (int64_t(sourceWidth) * sourceHeight > int64_t(maxWidth) * maxHeight) {
        float widthRatio;
        float heightRatio;
        if (sourceWidth > sourceHeight) {
            widthRatio = float(sourceWidth) / float(maxWidth);
            heightRatio = float(sourceHeight) / float(maxHeight);
        } else {
            // Portrait or square: the landscape box is turned.
            widthRatio = float(sourceWidth) / float(maxHeight);
            heightRatio = float(sourceHeight) / float(maxWidth);
        }
        // The larger ratio makes both sides fit: 3200x2400 in a 1920x1200 box gives 1.67 and 2, so
        // the result is 1600x1200.
        const float ratio = std::max(widthRatio, heightRatio);
        size.width = int(float(sourceWidth) / ratio);
        size.height = int(float(sourceHeight) / ratio);
    }
    if (roundToEven) {
        // Adding 1 and clearing the lowest bit turns 1079 into 1080 and leaves 1080 alone.
        size.width = (size.width + 1) & ~1;
        size.height = (size.height + 1) & ~1;
    }
    return size;
}

int softwareDefaultBitrate(int sourceWidth, int sourceHeight)
{
    const int64_t area = int64_t(sourceWidth) * sourceHeight;
    if (area <= 1296000) {
        // 1280x720 gives 5,068,800 bits per second.
        return int(float(sourceWidth) * 5.5f * float(sourceHeight));
    }
    if (area < 8294400) {
        return 5242880; // 0x500000
    }
    return 8388608; // 0x800000
}

int hardwareDefaultBitrate(int sourceWidth, int sourceHeight, int encodedWidth, int encodedHeight,
                           int fps)
{
    const int64_t area = int64_t(sourceWidth) * sourceHeight;
    // Both limits are exclusive: 1920x1080 is exactly 2,073,600 pixels, so at 30 fps it is not
    // demanding, while at 31 fps it is.
    const bool isDemanding = fps > 30 || int64_t(encodedWidth) * encodedHeight > 2073600;
    if (isDemanding) {
        if (area <= 1296000) {
            return int(float(sourceWidth) * 8.5f * float(sourceHeight));
        }
        return 10485760; // 0xA00000
    }
    if (area <= 1296000) {
        return int(float(sourceWidth) * 5.5f * float(sourceHeight));
    }
    return 5242880;
}
