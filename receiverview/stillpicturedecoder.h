#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

// Decodes a still picture that a receiver sent. Only formats whose header
// names the size that decoding allocates are decoded: JPEG, PNG, BMP and
// GIF. The format is told from the leading bytes (their magic numbers)
// before any image reader is asked anything, and the reader is held to it;
// anything else (an icon that wraps a PNG of another size, a vector drawing
// that is rendered while its size is asked) is refused undecoded. The size
// is then read from the header: more than kMaxSide on either side, or no
// size at all, is refused undecoded too, so that a few bytes never make the
// client allocate gigabytes. Before that, the picture's structure is
// walked (StillPictureScreen): a PNG reaches the reader without its text
// and other chunks a picture does not need, a JPEG without the comments and
// application segments its pixels do not need, a GIF with each frame's data
// ended behind its pixels; a JPEG with more scans than an encoder writes is
// refused, and so is a PNG whose compressed rows inflate past its pixels,
// so that neither memory nor time runs far past what a picture of its size
// costs. Whatever gets through all that, a decode stops once it has taken
// the work its size allows (StillPictureBudget, counted on the calling
// thread), through the same stop as a caller's. A picture of sixteen bits a
// channel comes out with eight, converted in place. Pure; any thread (the
// view runs it on a worker, StillPictureDecodeQueue).
namespace StillPictureDecoder
{
constexpr int kMaxSide = 8192;

enum class Outcome {
    Decoded,        // image holds the picture
    NotAPicture,    // not in a format decoded here, no size in the header, or data cut short
    TooLarge,       // the header names a size above kMaxSide
    TooCostly,      // a JPEG with more scans than StillPictureScreen::kMaxJpegScans
    DataPastPixels, // a PNG whose compressed rows inflate past what its rows take
    OverBudget,     // its decode took the work its size allows (StillPictureBudget)
                    // before the picture was decoded
    Stopped,        // told to stop before the picture was decoded
};

struct Result {
    Outcome outcome = Outcome::NotAPicture;
    QImage image;         // null unless Decoded
    QSize headerSize;     // as the header names it (invalid when it names none)
    QByteArray format;    // "jpeg", "png", "bmp" or "gif"; empty when the leading
                          // bytes name none of them, and then no reader was asked
    int scans = 0;        // JPEG: the scans counted before the reader ran
    qint64 allowedMs = 0; // the work its decode was allowed (StillPictureBudget)
};

// The format that the leading bytes name, of those decoded here; empty for
// any other.
QByteArray formatOf(const QByteArray &bytes);

// With a valid `window`, a JPEG wider than it is decoded scaled to exactly
// that size (libjpeg scales as it decodes); other formats come out whole.
// `stopped`, when set, is asked as the decode reads its input and walks the
// picture; once it says so, the decode gives up and its outcome is Stopped.
// The budget is asked at the same places; a picture decoded whole is kept
// even when its last step ran past the budget.
Result decode(const QByteArray &bytes, const QSize &window = QSize(),
              const std::function<bool()> &stopped = {});
} // namespace StillPictureDecoder
