#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <QSize>

#include <zlib.h>

#include <cstdlib>
#include <functional>

// Small pictures in their file form, and the same files with a header that
// names another size (the pixel data stays as small as it was).
namespace StillPictureBytes
{

inline void putBigEndian(QByteArray &bytes, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = char(value >> (24 - 8 * i));
    }
}

inline void putLittleEndian(QByteArray &bytes, int offset, quint32 value, int size = 4)
{
    for (int i = 0; i < size; ++i) {
        bytes[offset + i] = char(value >> (8 * i));
    }
}

inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG whose header (IHDR, with its checksum) names width x height.
inline QByteArray pngClaiming(int width, int height)
{
    QByteArray bytes = png(2, 2);
    // signature (8), chunk length (4), "IHDR" at 12, width at 16, height at 20
    putBigEndian(bytes, 16, quint32(width));
    putBigEndian(bytes, 20, quint32(height));
    putBigEndian(bytes, 29, crc32(bytes.mid(12, 17)));
    return bytes;
}

// A 24-bit BMP whose header names width x height, with four pixels of data.
inline QByteArray bmpClaiming(int width, int height)
{
    QByteArray bytes(54 + 16, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittleEndian(bytes, 2, quint32(bytes.size()));
    putLittleEndian(bytes, 10, 54);
    putLittleEndian(bytes, 14, 40);
    putLittleEndian(bytes, 18, quint32(width));
    putLittleEndian(bytes, 22, quint32(height));
    putLittleEndian(bytes, 26, 1, 2);
    putLittleEndian(bytes, 28, 24, 2);
    return bytes;
}

// A GIF whose header's logical screen is screenWidth x screenHeight, with
// one frame of frameWidth x frameHeight (a single pixel of data).
inline QByteArray gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight)
{
    QByteArray bytes("GIF89a");
    bytes += QByteArray(7, '\0');
    putLittleEndian(bytes, 6, quint32(screenWidth), 2);
    putLittleEndian(bytes, 8, quint32(screenHeight), 2);
    bytes[10] = char(0x80); // a global colour table of two entries
    bytes += QByteArray("\0\0\0\xff\xff\xff", 6);
    QByteArray frame(10, '\0');
    frame[0] = ',';
    putLittleEndian(frame, 5, quint32(frameWidth), 2);
    putLittleEndian(frame, 7, quint32(frameHeight), 2);
    bytes += frame;
    bytes += QByteArray("\x02\x02\x44\x01\x00;", 6);
    return bytes;
}

// Deflates `size` bytes of `fill`, as a zlib stream (windowBits 15) or a
// gzip file (31), without ever holding the inflated bytes.
inline QByteArray deflateFilled(qint64 size, char fill, int windowBits,
                                const QByteArray &prefix = {}, const QByteArray &suffix = {})
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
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

inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    putBigEndian(bytes, 0, value);
    return bytes;
}

inline QByteArray pngChunk(const QByteArray &kind, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + kind + data + bigEndian(crc32(kind + data));
}

// A zlib stream of `size` zero bytes, made quickly at any size: the same
// flushed deflate block of a MiB repeated, an empty last block, the check.
inline QByteArray zlibZeros(qint64 size)
{
    const auto flushed = [](qint64 length) {
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        const QByteArray zeros(int(length), '\0');
        QByteArray out(int(deflateBound(&stream, uLong(length))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(length);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.truncate(int(out.size() - stream.avail_out));
        deflateEnd(&stream);
        return out;
    };
    constexpr qint64 kBlock = 1 << 20;
    const QByteArray zeros(int(kBlock), '\0');
    const uLong blockCheck =
        adler32(1, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(kBlock));
    QByteArray out("\x78\xda", 2);
    const QByteArray block = flushed(kBlock);
    uLong check = 1;
    for (qint64 left = size / kBlock; left > 0; --left) {
        out += block;
        check = adler32_combine(check, blockCheck, kBlock);
    }
    const qint64 rest = size % kBlock;
    if (rest > 0) {
        out += flushed(rest);
        check = adler32_combine(
            check, adler32(1, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(rest)),
            rest);
    }
    out += QByteArray("\x03\x00", 2); // the last block: fixed codes, empty
    return out + bigEndian(quint32(check));
}

// A PNG of that header (depth and colour type) whose one IDAT inflates to
// `inflated` zero bytes: its rows, all zeros, and whatever lies past them.
inline QByteArray zeroPng(int width, int height, int depth, int colourType, qint64 inflated,
                          bool interlaced = false)
{
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height));
    header += char(depth);
    header += char(colourType);
    header += QByteArray(2, '\0');
    header += char(interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) +
           pngChunk("IDAT", zlibZeros(inflated)) + pngChunk("IEND", {});
}

// A PNG as an encoder writes it: 8 bits a channel, each row filtered with
// `filter` (0 none to 4 Paeth, computed from the row above as libpng's
// encoder does) and the rows deflated by zlib at `level`, one IDAT chunk.
// `row(y, bytes)` fills the raw bytes of row y (width x channels). The rows
// are made and deflated one at a time, so an 8192x8192 picture is never
// held whole.
inline QByteArray encodedPng(int width, int height, int colourType, int filter, int level,
                             const std::function<void(int, QByteArray &)> &row)
{
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    const int stride = width * channels;
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height));
    header += char(8);
    header += char(colourType);
    header += QByteArray(3, '\0');
    z_stream stream{};
    deflateInit(&stream, level);
    QByteArray compressed;
    char buffer[1 << 16];
    const auto feed = [&](const QByteArray &data, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = uInt(data.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            compressed.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    QByteArray above(stride, '\0');
    QByteArray raw(stride, '\0');
    QByteArray filtered(stride + 1, '\0');
    filtered[0] = char(filter);
    for (int y = 0; y < height; ++y) {
        row(y, raw);
        const auto *r = reinterpret_cast<const uchar *>(raw.constData());
        const auto *b = reinterpret_cast<const uchar *>(above.constData());
        auto *out = reinterpret_cast<uchar *>(filtered.data()) + 1;
        for (int x = 0; x < stride; ++x) {
            const int left = x >= channels ? r[x - channels] : 0;
            const int up = b[x];
            const int corner = x >= channels ? b[x - channels] : 0;
            int predicted = 0;
            switch (filter) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            case 4: {
                const int p = left + up - corner;
                const int pa = std::abs(p - left);
                const int pb = std::abs(p - up);
                const int pc = std::abs(p - corner);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
                break;
            }
            default:
                break;
            }
            out[x] = uchar(r[x] - predicted);
        }
        feed(filtered, Z_NO_FLUSH);
        above = raw;
    }
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) +
           pngChunk("IDAT", compressed) + pngChunk("IEND", {});
}

// The same JPEG behind `count` one-byte segments of that marker (0xFE a
// comment, 0xE1 Exif, 0xE2 the profile's kind), right after its signature.
inline QByteArray jpegBehindSegments(const QByteArray &jpeg, uchar marker, int count)
{
    const QByteArray segment = QByteArray("\xff") + char(marker) + QByteArray("\0\3\0", 3);
    return jpeg.left(2) + segment.repeated(count) + jpeg.mid(2);
}

// The sub-blocks that carry a GIF frame's compressed data, and its end.
inline QByteArray gifSubBlocks(const QByteArray &data)
{
    QByteArray bytes;
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        bytes += char(block.size());
        bytes += block;
    }
    return bytes + QByteArray("\0", 1);
}

// A GIF's header with a logical screen of that size and a global table of
// four colours, and a frame's descriptor (no table of its own, not
// interlaced) up to its minimum code size of 2.
inline QByteArray gifHead(const QSize &screen, const QSize &frame)
{
    QByteArray bytes("GIF89a\0\0\0\0\x81\0\0", 13);
    putLittleEndian(bytes, 6, quint32(screen.width()), 2);
    putLittleEndian(bytes, 8, quint32(screen.height()), 2);
    for (int i = 0; i < 12; ++i) {
        bytes += char(i * 20);
    }
    QByteArray descriptor(",\0\0\0\0\0\0\0\0\0\2", 11);
    putLittleEndian(descriptor, 5, quint32(frame.width()), 2);
    putLittleEndian(descriptor, 7, quint32(frame.height()), 2);
    return bytes + descriptor;
}

// A 1x1 GIF whose codes each name the last one and a pixel more until the
// table is full (4096 pixels a code), then repeat the longest `repeats`
// times: a few bytes a code, thousands of pixels past the frame each. The
// screen and the frame may declare other sizes.
inline QByteArray gifGrowingString(int repeats, const QSize &screen = QSize(1, 1),
                                   const QSize &frame = QSize(1, 1))
{
    QByteArray data;
    quint32 value = 0;
    int bits = 0;
    const auto put = [&](int code, int size) {
        value |= quint32(code) << bits;
        bits += size;
        while (bits >= 8) {
            data += char(value & 0xff);
            value >>= 8;
            bits -= 8;
        }
    };
    int size = 3;
    int maxCode = 6;
    int maxCodeSize = 8;
    put(4, size); // clear
    put(0, size); // the first pixel
    while (maxCode < 4096) {
        put(maxCode, size);
        ++maxCode;
        if (maxCode >= maxCodeSize && maxCodeSize < 4096) {
            maxCodeSize *= 2;
            ++size;
        }
    }
    for (int i = 0; i < repeats; ++i) {
        put(4095, size);
    }
    put(5, size); // end
    if (bits > 0) {
        data += char(value & 0xff);
    }
    return gifHead(screen, frame) + gifSubBlocks(data) + ';';
}

// A GIF of a `screen` logical screen with one frame at `frame` (interlaced
// or not) whose pixels are `indices` (colours 0 to 7, in the order the
// frame yields them, however many), each a code of its own: a clear code
// before every six, so the codes never grow.
inline QByteArray gifOfPixels(const QSize &screen, const QRect &frame, bool interlaced,
                              const QByteArray &indices)
{
    QByteArray bytes("GIF89a\0\0\0\0\x82\0\0", 13);
    putLittleEndian(bytes, 6, quint32(screen.width()), 2);
    putLittleEndian(bytes, 8, quint32(screen.height()), 2);
    for (int i = 0; i < 8; ++i) {
        bytes += char(i * 32);
        bytes += char(255 - i * 32);
        bytes += char(i * 97);
    }
    QByteArray descriptor(",\0\0\0\0\0\0\0\0\0\3", 11);
    putLittleEndian(descriptor, 1, quint32(frame.x()), 2);
    putLittleEndian(descriptor, 3, quint32(frame.y()), 2);
    putLittleEndian(descriptor, 5, quint32(frame.width()), 2);
    putLittleEndian(descriptor, 7, quint32(frame.height()), 2);
    descriptor[9] = char(interlaced ? 0x40 : 0);
    QByteArray data;
    quint32 value = 0;
    int bits = 0;
    const auto put = [&](int code) {
        value |= quint32(code) << bits;
        bits += 4;
        while (bits >= 8) {
            data += char(value & 0xff);
            value >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < indices.size(); ++i) {
        if (i % 6 == 0) {
            put(8); // clear
        }
        put(indices[i] & 7);
    }
    put(9); // end
    if (bits > 0) {
        data += char(value & 0xff);
    }
    return bytes + descriptor + gifSubBlocks(data) + ';';
}

// The same GIF with its one frame repeated `frames` times (an animation
// whose frames are all alike; each a code per pixel, 2.4 KB at 64x64).
inline QByteArray gifOfFrames(const QByteArray &oneFrame, int frames)
{
    const int head = 13 + 8 * 3; // the header and its table of eight colours
    const QByteArray frame = oneFrame.mid(head, oneFrame.size() - head - 1);
    return oneFrame.left(head) + frame.repeated(frames) + ';';
}

// A side x side GIF as no encoder writes it but any decoder takes: a clear
// code (or `clears` of them) before each of its pixels, so its codes never
// grow and its data is six bits a pixel (12 MiB at 4096x4096).
inline QByteArray gifClearBeforeEveryPixel(int side, int clears = 1)
{
    const qint64 pixels = qint64(side) * side;
    QByteArray data;
    data.reserve(int(pixels * (3 + 3 * clears) / 8 + 2));
    // Clear (4), then one pixel (0 to 3), in three bits each: the pair is
    // six bits, four pairs three bytes.
    quint32 value = 0;
    int bits = 0;
    for (qint64 i = 0; i < pixels; ++i) {
        for (int c = 1; c < clears; ++c) {
            value |= 4u << bits;
            bits += 3;
            while (bits >= 8) {
                data += char(value & 0xff);
                value >>= 8;
                bits -= 8;
            }
        }
        value |= quint32(4 | (int(i % 3) << 3)) << bits;
        bits += 6;
        while (bits >= 8) {
            data += char(value & 0xff);
            value >>= 8;
            bits -= 8;
        }
    }
    value |= 5u << bits; // end
    bits += 3;
    while (bits > 0) {
        data += char(value & 0xff);
        value >>= 8;
        bits -= 8;
    }
    return gifHead(QSize(side, side), QSize(side, side)) + gifSubBlocks(data) + ';';
}

// A side x side CMYK JPEG of `scans` arithmetic-coded scans of the DC
// coefficients of all four components, with no data: a decoder fed no data
// in an arithmetic-coded scan decodes zeros to its end, so each scan is a
// pass over every block of the picture, four blocks a pixel block. A few
// hundred bytes; 32 scans at 8192x8192 held a decode 10 s.
inline QByteArray cmykArithmeticJpeg(int side, int scans)
{
    const auto segment = [](uchar marker, const QByteArray &payload) {
        QByteArray bytes("\xff");
        bytes += char(marker);
        bytes += char((payload.size() + 2) >> 8);
        bytes += char((payload.size() + 2) & 0xff);
        return bytes + payload;
    };
    QByteArray frame("\x08\0\0\0\0\x04", 6);
    frame[1] = char(side >> 8);
    frame[2] = char(side & 0xff);
    frame[3] = char(side >> 8);
    frame[4] = char(side & 0xff);
    QByteArray scan("\x04", 1);
    for (int component = 1; component <= 4; ++component) {
        frame += char(component);
        frame += QByteArray("\x11\0", 2);
        scan += char(component);
        scan += '\0';
    }
    scan += QByteArray("\0\0\0", 3); // DC only, no successive approximation
    QByteArray bytes("\xff\xd8", 2);
    bytes += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    bytes += segment(0xca, frame); // progressive, arithmetic-coded
    for (int i = 0; i < scans; ++i) {
        bytes += segment(0xda, scan);
    }
    return bytes + QByteArray("\xff\xd9", 2);
}

inline QByteArray written(const QImage &image, const char *format,
                          const std::function<void(QImageWriter &)> &set = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (set) {
        set(writer);
    }
    writer.write(image);
    return bytes;
}

// A 16 x 16 JPEG of one colour.
inline QByteArray smallJpeg()
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(20, 120, 200));
    return written(small, "jpeg");
}

// An 8192 x 8192 progressive JPEG of one colour: its decode holds all of
// its scans at once.
inline QByteArray largeProgressiveJpeg()
{
    QImage large(8192, 8192, QImage::Format_RGB32);
    large.fill(QColor(200, 60, 10));
    return written(large, "jpeg",
                   [](QImageWriter &writer) { writer.setProgressiveScanWrite(true); });
}

#ifdef KIVRUN_STILLPICTURE_CORPUS
// A picture of the decode fuzz target's corpus, by its file name (empty when
// it cannot be read).
inline QByteArray corpusPicture(const char *name)
{
    QFile file(QDir(QStringLiteral(KIVRUN_STILLPICTURE_CORPUS)).filePath(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

} // namespace StillPictureBytes
