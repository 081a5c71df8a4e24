#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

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
