#include "receiverview/stillpicturescreen.h"

#include <QSet>

#include <cstring>

namespace StillPictureScreen
{
namespace
{
constexpr int kPngSignatureSize = 8;
constexpr int kPngChunkOverhead = 12; // length, type, checksum
constexpr quint32 kPngMaxChunkLength = 0x7fffffffu;

quint32 bigEndian32(const uchar *at)
{
    return quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | quint32(at[3]);
}

bool isChunkType(const uchar *type)
{
    for (int i = 0; i < 4; ++i) {
        const uchar c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

bool isCritical(const uchar *type)
{
    return type[0] >= 'A' && type[0] <= 'Z';
}

bool typeIs(const uchar *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

bool isKnownCritical(const uchar *type)
{
    return typeIs(type, "IHDR") || typeIs(type, "PLTE") || typeIs(type, "IDAT") ||
           typeIs(type, "IEND");
}

// The ancillary chunks that change how a picture's pixels come out.
bool isPictureAncillary(const uchar *type)
{
    static const char *const kinds[] = {"tRNS", "gAMA", "cHRM", "sRGB",
                                        "iCCP", "sBIT", "bKGD", "pHYs"};
    for (const char *kind : kinds) {
        if (typeIs(type, kind)) {
            return true;
        }
    }
    return false;
}

Screened damaged()
{
    return Screened{};
}
} // namespace

Screened screenPng(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < kPngSignatureSize) {
        return damaged();
    }
    Screened result;
    QByteArray kept = bytes.left(kPngSignatureSize);
    kept.reserve(bytes.size());
    QSet<quint32> ancillarySeen;
    bool dropped = false; // kept is then built anew instead of shared
    for (qint64 at = kPngSignatureSize;;) {
        if (size - at < kPngChunkOverhead) {
            return damaged(); // cut short before IEND
        }
        const quint32 length = bigEndian32(data + at);
        const uchar *type = data + at + 4;
        if (length > kPngMaxChunkLength || !isChunkType(type) ||
            qint64(length) > size - at - kPngChunkOverhead) {
            return damaged();
        }
        const qint64 chunkSize = kPngChunkOverhead + qint64(length);
        const bool first = at == kPngSignatureSize;
        if (first != typeIs(type, "IHDR")) {
            return damaged();
        }
        bool keep = true;
        if (isCritical(type)) {
            if (!isKnownCritical(type)) {
                return damaged();
            }
        } else {
            const quint32 kind = bigEndian32(type);
            keep = isPictureAncillary(type) && length <= quint32(kMaxAncillaryPngChunk) &&
                   !ancillarySeen.contains(kind);
            if (keep) {
                ancillarySeen.insert(kind);
            }
        }
        if (keep) {
            kept.append(bytes.constData() + at, int(chunkSize));
        } else {
            ++result.droppedChunks;
            dropped = true;
        }
        at += chunkSize;
        if (typeIs(type, "IEND")) {
            // Whatever follows the end is not part of the picture.
            dropped = dropped || at < size;
            break;
        }
    }
    result.verdict = Verdict::Pass;
    result.bytes = dropped ? kept : bytes;
    return result;
}

Screened screenJpeg(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8) {
        return damaged();
    }
    Screened result;
    qint64 at = 2;
    while (at < size) {
        // Bytes between segments are skipped up to the next marker, as
        // libjpeg does; 0xFF bytes before a marker fill.
        const void *next = std::memchr(data + at, 0xff, size_t(size - at));
        if (!next) {
            break;
        }
        at = static_cast<const uchar *>(next) - data;
        while (at < size && data[at] == 0xff) {
            ++at;
        }
        if (at >= size) {
            break;
        }
        const uchar marker = data[at++];
        if (marker == 0xd9) {
            break; // EOI
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xd8 ||
            (marker >= 0xd0 && marker <= 0xd7)) {
            continue; // a stuffed byte, TEM, SOI or a restart: no length
        }
        if (size - at < 2) {
            break;
        }
        const int length = data[at] << 8 | data[at + 1];
        if (length < 2) {
            return damaged();
        }
        if (length > size - at) {
            break; // cut short: libjpeg stops here too
        }
        at += length;
        if (marker != 0xda) {
            continue;
        }
        if (++result.scans > kMaxJpegScans) {
            result.verdict = Verdict::TooManyScans;
            return result;
        }
        // The scan's entropy-coded data: an 0xFF in it is followed by 0 (a
        // stuffed byte) or a restart marker; anything else is the next marker.
        while (at < size) {
            const void *ff = std::memchr(data + at, 0xff, size_t(size - at));
            if (!ff) {
                at = size;
                break;
            }
            at = static_cast<const uchar *>(ff) - data;
            if (at + 1 >= size) {
                at = size;
                break;
            }
            const uchar following = data[at + 1];
            if (following == 0x00 || (following >= 0xd0 && following <= 0xd7)) {
                at += 2;
                continue;
            }
            break;
        }
    }
    result.verdict = Verdict::Pass;
    result.bytes = bytes;
    return result;
}
} // namespace StillPictureScreen
