#pragma once

#include <QSize>

// The work one still picture's decode may take: time on the processor of
// the thread that decodes it, in proportion to the pixels the decode
// allocates. A picture's size says what an encoder's file of that size
// costs to decode; a file that costs more (a frame that walks far more than
// its pixels, scans repeated over a large picture, a format's next way to
// spend) is stopped where its budget ends, whatever its format, and a
// picture behind it gets the decoder. Time on the processor, not on the
// clock: a loaded machine slows a decode without spending its budget.
//
// Counts from its construction on the thread that decodes; until the size
// is known (allow()), only kBaseMs. Used on that one thread.
class StillPictureBudget
{
public:
    // The header, the structure's walks, a small picture.
    static constexpr qint64 kBaseMs = 400;
    // An encoder's picture of a format decoded here costs up to about 30 ns
    // a pixel (a busy PNG; a JPEG fitted to the window far less), counted
    // with the base: a 3840x2160 one gets 530 ms, twice what it takes on a
    // loaded machine. A picture of the largest size decoded, 8192x8192,
    // gets 1.5 s. A JPEG is stopped between two of its scans (an
    // arithmetic-coded one over every block of a CMYK picture of that size
    // takes about a second), see spent().
    static constexpr qint64 kNsPerPixel = 16;

    StillPictureBudget();

    // What a picture of that size may take in all, in milliseconds.
    static qint64 allowanceMs(const QSize &allocated);

    // The decode allocates a picture of that size.
    void allow(const QSize &allocated);
    // Whether the decode has taken all it may take, or would once the work
    // that follows costs what the work since the last ask cost: asked
    // between a decode's steps (reads of its input, pieces of a walk), a
    // decode of large steps (a JPEG's scans) ends a step early rather than
    // a step late.
    bool spent();
    qint64 usedMs() const;
    qint64 allowedMs() const { return mAllowedNs / 1000000; }

private:
    static qint64 threadNs();

    qint64 mStartNs;
    qint64 mAskedNs; // when spent() was last asked
    qint64 mAllowedNs;
};
