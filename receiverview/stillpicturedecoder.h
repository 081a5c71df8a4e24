#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Decodes a still picture that a receiver sent, in any format Qt reads. The
// size is read from the picture's header first: a header that names more
// than kMaxSide on either side, or no size at all, is refused undecoded, so
// that a few bytes never make the client allocate gigabytes. Pure; any
// thread.
namespace StillPictureDecoder
{
constexpr int kMaxSide = 8192;

enum class Outcome {
    Decoded,     // image holds the picture
    NotAPicture, // no format Qt knows, no size in the header, or data cut short
    TooLarge,    // the header names a size above kMaxSide
};

struct Result {
    Outcome outcome = Outcome::NotAPicture;
    QImage image;     // null unless Decoded
    QSize headerSize; // as the header names it (invalid when it names none)
};

Result decode(const QByteArray &bytes);
} // namespace StillPictureDecoder
