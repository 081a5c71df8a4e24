#pragma once

#include "tests/support/lumapsnr.h"

#include <QByteArray>

#include <vector>

// Short H.264 clips made by libavcodec's libx264 (ultrafast, zerolatency),
// standing in for what a receiver sends back: the parameter sets as one
// packet (kind 256 or 512) and one packet per frame (257 or 513).
struct H264Clip {
    int width = 0;
    int height = 0;
    QByteArray parameterSets; // empty when the sets travel in band
    std::vector<QByteArray> frames;
};

enum class ClipPattern {
    // Frame k (1-based) has the flat luma level clipLevel(k) under a
    // horizontal gradient band, so a decoded picture tells its index.
    Levels,
    // Flat luma 180, Cb 60, Cr 200: content is told from black at a glance.
    Flat,
    // Left half luma 235, right half luma 16, grey chroma.
    Step,
};

int clipLevel(int index);
// The source luma of frame `index` (1-based), width x height, packed.
std::vector<uint8_t> clipLuma(ClipPattern pattern, int width, int height, int index);
// Nearest frame index of a decoded picture of the Levels pattern, read from
// its centre rows' left edge (below the band).
int clipIndexOf(const uint8_t *luma, int stride, int width, int height);

H264Clip makeH264Clip(int width, int height, int frameCount, ClipPattern pattern,
                      bool parameterSetsInBand = false);
