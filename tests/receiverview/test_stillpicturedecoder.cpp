#include "receiverview/stillpicturebudget.h"
#include "receiverview/stillpicturedecoder.h"
#include "receiverview/stillpicturescreen.h"
#include "tests/receiverview/stillpicturebytes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace
{

using Outcome = StillPictureDecoder::Outcome;

using StillPictureBytes::bigEndian;
using StillPictureBytes::deflateFilled;
using StillPictureBytes::pngChunk;
using StillPictureBytes::written;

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

namespace
{

QByteArray corpusFile(const char *name)
{
    const QByteArray bytes = StillPictureBytes::corpusPicture(name);
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

QByteArray pngSignature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// The chunks of a PNG, by type, in their order.
QList<QByteArray> chunkTypes(const QByteArray &png)
{
    QList<QByteArray> types;
    for (int at = 8; at + 12 <= png.size();) {
        const quint32 length = quint32(uchar(png[at])) << 24 | quint32(uchar(png[at + 1])) << 16 |
                               quint32(uchar(png[at + 2])) << 8 | quint32(uchar(png[at + 3]));
        types.append(png.mid(at + 4, 4));
        at += 12 + int(length);
    }
    return types;
}

// A picture with a gradient and noise, so that its coded data holds every
// byte value (stuffed 0xFF bytes in a JPEG's scans among them).
QImage busyPicture(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            image.setPixel(
                x, y,
                qRgba(x * 255 / width, y * 255 / height, int(noise >> 24), 200 + int(noise >> 29)));
        }
    }
    return image;
}

// The same JPEG with its last scan repeated until it has `scans` of them.
QByteArray withScans(const QByteArray &jpeg, int scans)
{
    const int last = jpeg.lastIndexOf("\xff\xda");
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    const int present = jpeg.count("\xff\xda");
    return jpeg.left(jpeg.size() - 2) + scan.repeated(scans - present) + "\xff\xd9";
}

} // namespace

// The two inputs that cost gigabytes or minutes before any bound was
// checked (a 31 KB PNG with four text chunks of 7.9 MB each: 4 s and
// 194 MB; a 41 KB greyscale JPEG whose empty AC scan repeats 1000 times:
// 2.1 s; at full size 19 s and 1.2 GB, and 12 s): the PNG's text never
// reaches the reader and the picture decodes, the JPEG is refused unread.
TEST(StillPictureDecoder, PicturesThatCostFarMoreThanTheirSizeAreBounded)
{
    const QByteArray texts = corpusFile("regression-png-text-chunks");
    const StillPictureScreen::Screened screened = StillPictureScreen::screenPng(texts);
    EXPECT_EQ(screened.verdict, StillPictureScreen::Verdict::Pass);
    EXPECT_EQ(screened.droppedChunks, 4);
    EXPECT_EQ(chunkTypes(screened.bytes), (QList<QByteArray>{"IHDR", "IDAT", "IEND"}));
    const StillPictureDecoder::Result picture = StillPictureDecoder::decode(texts);
    ASSERT_EQ(picture.outcome, Outcome::Decoded);
    EXPECT_EQ(picture.image.size(), QSize(16, 16));
    EXPECT_TRUE(picture.image.textKeys().isEmpty());

    const StillPictureDecoder::Result scans =
        StillPictureDecoder::decode(corpusFile("regression-jpeg-1000-scans"));
    EXPECT_EQ(scans.format, QByteArray("jpeg"));
    EXPECT_EQ(scans.outcome, Outcome::TooCostly);
    EXPECT_EQ(scans.scans, StillPictureScreen::kMaxJpegScans + 1);
    EXPECT_TRUE(scans.image.isNull());
    EXPECT_FALSE(scans.headerSize.isValid()) << "the reader was asked";
}

// Pictures as real encoders write them, with the chunks and scans that they
// need and the text that they may carry, decode to the pixels (and the
// colour space) that Qt's reader gives for the whole file.
TEST(StillPictureDecoder, RealPicturesDecodeToTheirOwnPixels)
{
    QImage indexed = busyPicture(40, 30, QImage::Format_RGB32)
                         .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QVector<QRgb> colours = indexed.colorTable();
    colours[0] = qRgba(0, 0, 0, 0); // a transparent palette entry: PLTE with tRNS
    indexed.setColorTable(colours);
    QImage wide = busyPicture(40, 30, QImage::Format_ARGB32);
    wide.setColorSpace(QColorSpace::AdobeRgb); // an iCCP chunk
    const auto withTexts = [](QImageWriter &writer) {
        writer.setText(QStringLiteral("Title"), QStringLiteral("short"));
        writer.setText(QStringLiteral("Comment"), QString(5000, QLatin1Char('c')));   // zTXt
        writer.setText(QStringLiteral("Autor"), QStringLiteral("G\u00f6del \u2713")); // iTXt
    };
    const auto progressive = [](QImageWriter &writer) { writer.setProgressiveScanWrite(true); };
    const struct {
        const char *name;
        QByteArray bytes;
        int scans;
        QList<QByteArray> chunks; // that the PNG encoder wrote
    } cases[] = {
        {"PNG with three text chunks",
         written(busyPicture(48, 32, QImage::Format_RGB32), "png", withTexts),
         0,
         {"tEXt", "zTXt", "iTXt"}},
        {"indexed PNG with a transparent colour", written(indexed, "png"), 0, {"PLTE", "tRNS"}},
        {"PNG with a colour profile", written(wide, "png"), 0, {"iCCP"}},
        {"progressive colour JPEG",
         written(busyPicture(64, 48, QImage::Format_RGB32), "jpeg", progressive),
         10,
         {}},
        {"progressive grey JPEG",
         written(
             busyPicture(64, 48, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8),
             "jpeg", progressive),
         6,
         {}},
        {"JPEG with a colour profile and a comment",
         written(wide.convertToFormat(QImage::Format_RGB32), "jpeg",
                 [](QImageWriter &writer) {
                     writer.setText(QStringLiteral("Description"), QStringLiteral("a comment"));
                 }),
         1,
         {}},
        {"baseline JPEG with a comment",
         written(busyPicture(64, 48, QImage::Format_RGB32), "jpeg",
                 [](QImageWriter &writer) {
                     writer.setText(QStringLiteral("Description"), QStringLiteral("a comment"));
                 }),
         1,
         {}},
        {"progressive JPEG at the bound of scans",
         withScans(written(busyPicture(64, 48, QImage::Format_RGB32), "jpeg", progressive),
                   StillPictureScreen::kMaxJpegScans),
         StillPictureScreen::kMaxJpegScans,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QByteArray &chunk : c.chunks) {
            EXPECT_TRUE(chunkTypes(c.bytes).contains(chunk)) << chunk.constData();
        }
        const QImage whole = QImage::fromData(c.bytes);
        ASSERT_FALSE(whole.isNull());
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(c.bytes);
        ASSERT_EQ(result.outcome, Outcome::Decoded);
        EXPECT_EQ(result.scans, c.scans);
        EXPECT_TRUE(result.image.colorSpace() == wide.colorSpace() ||
                    !QByteArray(c.name).contains("profile"))
            << "the profile was lost";
        EXPECT_EQ(result.image.format(), whole.format());
        EXPECT_EQ(result.image.colorSpace(), whole.colorSpace());
        EXPECT_EQ(result.image, whole) << "the pixels differ";
    }
    const QByteArray tooMany =
        withScans(written(busyPicture(64, 48, QImage::Format_RGB32), "jpeg", progressive),
                  StillPictureScreen::kMaxJpegScans + 1);
    EXPECT_FALSE(QImage::fromData(tooMany).isNull()) << "Qt reads it whole";
    EXPECT_EQ(StillPictureDecoder::decode(tooMany).outcome, Outcome::TooCostly);
}

// What the walk of a PNG's chunks keeps and leaves out, and the damage that
// it refuses before a reader runs.
TEST(StillPictureDecoder, APngsChunksAreWalkedBeforeTheReaderRuns)
{
    const QByteArray good = zeroRowsPng(8);
    const int idat = good.indexOf("IDAT") - 4;
    const QByteArray head = good.left(idat);
    const QByteArray tail = good.mid(idat);
    const QByteArray gamma = pngChunk("gAMA", bigEndian(45455));
    const QByteArray profile = pngChunk("iCCP", "big\0\0" + QByteArray(70000, 'p'));
    using Verdict = StillPictureScreen::Verdict;
    const struct {
        const char *name;
        QByteArray bytes;
        Verdict verdict;
        QList<QByteArray> kept;
    } cases[] = {
        {"text, time and a private chunk left out",
         head + pngChunk("tEXt", "Title\0x") + pngChunk("tIME", QByteArray(7, '\1')) +
             pngChunk("prVt", "x") + tail + pngChunk("zTXt", "late\0\0"),
         Verdict::Pass,
         {"IHDR", "IDAT", "IEND"}},
        {"a second gamma and a large profile left out",
         head + gamma + gamma + profile + tail,
         Verdict::Pass,
         {"IHDR", "gAMA", "IDAT", "IEND"}},
        {"what follows IEND left out",
         good + pngChunk("tEXt", "a\0b") + "junk",
         Verdict::Pass,
         {"IHDR", "IDAT", "IEND"}},
        {"a length past the end",
         head + bigEndian(0x10000) + "IDAT" + QByteArray(20, '\0'),
         Verdict::Damaged,
         {}},
        {"a length above 2^31",
         head + bigEndian(0x80000000u) + "tEXt" + tail,
         Verdict::Damaged,
         {}},
        {"cut before IEND", good.left(good.size() - 12), Verdict::Damaged, {}},
        {"a first chunk other than IHDR",
         pngSignature() + gamma + good.mid(8),
         Verdict::Damaged,
         {}},
        {"a second IHDR", head + good.mid(8, 25) + tail, Verdict::Damaged, {}},
        {"an unknown critical chunk", head + pngChunk("ZZZZ", "x") + tail, Verdict::Damaged, {}},
        {"a type that is not letters", head + pngChunk("t\0Xt", "x") + tail, Verdict::Damaged, {}},
        {"nothing but the signature", pngSignature(), Verdict::Damaged, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StillPictureScreen::Screened screened = StillPictureScreen::screenPng(c.bytes);
        EXPECT_EQ(screened.verdict, c.verdict);
        EXPECT_EQ(chunkTypes(screened.bytes), c.kept);
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(c.bytes);
        if (c.verdict == Verdict::Damaged) {
            EXPECT_EQ(result.outcome, Outcome::NotAPicture);
            EXPECT_FALSE(result.headerSize.isValid()) << "the reader was asked";
        } else {
            ASSERT_EQ(result.outcome, Outcome::Decoded);
            EXPECT_EQ(result.image, QImage::fromData(good));
        }
    }
}

// A JPEG's markers are found between its segments and behind each scan's
// coded data, where 0xFF is followed by a stuffed 0 or a restart marker.
TEST(StillPictureDecoder, AJpegsScansAreCountedByItsMarkers)
{
    const QByteArray sos("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);
    const struct {
        const char *name;
        QByteArray bytes;
        StillPictureScreen::Verdict verdict;
        int scans;
    } cases[] = {
        {"stuffed bytes and restarts inside a scan",
         "\xff\xd8" + sos + QByteArray("\x12\xff\x00\x34\xff\xd0\x56\xff\xd7\x78", 10) + sos +
             "\x9a\xff\xd9",
         StillPictureScreen::Verdict::Pass, 2},
        {"fill bytes before a marker",
         "\xff\xd8" + sos + "\x12\xff\xff\xff" + sos.mid(1) + "\xff\xd9",
         StillPictureScreen::Verdict::Pass, 2},
        {"scans behind the end are not counted",
         "\xff\xd8" + sos + "\x12\xff\xd9" + sos.repeated(40), StillPictureScreen::Verdict::Pass,
         1},
        {"a segment shorter than its length field",
         "\xff\xd8" + QByteArray("\xff\xe1\x00\x01", 4) + sos, StillPictureScreen::Verdict::Damaged,
         0},
        {"a segment cut short ends the walk",
         "\xff\xd8" + sos + "\x12" + QByteArray("\xff\xe1\x40\x00", 4) + sos.repeated(40),
         StillPictureScreen::Verdict::Pass, 1},
        {"only a signature", QByteArray("\xff\xd8", 2), StillPictureScreen::Verdict::Pass, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StillPictureScreen::Screened screened = StillPictureScreen::screenJpeg(c.bytes);
        EXPECT_EQ(screened.verdict, c.verdict);
        EXPECT_EQ(screened.scans, c.scans);
    }
    const QByteArray many = "\xff\xd8" + (sos + "\x00").repeated(40) + "\xff\xd9";
    const StillPictureScreen::Screened refused = StillPictureScreen::screenJpeg(many);
    EXPECT_EQ(refused.verdict, StillPictureScreen::Verdict::TooManyScans);
    EXPECT_EQ(refused.scans, StillPictureScreen::kMaxJpegScans + 1);
    EXPECT_TRUE(refused.bytes.isEmpty());
}

namespace
{

QImage colourPicture(int width, int height)
{
    return busyPicture(width, height, QImage::Format_RGB32);
}

} // namespace

// Pictures whose work ran far past their pixels (a JPEG behind 100 000
// one-byte comments, Exif or profile-kind segments: 21 s for 500 KB; a 1x1
// PNG of 1 MiB of compressed zeros: a second per MiB, a minute for 16 MiB;
// a 1x1 GIF whose codes grow to 4096 pixels and repeat: 30 s a MiB): the
// segments never reach the reader and the picture decodes, the GIF's data
// ends behind its pixel and the picture decodes, the PNG is refused once
// its rows are passed.
TEST(StillPictureDecoder, PicturesWhoseWorkRunsFarPastTheirPixelsAreBounded)
{
    const QByteArray jpeg = encoded(colourPicture(16, 16), "JPEG");
    const QImage jpegPixels = QImage::fromData(jpeg);
    for (const uchar marker : {0xfe, 0xe1, 0xe2}) {
        SCOPED_TRACE(int(marker));
        const QByteArray behind = StillPictureBytes::jpegBehindSegments(jpeg, marker, 100000);
        EXPECT_GT(behind.size(), 500000);
        const StillPictureScreen::Screened screened = StillPictureScreen::screenJpeg(behind);
        ASSERT_EQ(screened.verdict, StillPictureScreen::Verdict::Pass);
        EXPECT_GE(screened.droppedSegments, 99999);
        EXPECT_LT(screened.bytes.size(), jpeg.size() + 100);
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(behind);
        ASSERT_EQ(result.outcome, Outcome::Decoded);
        EXPECT_EQ(result.image, jpegPixels);
    }

    // Profile pieces pass within their bounds, and one first segment of each
    // kept kind; a second JFIF, Exif or Adobe segment does not.
    const auto segment = [](uchar marker, const QByteArray &payload) {
        return QByteArray("\xff") + char(marker) + char((payload.size() + 2) >> 8) +
               char((payload.size() + 2) & 0xff) + payload;
    };
    const QByteArray piece = segment(0xe2, QByteArray("ICC_PROFILE\0\1\1", 14) + "abcdef");
    const QByteArray big =
        segment(0xe2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(60000, 'p'));
    const struct {
        const char *name;
        QByteArray segments;
        int dropped;
    } metadata[] = {
        {"300 profile pieces", piece.repeated(300),
         300 - StillPictureScreen::kMaxJpegProfileSegments},
        {"20 profile pieces of 60 000 bytes", big.repeated(20), 3},
        // The encoder wrote its own JFIF segment behind them: a third.
        {"two of each kept kind",
         (segment(0xe0, "JFIF") + segment(0xe1, "Exif") + segment(0xee, "Adobe")).repeated(2), 4},
        {"APP3 and APP15", segment(0xe3, "x") + segment(0xef, "y"), 2},
    };
    for (const auto &m : metadata) {
        SCOPED_TRACE(m.name);
        const StillPictureScreen::Screened screened =
            StillPictureScreen::screenJpeg(jpeg.left(2) + m.segments + jpeg.mid(2));
        ASSERT_EQ(screened.verdict, StillPictureScreen::Verdict::Pass);
        EXPECT_EQ(screened.droppedSegments, m.dropped);
    }

    // A segment goes with the fill bytes before it: a lone 0xFF left behind
    // would make a marker of the bytes after it.
    const QByteArray filled =
        jpeg.left(2) + QByteArray("\xff\xff\xfe\x00\x03\x00\xc4\x00", 8) + jpeg.mid(2);
    const StillPictureScreen::Screened unfilled = StillPictureScreen::screenJpeg(filled);
    EXPECT_EQ(unfilled.droppedSegments, 1);
    EXPECT_TRUE(unfilled.bytes == jpeg.left(2) + QByteArray("\xc4\x00", 2) + jpeg.mid(2));
    EXPECT_EQ(StillPictureScreen::screenJpeg(unfilled.bytes).droppedSegments, 0);

    // One MiB of compressed zeros behind a 1x1 picture's row: refused once
    // the walk passes the row by its bound, whatever follows.
    const QByteArray spare = StillPictureBytes::zeroPng(1, 1, 8, 0, qint64(1) << 30);
    EXPECT_GT(spare.size(), 1000000);
    const StillPictureDecoder::Result refused = StillPictureDecoder::decode(spare);
    EXPECT_EQ(refused.outcome, Outcome::DataPastPixels);
    EXPECT_EQ(refused.headerSize, QSize(1, 1));
    EXPECT_TRUE(refused.image.isNull());
    // A little past the rows, within the bound: decoded.
    const QByteArray slack = StillPictureBytes::zeroPng(
        3, 2, 8, 2, 2 * (1 + 9) + StillPictureScreen::kMaxPngSpareInflated);
    const StillPictureDecoder::Result within = StillPictureDecoder::decode(slack);
    ASSERT_EQ(within.outcome, Outcome::Decoded);
    EXPECT_EQ(within.image.size(), QSize(3, 2));

    const QByteArray growing = StillPictureBytes::gifGrowingString(700000);
    EXPECT_GT(growing.size(), 1000000);
    const StillPictureScreen::Screened cut = StillPictureScreen::screenGif(growing);
    EXPECT_EQ(cut.cutFrames, 1);
    EXPECT_EQ(cut.bytes.size(), growing.size());
    const StillPictureDecoder::Result gif = StillPictureDecoder::decode(growing);
    ASSERT_EQ(gif.outcome, Outcome::Decoded);
    EXPECT_EQ(gif.image.size(), QSize(1, 1));
    // The same pixel as Qt's reader gives for the whole (short) file.
    EXPECT_EQ(gif.image, QImage::fromData(StillPictureBytes::gifGrowingString(20)));
}

// A frame is walked only as far as it lands in the picture it is drawn
// into (the logical screen): a frame of 65535x65535 on a 1x1 screen, whose
// codes grew to 4096 pixels each and repeated for a MiB, held the decode a
// minute, cut only behind the frame's own four billion pixels. Frames that
// leave the screen below, beside or not at all, interlaced or not: the cut
// comes behind the last pixel inside the screen, and the picture is the one
// Qt's reader makes of the whole file.
TEST(StillPictureDecoder, AFrameIsWalkedOnlyAsFarAsItsScreen)
{
    const struct {
        const char *name;
        QSize screen;
        QRect frame;
        bool interlaced;
        int cutFrames;
    } cases[] = {
        {"inside", {8, 8}, {0, 0, 8, 8}, false, 0},
        {"taller than the screen", {6, 4}, {0, 0, 6, 9}, false, 1},
        {"wider than the screen", {4, 4}, {0, 0, 9, 4}, false, 0},
        {"wider and taller", {4, 4}, {1, 1, 9, 9}, false, 1},
        {"below the screen", {4, 4}, {0, 4, 3, 3}, false, 1},
        {"beside the screen", {4, 4}, {4, 0, 3, 3}, false, 1},
        {"interlaced, inside", {5, 9}, {0, 0, 5, 9}, true, 0},
        {"interlaced, taller", {5, 5}, {0, 0, 5, 17}, true, 1},
        {"interlaced, one row inside", {5, 5}, {0, 4, 5, 17}, true, 1},
        {"interlaced, two rows inside", {5, 5}, {0, 3, 5, 17}, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray indices;
        const int pixels = c.frame.width() * c.frame.height();
        for (int i = 0; i < pixels; ++i) {
            indices += char((i * 5 + i / c.frame.width()) % 7 + 1);
        }
        const QByteArray bytes =
            StillPictureBytes::gifOfPixels(c.screen, c.frame, c.interlaced, indices);
        const StillPictureScreen::Screened screened = StillPictureScreen::screenGif(bytes);
        EXPECT_EQ(screened.cutFrames, c.cutFrames);
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(bytes);
        ASSERT_EQ(result.outcome, Outcome::Decoded);
        EXPECT_EQ(result.image, QImage::fromData(bytes, "gif"));
    }

    // The frame that held the decode, made small: its codes end after the
    // first few, where its first row ends; the one pixel is Qt's own.
    const QByteArray huge = corpusFile("regression-gif-65535-frame-on-1x1-screen");
    ASSERT_FALSE(huge.isEmpty());
    const StillPictureScreen::Screened cut = StillPictureScreen::screenGif(huge);
    EXPECT_EQ(cut.cutFrames, 1);
    const StillPictureDecoder::Result gif = StillPictureDecoder::decode(huge);
    ASSERT_EQ(gif.outcome, Outcome::Decoded);
    EXPECT_EQ(gif.image.size(), QSize(1, 1));
    EXPECT_EQ(gif.image, QImage::fromData(huge, "gif"));
}

// A still picture is a GIF's first frame: the frames behind it are never
// walked. A 64x64 GIF of 5000 frames (12 MB) spent the budget of its 64x64
// screen walking frames the reader never decodes, and was refused before
// its size was known; a frame behind the first whose codes run past its
// pixels is left as it is, since no reader gets there.
TEST(StillPictureDecoder, OnlyTheFirstFrameOfAGifIsWalked)
{
    QByteArray indices;
    for (int i = 0; i < 64 * 64; ++i) {
        indices += char((i * 5 + i / 64) % 7 + 1);
    }
    // A second frame taller than the screen: its codes past the screen are
    // not cut; the first frame's are.
    const QByteArray tall =
        StillPictureBytes::gifOfPixels(QSize(6, 4), QRect(0, 0, 6, 9), false, indices.left(54));
    const QByteArray fits =
        StillPictureBytes::gifOfPixels(QSize(6, 4), QRect(0, 0, 6, 4), false, indices.left(24));
    const int head = 13 + 8 * 3;
    const QByteArray tallFrame = tall.mid(head, tall.size() - head - 1);
    EXPECT_EQ(StillPictureScreen::screenGif(fits.chopped(1) + tallFrame + ';').cutFrames, 0);
    EXPECT_EQ(StillPictureScreen::screenGif(tall.chopped(1) + tallFrame + ';').cutFrames, 1);

    const QByteArray first =
        StillPictureBytes::gifOfPixels(QSize(64, 64), QRect(0, 0, 64, 64), false, indices);
    const QByteArray animation = StillPictureBytes::gifOfFrames(first, 5000);
    EXPECT_GT(animation.size(), 11 * 1000 * 1000);
    const StillPictureScreen::Screened screened = StillPictureScreen::screenGif(animation);
    EXPECT_EQ(screened.verdict, StillPictureScreen::Verdict::Pass);
    EXPECT_EQ(screened.cutFrames, 0);
    const StillPictureDecoder::Result result = StillPictureDecoder::decode(animation);
    ASSERT_EQ(result.outcome, Outcome::Decoded);
    EXPECT_EQ(result.headerSize, QSize(64, 64));
    EXPECT_EQ(result.image, QImage::fromData(first, "gif"));
}

// Pictures the decoder takes by design that still cost seconds, a CMYK
// JPEG of 8192x8192 in 32 arithmetic-coded scans (10 s) and a GIF with
// clear codes before each pixel (1.2 s at 4096x4096 with one; 2048x2048
// with sixteen costs far past its budget): each decode stops once it
// has taken the work its size allows, whatever the format, and its outcome
// says so. What an encoder writes of that size decodes within its budget
// (see the other cases and bench_stillpictures).
TEST(StillPictureDecoder, EveryDecodeEndsWithinTheWorkItsPixelsAllow)
{
    EXPECT_EQ(StillPictureBudget::allowanceMs(QSize(1, 1)), StillPictureBudget::kBaseMs);
    EXPECT_EQ(StillPictureBudget::allowanceMs(QSize(8192, 8192)),
              StillPictureBudget::kBaseMs +
                  8192LL * 8192 * StillPictureBudget::kNsPerPixel / 1000000);
    EXPECT_EQ(StillPictureBudget::allowanceMs(QSize()), StillPictureBudget::kBaseMs);
    EXPECT_EQ(StillPictureBudget::allowanceMs(QSize(8192, 8192), 0, "png"),
              StillPictureBudget::kBaseMs +
                  8192LL * 8192 * StillPictureBudget::kPngNsPerPixel / 1000000);
    EXPECT_EQ(StillPictureBudget::allowanceMs(QSize(1, 1), 16 << 20),
              StillPictureBudget::kBaseMs + (16 << 20) * StillPictureBudget::kNsPerByte / 1000000);

    // The GIF's allowance grows with its bytes (26 MB of codes): on a fast
    // machine its decode may end inside it. Either way its work is bounded.
    const struct {
        const char *name;
        QByteArray bytes;
        QSize size;
        bool mayFit;
    } costly[] = {
        {"CMYK JPEG of 32 arithmetic-coded scans",
         corpusFile("regression-jpeg-cmyk-32-arithmetic-scans"),
         {8192, 8192},
         false},
        {"GIF with clear codes before each pixel",
         StillPictureBytes::gifClearBeforeEveryPixel(2048, 16),
         {2048, 2048},
         true},
    };
    for (const auto &c : costly) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        StillPictureBudget work;
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(c.bytes);
        EXPECT_EQ(result.headerSize, c.size);
        const qint64 allowance =
            StillPictureBudget::allowanceMs(c.size, c.bytes.size(), result.format);
        if (c.mayFit && result.outcome == Outcome::Decoded) {
            // A decode that ends with its picture never found its budget
            // spent: its work is the allowance and the few reads of input
            // after the last ask, on a busy machine or a quiet one.
            EXPECT_LE(work.usedMs(), allowance + allowance / 10);
            continue;
        }
        EXPECT_EQ(result.outcome, Outcome::OverBudget);
        EXPECT_TRUE(result.image.isNull());
        // Stopped about where the budget ends (a JPEG between two scans;
        // it ran 10 s).
        EXPECT_LT(work.usedMs(), 3 * allowance);
    }
    EXPECT_EQ(corpusFile("regression-jpeg-cmyk-32-arithmetic-scans"),
              StillPictureBytes::cmykArithmeticJpeg(8192, 32));
}

// GIFs as an encoder writes them (codes of every size, clears, a full
// table, several frames) keep every code: their pixels are Qt's own.
TEST(StillPictureDecoder, GifsAsEncodersWriteThemKeepTheirPixels)
{
    for (const char *name : {"seed-gif-busy", "seed-gif-busy-frames", "seed-gif-noise",
                             "seed-gif-1x1", "regression-gif-1x1-growing-string"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = corpusFile(name);
        const StillPictureScreen::Screened screened = StillPictureScreen::screenGif(bytes);
        EXPECT_EQ(screened.verdict, StillPictureScreen::Verdict::Pass);
        EXPECT_EQ(screened.bytes.size(), bytes.size());
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(bytes);
        ASSERT_EQ(result.outcome, Outcome::Decoded);
        EXPECT_EQ(result.image, QImage::fromData(bytes, "gif"));
        if (QByteArray(name).startsWith("seed-gif-busy") || QByteArray(name) == "seed-gif-noise") {
            EXPECT_EQ(screened.cutFrames, 0)
                << "an encoder's code was taken for one past the pixels";
        }
    }
}

// Sixteen bits a channel come out with eight, in the form the view keeps;
// a JPEG wider than the window is decoded at the window's size; a decode
// told to stop ends without a picture.
TEST(StillPictureDecoder, WhatTheViewKeepsIsReducedBeforeItIsFitted)
{
    const QByteArray deep = corpusFile("seed-png-16-bit-rgba");
    const StillPictureDecoder::Result result = StillPictureDecoder::decode(deep);
    ASSERT_EQ(result.outcome, Outcome::Decoded);
    EXPECT_EQ(result.image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(result.image,
              QImage::fromData(deep).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QImage opaque(40, 30, QImage::Format_RGBX64);
    opaque.fill(QColor(10, 200, 30));
    const StillPictureDecoder::Result rgb = StillPictureDecoder::decode(encoded(opaque, "PNG"));
    ASSERT_EQ(rgb.outcome, Outcome::Decoded);
    EXPECT_EQ(rgb.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(rgb.image.pixel(3, 3), qRgb(10, 200, 30));

    const QByteArray wide = encoded(colourPicture(2000, 1000), "JPEG");
    const StillPictureDecoder::Result scaled = StillPictureDecoder::decode(wide, QSize(960, 540));
    ASSERT_EQ(scaled.outcome, Outcome::Decoded);
    EXPECT_EQ(scaled.image.size(), QSize(960, 540));
    EXPECT_EQ(scaled.headerSize, QSize(2000, 1000));
    EXPECT_EQ(StillPictureDecoder::decode(wide, QSize(2400, 1200)).image.size(), QSize(2000, 1000));

    for (const QByteArray &bytes :
         {wide, encoded(colourPicture(300, 200), "PNG"), StillPictureBytes::gifGrowingString(50),
          StillPictureBytes::zeroPng(64, 64, 8, 0, 64 * 65)}) {
        const StillPictureDecoder::Result stopped =
            StillPictureDecoder::decode(bytes, QSize(), [] { return true; });
        EXPECT_EQ(stopped.outcome, Outcome::Stopped) << stopped.format.constData();
        EXPECT_TRUE(stopped.image.isNull());
    }
}

TEST(StillPictureBytes, QuickZerosInflateToTheirSize)
{
    for (const qint64 size : {qint64(0), qint64(5), qint64(3 << 20) + 7}) {
        const QByteArray stream = StillPictureBytes::zlibZeros(size);
        z_stream in{};
        ASSERT_EQ(inflateInit(&in), Z_OK);
        std::vector<Bytef> out(size_t(size) + 16);
        in.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
        in.avail_in = uInt(stream.size());
        in.next_out = out.data();
        in.avail_out = uInt(out.size());
        EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END) << size;
        EXPECT_EQ(qint64(in.total_out), size);
        inflateEnd(&in);
    }
}

namespace
{

// What libpng inflates for a picture's rows, counted pixel by pixel along
// each interlace pass: a filter byte a row, then the row's packed bits.
qint64 rowBytesByPixels(int width, int height, int bitsPerPixel, bool interlaced)
{
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const int kWhole[1][4] = {{0, 0, 1, 1}};
    qint64 total = 0;
    const auto passes = interlaced ? kPasses : kWhole;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        for (int y = passes[p][1]; y < height; y += passes[p][3]) {
            qint64 pixels = 0;
            for (int x = passes[p][0]; x < width; x += passes[p][2]) {
                ++pixels;
            }
            if (pixels > 0) {
                total += 1 + (pixels * bitsPerPixel + 7) / 8;
            }
        }
    }
    return total;
}

} // namespace

// The rows a PNG's header asks for are what libpng takes, for every depth,
// colour type and interlacing: the spare allowance is met to the byte, one
// byte past it is refused, and the rows alone decode.
TEST(StillPictureDecoder, APngsRowsAreCountedAsLibpngTakesThem)
{
    const struct {
        int width, height, depth, colourType, channels;
        bool interlaced;
    } cases[] = {
        {1, 1, 1, 0, 1, true},   {5, 3, 8, 2, 3, true},  {33, 17, 16, 6, 4, true},
        {1, 9, 4, 0, 1, true},   {9, 1, 8, 4, 2, true},  {13, 11, 2, 0, 1, true},
        {7, 5, 16, 2, 3, false}, {3, 3, 1, 0, 1, false}, {100, 7, 16, 4, 2, true},
    };
    using StillPictureScreen::Verdict;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " depth " << c.depth << " type "
                     << c.colourType << " interlaced " << c.interlaced);
        const qint64 rows = rowBytesByPixels(c.width, c.height, c.depth * c.channels, c.interlaced);
        const auto picture = [&](qint64 inflated) {
            return StillPictureBytes::zeroPng(c.width, c.height, c.depth, c.colourType, inflated,
                                              c.interlaced);
        };
        const qint64 spare = StillPictureScreen::kMaxPngSpareInflated;
        EXPECT_EQ(StillPictureScreen::screenPngRows(picture(rows + spare)), Verdict::Pass);
        EXPECT_EQ(StillPictureScreen::screenPngRows(picture(rows + spare + 1)),
                  Verdict::DataPastPixels);
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(picture(rows));
        ASSERT_EQ(result.outcome, Outcome::Decoded);
        EXPECT_EQ(result.image.size(), QSize(c.width, c.height));
    }
}
