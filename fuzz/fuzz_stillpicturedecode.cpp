// A still picture as the receiver's fragments deliver it, through the
// bounded decode: whatever the bytes claim, nothing larger than the bound is
// decoded, a result is either a picture or a refusal, and what the reader
// gets to see of a picture is only what its pixels need: a PNG's chunks as
// the walk lets them through (no text, nothing large but the pixel data), a
// JPEG only with a normal count of scans and without the segments its
// pixels do not need, a GIF's frames ended behind their pixels inside the
// logical screen. The walks that rewrite a picture find nothing more to
// rewrite in what they made. Whatever gets through, a decode ends within the
// work its size allows (StillPictureBudget), so scripts/fuzz.sh's bound on
// each input's time holds also for what the decoder takes by design (a
// CMYK JPEG of 8192x8192 in 32 arithmetic-coded scans), with its bound on
// the largest allocation.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/stillpicturedecoder.h"
#include "receiverview/stillpicturescreen.h"

#include <QByteArray>
#include <QList>

namespace
{
using StillPictureScreen::Verdict;

quint32 bigEndian32(const char *at)
{
    const auto *u = reinterpret_cast<const uchar *>(at);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

// The walk's output is itself a whole PNG: IHDR first, IEND last, every
// chunk inside the bytes, and no chunk the reader would spend on beyond
// the picture.
void checkScreenedPng(const QByteArray &bytes)
{
    const StillPictureScreen::Screened screened = StillPictureScreen::screenPng(bytes);
    if (screened.verdict != Verdict::Pass) {
        FUZZ_CHECK(screened.bytes.isEmpty(), "a refused PNG still has bytes to decode");
        return;
    }
    const QByteArray &out = screened.bytes;
    FUZZ_CHECK(out.size() <= bytes.size(), "the walk made a PNG larger");
    FUZZ_CHECK(out.startsWith(bytes.left(8)), "the walk lost the signature");
    qint64 at = 8;
    bool ended = false;
    while (at < out.size()) {
        FUZZ_CHECK(!ended, "a chunk after IEND was handed on");
        FUZZ_CHECK(out.size() - at >= 12, "a chunk cut short was handed on");
        const quint32 length = bigEndian32(out.constData() + at);
        const QByteArray type = out.mid(int(at) + 4, 4);
        FUZZ_CHECK(qint64(length) <= out.size() - at - 12, "a chunk past the end was handed on");
        FUZZ_CHECK((at == 8) == (type == "IHDR"), "IHDR is not the first chunk handed on");
        const bool critical = type == "IHDR" || type == "PLTE" || type == "IDAT" || type == "IEND";
        if (!critical) {
            FUZZ_CHECK(length <= quint32(StillPictureScreen::kMaxAncillaryPngChunk),
                       "a large ancillary chunk was handed on");
            static const QList<QByteArray> picture = {"tRNS", "gAMA", "cHRM", "sRGB",
                                                      "iCCP", "sBIT", "bKGD", "pHYs"};
            FUZZ_CHECK(picture.contains(type),
                       "an ancillary chunk outside the picture's was handed on");
        }
        ended = type == "IEND";
        at += 12 + qint64(length);
    }
    FUZZ_CHECK(ended, "a PNG without IEND was handed on");
}

void checkScreenedJpeg(const QByteArray &bytes)
{
    const StillPictureScreen::Screened screened = StillPictureScreen::screenJpeg(bytes);
    if (screened.verdict != Verdict::Pass) {
        FUZZ_CHECK(screened.bytes.isEmpty(), "a refused JPEG still has bytes to decode");
        return;
    }
    FUZZ_CHECK(screened.bytes.size() <= bytes.size(), "the walk made a JPEG larger");
    const StillPictureScreen::Screened again = StillPictureScreen::screenJpeg(screened.bytes);
    FUZZ_CHECK(again.droppedSegments == 0 && again.scans == screened.scans,
               "a segment the walk handed on is left out by the next walk");
}

void checkScreenedGif(const QByteArray &bytes)
{
    const StillPictureScreen::Screened screened = StillPictureScreen::screenGif(bytes);
    FUZZ_CHECK(screened.verdict == Verdict::Pass, "a GIF was refused");
    FUZZ_CHECK(screened.bytes.size() == bytes.size(), "the walk changed a GIF's size");
    FUZZ_CHECK(StillPictureScreen::screenGif(screened.bytes).cutFrames == 0,
               "a frame the walk ended is ended again by the next walk");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const StillPictureDecoder::Result result = StillPictureDecoder::decode(bytes);
    using Outcome = StillPictureDecoder::Outcome;
    FUZZ_CHECK((result.outcome == Outcome::Decoded) == !result.image.isNull(),
               "a picture without the decoded outcome, or the reverse");
    if (!result.image.isNull()) {
        FUZZ_CHECK(result.image.width() <= StillPictureDecoder::kMaxSide &&
                       result.image.height() <= StillPictureDecoder::kMaxSide,
                   "a picture above the bound was decoded");
    }
    FUZZ_CHECK(result.scans <= StillPictureScreen::kMaxJpegScans + 1,
               "the scans were counted past the bound");
    FUZZ_CHECK((result.outcome == Outcome::TooCostly) ==
                   (result.scans > StillPictureScreen::kMaxJpegScans),
               "a JPEG with more scans than the bound was read, or one within it refused");
    FUZZ_CHECK(result.outcome != Outcome::Stopped, "a decode stopped that no one stopped");
    FUZZ_CHECK(result.outcome != Outcome::OverBudget || result.headerSize.isValid(),
               "a decode ran out of its budget before its size was known");
    FUZZ_CHECK(result.outcome != Outcome::DataPastPixels || result.format == "png",
               "a picture other than a PNG refused for its compressed rows");
    if (result.format == "png") {
        checkScreenedPng(bytes);
    } else if (result.format == "jpeg") {
        checkScreenedJpeg(bytes);
    } else if (result.format == "gif") {
        checkScreenedGif(bytes);
    }
    return 0;
}
