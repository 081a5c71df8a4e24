#pragma once

#include <QByteArray>
#include <QSize>

// The work one still picture's decode may take: time on the processor of
// the thread that decodes it, in proportion to the pixels the decode
// allocates and to the bytes it reads. A picture's size and its file's
// length say what an encoder's file of that size costs to decode along the
// whole way: the walks of its structure (a PNG's rows are inflated once
// before libpng inflates them again), the reader's decode of every byte
// and every pixel, its conversion. A file that costs more (a frame that
// walks far more than its pixels, scans repeated over a large picture, a
// format's next way to spend) is stopped where its budget ends, whatever
// its format, and a picture behind it gets the decoder. Time on the
// processor, not on the clock: a loaded machine slows a decode without
// spending its budget, though a processor shared with other work also
// takes longer for the same work, which the rates below leave room for.
//
// Counts from its construction on the thread that decodes; until the size
// is known (allow()), only kBaseMs. Used on that one thread.
class StillPictureBudget
{
public:
    // The header, the structure's walks, a small picture.
    static constexpr qint64 kBaseMs = 400;
    // What a picture costs for its pixels, by its format's way there. A
    // PNG's rows are inflated twice (the walk that bounds them, then
    // libpng), unfiltered and converted: an all-zero 8192x8192 RGBA one
    // takes 22 ns a pixel on a quiet machine and 60-70 on one loaded to 20
    // (8 cores), and gets 6.8 s. A GIF's codes are walked twice too, a
    // pixel each at most. A JPEG wider than the window is decoded scaled,
    // but a progressive one holds and decodes every scan's coefficients
    // first: one of 8192x8192 took 1.5-1.7 s of work at load 30, and gets
    // 3.6 s (an arithmetic-coded CMYK JPEG of that size, which the decoder
    // takes by design, is stopped between two of its scans once that is
    // spent). A BMP is copied.
    static constexpr qint64 kPngNsPerPixel = 96;
    static constexpr qint64 kGifNsPerPixel = 64;
    static constexpr qint64 kNsPerPixel = 48;
    // And for its bytes: a busy screen's PNG (4-bit noise in every channel,
    // every row Paeth, zlib at level 6: 16 MB at 3840x2160) costs its
    // entropy decoding, twice, more than its pixels; it takes 0.53 s on a
    // quiet machine and 1.1 s on a loaded one, and gets 1.5 s. A receiver's
    // picture is at most 16 MiB, which adds 0.5 s at most.
    static constexpr qint64 kNsPerByte = 32;

    StillPictureBudget();

    // What a picture of that size, read from a file of that many bytes in
    // that format ("png", "gif", "jpeg", "bmp"), may take in all, in
    // milliseconds.
    static qint64 allowanceMs(const QSize &allocated, qint64 bytes = 0,
                              const QByteArray &format = QByteArray());
    static qint64 nsPerPixel(const QByteArray &format);

    // The decode allocates a picture of that size from those bytes.
    void allow(const QSize &allocated, qint64 bytes, const QByteArray &format);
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
