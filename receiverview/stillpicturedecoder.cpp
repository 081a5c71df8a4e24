#include "receiverview/stillpicturedecoder.h"

#include <QBuffer>
#include <QImageReader>

namespace StillPictureDecoder
{
namespace
{
bool withinBound(const QSize &size)
{
    return size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide;
}
} // namespace

Result decode(const QByteArray &bytes)
{
    Result result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return result;
    }
    result.headerSize = reader.size();
    // A picture whose size cannot be told before decoding is not decoded.
    if (!result.headerSize.isValid()) {
        return result;
    }
    if (!withinBound(result.headerSize)) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return result;
    }
    // A header may name one size and a frame of the file another.
    if (!withinBound(image.size())) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    result.outcome = Outcome::Decoded;
    result.image = image;
    return result;
}
} // namespace StillPictureDecoder
