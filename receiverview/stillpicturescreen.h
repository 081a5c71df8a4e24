#pragma once

#include <QByteArray>

#include <functional>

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

// A JPEG's colour profile comes in application segments of at most 64 KiB
// each, numbered up to 255; the pieces kept (see screenJpeg) stay within
// both bounds.
constexpr int kMaxJpegProfileSegments = 255;
constexpr qint64 kMaxJpegProfileBytes = 1024 * 1024;

// What a PNG's compressed rows may inflate to beyond what its rows take.
// An encoder ends the stream with the last row; libpng inflates whatever
// follows, to its end, after the rows (a 1x1 picture holding 16 MiB of
// compressed zeros took a minute).
constexpr qint64 kMaxPngSpareInflated = 64 * 1024;

enum class Verdict {
    Pass,           // bytes holds what the reader may see
    Damaged,        // the structure does not hold (a chunk past the end, no IEND...)
    TooManyScans,   // a JPEG with more than kMaxJpegScans scans
    DataPastPixels, // a PNG whose compressed rows inflate past its pixels
    Stopped,        // the walk was told to stop
};

struct Screened {
    Verdict verdict = Verdict::Damaged;
    QByteArray bytes;        // the picture to decode; empty unless Pass
    int scans = 0;           // JPEG: the scans counted (up to one past the bound)
    int droppedChunks = 0;   // PNG: chunks left out
    int droppedSegments = 0; // JPEG: comment and application segments left out
    int cutFrames = 0;       // GIF: 1 when the first frame's data was ended behind its pixels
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

// Inflates a PNG's compressed rows (its IDAT chunks, in order) into a
// small buffer that is thrown away, to tell whether they hold more than the
// rows that the header's size, depth, colours and interlacing take, plus
// kMaxPngSpareInflated: DataPastPixels when they do, as soon as the bound
// is passed, so that the walk itself never goes far past the pixels. Data
// that cannot inflate that far (1032 bytes at most of one) is not looked
// at. Damage, a stream cut short and a header that libpng refuses pass:
// the reader refuses them itself, at no cost beyond the pixels. `stopped`,
// when set, is asked as the walk goes on; when it says so, the walk ends
// with Stopped. The bytes are what screenPng handed on.
Verdict screenPngRows(const QByteArray &bytes, const std::function<bool()> &stopped = {});

// Counts a JPEG's scans (SOS markers) up to its EOI: the segments' lengths
// are followed and a scan's entropy-coded data is skipped up to the next
// marker (in it an 0xFF byte is followed by 0 or by a restart marker). A
// segment whose length runs past the end ends the walk, as it ends
// libjpeg's reading. On the way, comments and application segments that the
// pixels do not depend on are left out (libjpeg keeps every comment, Exif
// and profile segment in a list that it walks to its end for each new one:
// a hundred thousand one-byte comments held the reader for half a minute):
// what reaches the reader are the first JFIF (APP0), Exif (APP1) and Adobe
// (APP14) segments and the colour profile's pieces (APP2 "ICC_PROFILE") up
// to kMaxJpegProfileSegments and kMaxJpegProfileBytes; everything else is
// handed on as it is. The bytes must start with the JPEG signature.
Screened screenJpeg(const QByteArray &bytes);
// Follows a GIF's blocks up to its first frame, the one a still picture
// shows (the reader decodes no other), and in that frame's compressed data
// its codes as Qt's reader takes them, counting the pixels each one
// yields; the frames behind it are handed on unwalked (a GIF of thousands
// of small frames spent its budget on frames never shown). Qt's
// reader walks every pixel of every code, also those past the frame's last
// row and those outside the picture the frame is drawn into: a 1x1 frame
// whose codes grow to 4096 pixels each and repeat costs half a minute a
// megabyte, and so does a frame that declares 65535x65535 on a 1x1 screen.
// In place of the first code that would yield pixels past the frame's last
// one inside the logical screen (or of a code that no encoder writes),
// the end code is written over the bits, so the reader stops there and
// skips the rest of the data. The bytes keep their size and their blocks;
// what cannot be followed is handed on as it is. Never refuses. `stopped`,
// when set, is asked as the walk goes on; when it says so, the walk ends
// with Stopped. The bytes must start with a GIF signature.
Screened screenGif(const QByteArray &bytes, const std::function<bool()> &stopped = {});
} // namespace StillPictureScreen
