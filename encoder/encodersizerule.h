#pragma once

// Sizes and default bit rates shared by every encoder.

struct EncodedSize {
    int width = 0;
    int height = 0;
};

// A source larger in area than the receiver's box (turned to the source's
// orientation) is scaled by the larger of the two single-precision ratios
// and truncated. Equal areas are not scaled. With roundToEven each side is
// then rounded up to an even number (what YUV 4:2:0 software encoders need).
EncodedSize encodedSizeFor(int sourceWidth, int sourceHeight, int maxWidth, int maxHeight,
                           bool roundToEven);

// Bits per second when the caller asks for the default: 5.5 bits a pixel up to
// 1,296,000 pixels, then a fixed 5 Mbit/s, 8 Mbit/s from 3840 x 2160 on.
int softwareDefaultBitrate(int sourceWidth, int sourceHeight);

// The hardware encoders' default: more bits for high frame rates or large
// encoded pictures.
int hardwareDefaultBitrate(int sourceWidth, int sourceHeight, int encodedWidth, int encodedHeight,
                           int fps);
