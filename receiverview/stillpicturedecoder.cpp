#include "receiverview/stillpicturedecoder.h"

#include "receiverview/stillpicturebudget.h"
#include "receiverview/stillpicturedevice.h"
#include "receiverview/stillpicturescreen.h"

#include <QImageReader>

namespace StillPictureDecoder
{
namespace
{
bool withinBound(const QSize &size)
{
    return size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide;
}

// A GIF's logical screen, from its header (bytes 6 to 9, little-endian);
// invalid when the bytes end first.
QSize gifScreen(const QByteArray &bytes)
{
    if (bytes.size() < 10) {
        return QSize();
    }
    const auto at = [&bytes](int offset) { return int(uchar(bytes[offset])); };
    return QSize(at(6) | at(7) << 8, at(8) | at(9) << 8);
}

// The size Qt's reader allocates for the picture. For GIF that is the
// logical screen of the file's header (bytes 6 to 9, little-endian), which
// the reader's size() does not report (it names the first frame's), or,
// with an empty screen, the frames' extent: such a file counts as naming no
// size.
QSize allocatedSize(const QByteArray &bytes, const QByteArray &format, const QSize &reported)
{
    if (format != "gif") {
        return reported;
    }
    if (bytes.size() < 10 || !reported.isValid()) {
        return QSize();
    }
    const QSize screen = gifScreen(bytes);
    if (screen.isEmpty()) {
        return QSize();
    }
    return screen.expandedTo(reported);
}
} // namespace

QByteArray formatOf(const QByteArray &bytes)
{
    static const struct {
        const char *magic;
        int size;
        const char *format;
    } kinds[] = {
        {"\xff\xd8\xff", 3, "jpeg"},
        {"\x89PNG\r\n\x1a\n", 8, "png"},
        {"BM", 2, "bmp"},
        {"GIF87a", 6, "gif"},
        {"GIF89a", 6, "gif"},
    };
    for (const auto &kind : kinds) {
        if (bytes.startsWith(QByteArray::fromRawData(kind.magic, kind.size))) {
            return QByteArray(kind.format);
        }
    }
    return QByteArray();
}

Result decode(const QByteArray &bytes, const QSize &window, const std::function<bool()> &stopped)
{
    // One stop for both: the caller's, and the end of the picture's budget.
    StillPictureBudget budget;
    bool overBudget = false;
    const std::function<bool()> halted = [&stopped, &budget, &overBudget] {
        if (stopped && stopped()) {
            return true;
        }
        overBudget = overBudget || budget.spent();
        return overBudget;
    };
    Result result;
    // Set again below once the size is known; whatever ends the decode
    // reads the budget it had.
    const auto allowed = [&result, &budget] { result.allowedMs = budget.allowedMs(); };
    allowed();
    result.format = formatOf(bytes);
    if (result.format.isEmpty()) {
        return result;
    }
    StillPictureScreen::Screened screened;
    if (result.format == "png") {
        screened = StillPictureScreen::screenPng(bytes);
    } else if (result.format == "jpeg") {
        screened = StillPictureScreen::screenJpeg(bytes);
        result.scans = screened.scans;
    } else if (result.format == "gif") {
        // The walk of a GIF's codes costs what its bytes cost: it counts
        // against the budget of the logical screen that the header names.
        const QSize screen = gifScreen(bytes);
        if (withinBound(screen)) {
            budget.allow(screen, bytes.size(), result.format);
            allowed();
        }
        screened = StillPictureScreen::screenGif(bytes, halted);
        if (screened.verdict == StillPictureScreen::Verdict::Stopped) {
            result.outcome = overBudget ? Outcome::OverBudget : Outcome::Stopped;
            result.headerSize = screen;
            return result;
        }
    } else {
        screened.verdict = StillPictureScreen::Verdict::Pass;
        screened.bytes = bytes;
    }
    if (screened.verdict == StillPictureScreen::Verdict::TooManyScans) {
        result.outcome = Outcome::TooCostly;
        return result;
    }
    if (screened.verdict != StillPictureScreen::Verdict::Pass) {
        return result;
    }
    StillPictureDevice device(screened.bytes, halted,
                              result.format == "jpeg" ? StillPictureDevice::Pieces::EndBeforeMarkers
                                                      : StillPictureDevice::Pieces::AsAsked);
    device.open(QIODevice::ReadOnly);
    // Only the named format's reader runs: no other plugin looks at the bytes.
    QImageReader reader(&device, result.format);
    reader.setAutoDetectImageFormat(false);
    const auto stoppedOr = [&result, &device, &overBudget](Outcome outcome) {
        if (device.wasStopped()) {
            outcome = overBudget ? Outcome::OverBudget : Outcome::Stopped;
        }
        result.outcome = outcome;
        result.image = QImage();
        return result;
    };
    if (!reader.canRead()) {
        return stoppedOr(Outcome::NotAPicture);
    }
    result.headerSize = allocatedSize(bytes, result.format, reader.size());
    // A picture whose size cannot be told before decoding is not decoded.
    if (!result.headerSize.isValid()) {
        return stoppedOr(Outcome::NotAPicture);
    }
    if (!withinBound(result.headerSize)) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    budget.allow(result.headerSize, bytes.size(), result.format);
    allowed();
    if (result.format == "png") {
        const StillPictureScreen::Verdict rows =
            StillPictureScreen::screenPngRows(screened.bytes, halted);
        if (rows == StillPictureScreen::Verdict::DataPastPixels) {
            result.outcome = Outcome::DataPastPixels;
            return result;
        }
        if (rows == StillPictureScreen::Verdict::Stopped) {
            result.outcome = overBudget ? Outcome::OverBudget : Outcome::Stopped;
            return result;
        }
    }
    // libjpeg scales while it decodes: the whole picture is never held.
    if (result.format == "jpeg" && window.isValid() && result.headerSize.width() > window.width()) {
        reader.setScaledSize(window);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || device.wasStopped()) {
        return stoppedOr(Outcome::NotAPicture);
    }
    // A header may name one size and a frame of the file another.
    if (!withinBound(image.size())) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    // Sixteen bits a channel, in place: scaling copies the picture whole, and
    // the view shows eight bits anyway.
    if (image.depth() > 32) {
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    }
    result.outcome = Outcome::Decoded;
    result.image = image;
    return result;
}
} // namespace StillPictureDecoder
