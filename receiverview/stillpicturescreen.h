#pragma once

#include <QByteArray>

// Walks a still picture's structure before any image reader sees it, so
// that what Qt's reader spends on a picture follows from its size alone.
// Qt's PNG reader inflates and copies every compressed text chunk while it
// is only asked for the size, and its JPEG reader reads every scan of a
// progressive picture, however often a scan repeats: a few hundred
// kilobytes from a receiver cost gigabytes or minutes. Pure; any thread.
namespace StillPictureScreen
{
// libjpeg's progressive mode writes 10 scans for a colour picture, 6 for a
// greyscale one and 18 for four components; a baseline picture has one
// scan, or one per component. Encoders that search for a better
// progression stay near those counts. 32 leaves room for all of them and
// keeps a picture's decode within about three times a normal progressive
// one: each scan is a pass over every block of the picture.
constexpr int kMaxJpegScans = 32;

// The largest ancillary PNG chunk that is handed on (an ICC profile is the
// one that grows; the others are a few bytes). Larger ones are left out:
// the picture decodes without them.
constexpr int kMaxAncillaryPngChunk = 64 * 1024;

enum class Verdict {
    Pass,         // bytes holds what the reader may see
    Damaged,      // the structure does not hold (a chunk past the end, no IEND...)
    TooManyScans, // a JPEG with more than kMaxJpegScans scans
};

struct Screened {
    Verdict verdict = Verdict::Damaged;
    QByteArray bytes;      // the picture to decode; empty unless Pass
    int scans = 0;         // JPEG: the scans counted (up to one past the bound)
    int droppedChunks = 0; // PNG: chunks left out
};

// A PNG's chunks from the signature to IEND, each length bounded by the
// bytes present and the first chunk IHDR. The critical chunks (IHDR, PLTE,
// IDAT, IEND) and the first of each ancillary chunk that a picture's pixels
// or colours depend on (tRNS, gAMA, cHRM, sRGB, iCCP, sBIT, bKGD, pHYs) up
// to kMaxAncillaryPngChunk are kept, in their order and as they are; text,
// times, animation and every other chunk are left out, and so is what
// follows IEND. An unknown critical chunk counts as damage, as for libpng.
// The bytes must start with the PNG signature.
Screened screenPng(const QByteArray &bytes);

// Counts a JPEG's scans (SOS markers) up to its EOI: the segments' lengths
// are followed and a scan's entropy-coded data is skipped up to the next
// marker (in it an 0xFF byte is followed by 0 or by a restart marker). A
// segment whose length runs past the end ends the walk, as it ends
// libjpeg's reading; the bytes are handed on unchanged. The bytes must start
// with the JPEG signature.
Screened screenJpeg(const QByteArray &bytes);
} // namespace StillPictureScreen
