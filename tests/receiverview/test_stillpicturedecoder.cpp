#include "receiverview/stillpicturedecoder.h"
#include "tests/receiverview/stillpicturebytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{

using Outcome = StillPictureDecoder::Outcome;

// Deflates `size` bytes of `fill`, as a zlib stream (windowBits 15) or a
// gzip file (31), without ever holding the inflated bytes.
QByteArray deflateFilled(qint64 size, char fill, int windowBits, const QByteArray &prefix = {},
                         const QByteArray &suffix = {})
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    const QByteArray block(1 << 20, fill);
    char buffer[1 << 16];
    const auto feed = [&](const char *data, qint64 length, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        stream.avail_in = uInt(length);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(prefix.constData(), prefix.size(), Z_NO_FLUSH);
    for (qint64 left = size; left > 0; left -= block.size()) {
        feed(block.constData(), qMin<qint64>(left, block.size()), Z_NO_FLUSH);
    }
    feed(suffix.constData(), suffix.size(), Z_FINISH);
    deflateEnd(&stream);
    return out;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    StillPictureBytes::putBigEndian(bytes, 0, value);
    return bytes;
}

QByteArray pngChunk(const QByteArray &kind, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + kind + data +
           bigEndian(StillPictureBytes::crc32(kind + data));
}

// A one-bit greyscale PNG of side x side whose rows are all there (zeros):
// small on disk, side x side pixels once decoded.
QByteArray zeroRowsPng(int side)
{
    const int rowBytes = 1 + (side + 7) / 8; // the filter byte, then the pixels
    QByteArray header = bigEndian(quint32(side)) + bigEndian(quint32(side));
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // depth 1, greyscale
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) +
           pngChunk("IDAT", deflateFilled(qint64(rowBytes) * side, '\0', 15)) +
           pngChunk("IEND", {});
}

// An icon file of one entry whose directory says 16x16, holding a PNG.
QByteArray iconWrapping(const QByteArray &png)
{
    QByteArray bytes("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    entry[0] = 16;
    entry[1] = 16;
    StillPictureBytes::putLittleEndian(entry, 4, 1, 2);  // planes
    StillPictureBytes::putLittleEndian(entry, 6, 32, 2); // bits per pixel
    StillPictureBytes::putLittleEndian(entry, 8, quint32(png.size()));
    StillPictureBytes::putLittleEndian(entry, 12, 6 + 16);
    return bytes + entry + png;
}

QByteArray svgHead()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">";
}

QByteArray svgWithImage(const QByteArray &png)
{
    return svgHead() + "<image width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64," +
           png.toBase64() + "\"/></svg>";
}

// Inflates to a 10x10 drawing behind a comment of commentBytes.
QByteArray svgzWithComment(qint64 commentBytes)
{
    return deflateFilled(commentBytes, ' ', 31, svgHead() + "<!--", "--></svg>");
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// Formats whose size is not what their header says, or whose size is only
// known once they are rendered, are refused before any reader sees them.
TEST(StillPictureDecoder, FormatsOutsideTheFourAreRefusedUndecoded)
{
    const QByteArray hugePng = zeroRowsPng(12000);
    const QByteArray icon = iconWrapping(hugePng);
    // What made the icon dangerous: Qt's own icon reader names the
    // directory's size, while decoding the entry allocates the PNG's.
    QBuffer iconBuffer;
    iconBuffer.setData(icon);
    iconBuffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&iconBuffer, "ico").size(), QSize(16, 16));

    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"icon holding a 12000x12000 PNG", icon},
        {"icon holding a small PNG", iconWrapping(StillPictureBytes::png(2, 2))},
        {"10x10 SVG with a 12000x12000 PNG inside", svgWithImage(hugePng)},
        {"10x10 SVG behind an XML declaration",
         "<?xml version=\"1.0\"?>" + svgWithImage(StillPictureBytes::png(2, 2))},
        {"SVGZ inflating to 64 MiB", svgzWithComment(64 << 20)},
        {"PPM", encoded(small, "PPM")},
        {"XPM", encoded(small, "XPM")},
        {"PNG after a blank", " " + StillPictureBytes::png(2, 2)},
        {"JPEG magic cut short", "\xff\xd8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(c.bytes);
        EXPECT_EQ(result.outcome, Outcome::NotAPicture);
        EXPECT_TRUE(result.format.isEmpty()) << result.format.constData();
        EXPECT_TRUE(result.image.isNull());
        EXPECT_FALSE(result.headerSize.isValid());
    }
    // The files stay small however large they inflate.
    EXPECT_LT(icon.size(), 64 * 1024);
}

// Pictures of the four formats, as an encoder writes them, are decoded by
// their own reader: the format comes from the leading bytes.
TEST(StillPictureDecoder, TheFourFormatsDecodeByTheirLeadingBytes)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(10, 140, 150));
    const struct {
        const char *format;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"jpeg", encoded(image, "JPEG"), {24, 16}},
        {"png", encoded(image, "PNG"), {24, 16}},
        {"bmp", encoded(image, "BMP"), {24, 16}},
        {"gif", StillPictureBytes::gif(3, 2, 1, 1), {3, 2}},
        {"png", zeroRowsPng(64), {64, 64}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(c.bytes);
        EXPECT_EQ(result.format, QByteArray(c.format));
        ASSERT_EQ(result.outcome, Outcome::Decoded);
        EXPECT_EQ(result.image.size(), c.size);
        EXPECT_EQ(result.headerSize, c.size);
    }
}

// The bound still holds for a PNG whose rows are all there: above 8192 it
// is refused by its header, before the rows are inflated.
TEST(StillPictureDecoder, AWholePngAboveTheBoundIsRefusedByItsHeader)
{
    const StillPictureDecoder::Result result = StillPictureDecoder::decode(zeroRowsPng(12000));
    EXPECT_EQ(result.format, QByteArray("png"));
    EXPECT_EQ(result.outcome, Outcome::TooLarge);
    EXPECT_EQ(result.headerSize, QSize(12000, 12000));
    EXPECT_TRUE(result.image.isNull());
}
