#include "receiverview/stillpicturescreen.h"

#include <QSet>

#include <zlib.h>

#include <array>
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

constexpr uchar kJpegApp0 = 0xe0;  // JFIF: how the components are coded
constexpr uchar kJpegApp1 = 0xe1;  // Exif
constexpr uchar kJpegApp2 = 0xe2;  // among others the colour profile, in pieces
constexpr uchar kJpegApp14 = 0xee; // Adobe: how CMYK and YCCK are coded
constexpr uchar kJpegComment = 0xfe;

bool isMetadataMarker(uchar marker)
{
    return (marker >= 0xe0 && marker <= 0xef) || marker == kJpegComment;
}

// Whether a comment or application segment reaches the reader: the first
// JFIF, Exif and Adobe segments, and the colour profile's pieces within
// the bounds; comments and every other kind are left out, as is a second
// of the kinds kept once.
bool keepMetadata(uchar marker, const uchar *payload, qint64 payloadSize, QSet<int> *firstSeen,
                  int *profileSegments, qint64 *profileBytes)
{
    if (marker == kJpegApp2) {
        static const char kProfile[] = "ICC_PROFILE";
        const bool profile = payloadSize >= qint64(sizeof kProfile) &&
                             std::memcmp(payload, kProfile, sizeof kProfile) == 0;
        if (!profile || *profileSegments >= kMaxJpegProfileSegments ||
            *profileBytes + payloadSize > kMaxJpegProfileBytes) {
            return false;
        }
        ++*profileSegments;
        *profileBytes += payloadSize;
        return true;
    }
    if (marker != kJpegApp0 && marker != kJpegApp1 && marker != kJpegApp14) {
        return false;
    }
    if (firstSeen->contains(marker)) {
        return false;
    }
    firstSeen->insert(marker);
    return true;
}
// The bytes of one GIF frame's compressed data, in the sub-blocks that
// carry them, read as its decoder reads them: codes packed from the lowest
// bit up. Remembers where the last bytes it read lie in the file, so that
// a code can be written back over the bits that follow the last one read.
class GifCodeReader
{
public:
    GifCodeReader(const QByteArray &bytes, qint64 at) : mBytes(&bytes), mAt(at) {}

    // The next code of `size` bits; false when the frame's data ends first.
    bool next(int size, int *code)
    {
        while (mBitCount < size) {
            if (!pull()) {
                return false;
            }
        }
        *code = int(mAccumulator & ((1u << size) - 1));
        mAccumulator >>= size;
        mBitCount -= size;
        return true;
    }

    // Writes `code` in `size` bits where the next code would be read, when
    // the data holds that many bits more; false when it does not (then no
    // further code can be read anyway).
    bool writeNext(int size, int code, QByteArray *out)
    {
        while (mBitCount < size) {
            if (!pull()) {
                return false;
            }
        }
        // The unread bits are the top mBitCount bits of the last bytes.
        for (int bit = 0; bit < size; ++bit) {
            const int fromEnd = mBitCount - bit; // 1..mBitCount
            const int byteBack = (fromEnd - 1) / 8;
            const int inByte = 7 - (fromEnd - 1) % 8;
            const qint64 offset = mHistory[size_t((mPulled - 1 - byteBack) % kHistory)];
            char &byte = out->data()[offset];
            byte = char((uchar(byte) & ~(1u << inByte)) | (((code >> bit) & 1u) << inByte));
        }
        return true;
    }

    // Where the frame's data ends (after its empty sub-block), or the size
    // of the bytes when they end first.
    qint64 skipRest()
    {
        const qint64 size = mBytes->size();
        if (!mEnded) {
            mAt += mBlockLeft;
            mBlockLeft = 0;
            while (mAt < size) {
                const int length = uchar((*mBytes)[int(mAt++)]);
                if (length == 0) {
                    mEnded = true;
                    break;
                }
                mAt += length;
            }
        }
        return qMin(mAt, size);
    }

private:
    static constexpr int kHistory = 4;

    bool pull()
    {
        while (mBlockLeft == 0) {
            if (mEnded || mAt >= mBytes->size()) {
                return false;
            }
            mBlockLeft = uchar((*mBytes)[int(mAt++)]);
            if (mBlockLeft == 0) {
                mEnded = true;
                return false;
            }
        }
        if (mAt >= mBytes->size()) {
            return false;
        }
        mHistory[size_t(mPulled % kHistory)] = mAt;
        ++mPulled;
        mAccumulator |= quint32(uchar((*mBytes)[int(mAt++)])) << mBitCount;
        mBitCount += 8;
        --mBlockLeft;
        return true;
    }

    const QByteArray *mBytes;
    qint64 mAt;
    int mBlockLeft = 0;
    bool mEnded = false;
    quint32 mAccumulator = 0;
    int mBitCount = 0;
    std::array<qint64, kHistory> mHistory{};
    qint64 mPulled = 0;
};

constexpr int kGifMaxCodeBits = 12;
constexpr int kGifTableSize = 1 << kGifMaxCodeBits;

// Follows one frame's codes as the decoder does, counting the pixels that
// each yields, and puts the end code in place of the first code that would
// yield pixels past the frame's width x height (clear codes and the end code
// itself still pass), or of a code that no encoder writes (one beyond the
// next free entry, or a first code that is not a colour). Returns where the
// frame's data ends; `cut` is set when the end code was written.
qint64 cutGifFrame(const QByteArray &bytes, qint64 at, int minimumSize, qint64 pixels,
                   QByteArray *out, bool *cut, const std::function<bool()> &stopped,
                   bool *wasStopped)
{
    *cut = false;
    GifCodeReader reader(bytes, at);
    if (minimumSize > kGifMaxCodeBits) {
        return reader.skipRest(); // the decoder refuses the frame
    }
    const int clearCode = 1 << minimumSize;
    const int endCode = clearCode + 1;
    int codeSize = minimumSize + 1;
    int maxCodeSize = 2 * clearCode;
    int maxCode = clearCode + 2;
    bool needFirst = true;
    int oldCode = 0;
    // Left unset: only entries written since the last clear code are read,
    // and clearing 8 KiB for each frame would cost a GIF of many small
    // frames far more than its bytes.
    std::array<quint16, kGifTableSize> length;
    qint64 yielded = 0;
    const auto end = [&] {
        if (endCode < 1 << codeSize && reader.writeNext(codeSize, endCode, out)) {
            *cut = true;
        }
        return reader.skipRest();
    };
    // A frame's codes are a few bits each: the stop is asked every so many.
    constexpr int kCodesBetweenStops = 1 << 16;
    for (int codes = 1;; ++codes) {
        if (stopped && codes % kCodesBetweenStops == 0 && stopped()) {
            *wasStopped = true;
            return reader.skipRest();
        }
        // What the next code is decides whether it is kept: look at it on a
        // copy of the reader, so that the end code can take its place.
        GifCodeReader ahead = reader;
        int code = 0;
        if (!ahead.next(codeSize, &code)) {
            return reader.skipRest();
        }
        if (code == clearCode) {
            if (!needFirst) {
                codeSize = minimumSize + 1;
                maxCodeSize = 2 * clearCode;
                maxCode = clearCode + 2;
            }
            needFirst = true;
        } else if (code == endCode) {
            return ahead.skipRest();
        } else if (yielded >= pixels && endCode < 1 << codeSize) {
            // A code past the frame's last pixel. (With a minimum size of 0
            // the end code fits only once the codes have grown a bit; until
            // then a code yields one pixel at most.)
            return end();
        } else if (needFirst) {
            if (code >= clearCode) {
                return end();
            }
            ++yielded;
            oldCode = code;
            needFirst = false;
        } else {
            if (code > maxCode || (code == maxCode && maxCode >= kGifTableSize)) {
                return end();
            }
            const int oldLength = oldCode < clearCode ? 1 : length[size_t(oldCode)];
            if (code == maxCode) {
                yielded += oldLength + 1;
            } else {
                yielded += code < clearCode ? 1 : length[size_t(code)];
            }
            if (maxCode < kGifTableSize) {
                length[size_t(maxCode)] = quint16(oldLength + 1);
                ++maxCode;
                if (maxCode >= maxCodeSize && maxCodeSize < kGifTableSize) {
                    maxCodeSize *= 2;
                    ++codeSize;
                }
            }
            oldCode = code;
        }
        reader = ahead;
    }
}

// Of a frame's pixels, in the order its codes yield them, how many come
// before the last one that lands in the picture it is drawn into (the
// logical screen, screenWidth x screenHeight). Qt's reader lays a frame out
// in rows of the frame's width, wherever the screen ends, drops every pixel
// outside the screen, and ends the frame at the first row it yields below
// the screen; what follows is walked for nothing. That holds for an
// interlaced frame too, whose first pass yields every eighth row: its rows
// that show are the first pass's inside the screen, all of them among the
// first `rows` rows it yields.
qint64 gifPixelsOnScreen(int screenWidth, int screenHeight, int left, int top, int width,
                         int height)
{
    const qint64 all = qint64(width) * height;
    if (screenWidth <= 0 || screenHeight <= 0) {
        return all; // the decoder names no size for it and refuses it
    }
    if (left >= screenWidth || top >= screenHeight || width <= 0 || height <= 0) {
        return 0;
    }
    const int rows = qMin(height, screenHeight - top); // the frame's rows inside the screen
    return qint64(rows) * width;
}

} // namespace

Screened screenGif(const QByteArray &bytes, const std::function<bool()> &stopped)
{
    Screened result;
    result.verdict = Verdict::Pass;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    const auto colourTable = [](uchar packed) {
        return (packed & 0x80) ? qint64(3) << ((packed & 7) + 1) : qint64(0);
    };
    const auto little16 = [data](qint64 offset) {
        return int(data[offset] | data[offset + 1] << 8);
    };
    QByteArray out = bytes;
    qint64 at = 13;
    if (size < at) {
        result.bytes = bytes;
        return result;
    }
    at += colourTable(data[10]);
    const auto skipSubBlocks = [&](qint64 from) {
        while (from < size) {
            const int length = data[from++];
            if (length == 0) {
                break;
            }
            from += length;
        }
        return from;
    };
    while (at < size) {
        const uchar introducer = data[at++];
        if (introducer == 0x21) { // an extension: its label, then sub-blocks
            at = skipSubBlocks(at + 1);
        } else if (introducer == 0x2c) { // a frame
            if (size - at < 10) {
                break;
            }
            const uchar packed = data[at + 8];
            const qint64 pixels =
                gifPixelsOnScreen(little16(6), little16(8), little16(at), little16(at + 2),
                                  little16(at + 4), little16(at + 6));
            at += 9 + colourTable(packed);
            if (at >= size) {
                break;
            }
            const int minimumSize = data[at++];
            bool cut = false;
            bool wasStopped = false;
            at = cutGifFrame(bytes, at, minimumSize, pixels, &out, &cut, stopped, &wasStopped);
            if (wasStopped) {
                return Screened{Verdict::Stopped, {}, 0, 0, 0, result.cutFrames};
            }
            if (cut) {
                ++result.cutFrames;
            }
            // The reader decodes the first frame only, for a still picture:
            // the frames behind it are never walked, by it or here.
            break;
        } else {
            break; // the trailer, or what the decoder stops at
        }
    }
    result.bytes = result.cutFrames > 0 ? out : bytes;
    return result;
}

namespace
{
// What a PNG's rows take once inflated: a filter byte and the packed pixels
// of each row, of each of the seven interlace passes when interlaced; -1
// when the header names no picture libpng reads.
qint64 pngRowBytes(const uchar *header)
{
    const qint64 width = bigEndian32(header);
    const qint64 height = bigEndian32(header + 4);
    const int depth = header[8];
    const int colourType = header[9];
    const int interlace = header[12];
    int channels = 0;
    switch (colourType) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return -1;
    }
    if ((depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || interlace > 1 ||
        width > 0x7fffffff || height > 0x7fffffff) {
        return -1;
    }
    const auto rows = [&](qint64 w, qint64 h) {
        return w > 0 && h > 0 ? h * (1 + (w * channels * depth + 7) / 8) : qint64(0);
    };
    if (interlace == 0) {
        return rows(width, height);
    }
    static const int kPasses[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto &pass : kPasses) {
        const qint64 w = width > pass[0] ? (width - pass[0] + pass[1] - 1) / pass[1] : 0;
        const qint64 h = height > pass[2] ? (height - pass[2] + pass[3] - 1) / pass[3] : 0;
        total += rows(w, h);
    }
    return total;
}

// The most that deflate makes of one byte: a 258-byte match in two bits.
constexpr qint64 kDeflateMaxRatio = 1032;
} // namespace

Verdict screenPngRows(const QByteArray &bytes, const std::function<bool()> &stopped)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    // The chunks as screenPng handed them on: IHDR first, each inside the bytes.
    if (size < kPngSignatureSize + kPngChunkOverhead + 13 ||
        !typeIs(data + kPngSignatureSize + 4, "IHDR")) {
        return Verdict::Pass;
    }
    const qint64 needed = pngRowBytes(data + kPngSignatureSize + 8);
    if (needed < 0) {
        return Verdict::Pass; // libpng refuses the header itself
    }
    const qint64 bound = needed + kMaxPngSpareInflated;
    QList<QPair<qint64, qint64>> idat; // offset and length of each IDAT's data
    qint64 compressed = 0;
    for (qint64 at = kPngSignatureSize; size - at >= kPngChunkOverhead;) {
        const qint64 length = bigEndian32(data + at);
        if (length > size - at - kPngChunkOverhead) {
            break;
        }
        if (typeIs(data + at + 4, "IDAT")) {
            idat.append({at + 8, length});
            compressed += length;
        }
        at += kPngChunkOverhead + length;
    }
    if (compressed * kDeflateMaxRatio <= bound) {
        return Verdict::Pass; // it cannot inflate past the bound
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return Verdict::Pass;
    }
    std::array<Bytef, 64 * 1024> scratch;
    Verdict verdict = Verdict::Pass;
    bool done = false;
    for (const auto &chunk : idat) {
        qint64 left = chunk.second;
        const Bytef *in = data + chunk.first;
        while (!done && left > 0) {
            const uInt step = uInt(qMin<qint64>(left, 1 << 20));
            stream.next_in = const_cast<Bytef *>(in);
            stream.avail_in = step;
            while (stream.avail_in > 0) {
                stream.next_out = scratch.data();
                stream.avail_out = uInt(scratch.size());
                const int status = inflate(&stream, Z_NO_FLUSH);
                if (qint64(stream.total_out) > bound) {
                    verdict = Verdict::DataPastPixels;
                    done = true;
                } else if (status != Z_OK) {
                    done = true; // its end, or damage that libpng meets too
                } else if (stopped && stopped()) {
                    verdict = Verdict::Stopped;
                    done = true;
                }
                if (done) {
                    break;
                }
            }
            in += step;
            left -= step;
        }
    }
    inflateEnd(&stream);
    return verdict;
}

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
    // Segments left out are cut from a copy; `from` is where the bytes not
    // yet copied start.
    QByteArray kept;
    qint64 from = 0;
    QSet<int> firstSeen;
    int profileSegments = 0;
    qint64 profileBytes = 0;
    qint64 at = 2;
    while (at < size) {
        // Bytes between segments are skipped up to the next marker, as
        // libjpeg does; 0xFF bytes before a marker fill.
        const void *next = std::memchr(data + at, 0xff, size_t(size - at));
        if (!next) {
            break;
        }
        at = static_cast<const uchar *>(next) - data;
        // A segment left out goes with the fill bytes before it: a lone
        // 0xFF left behind would make a marker of the bytes that follow.
        const qint64 segment = at;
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
        const uchar *payload = data + at + 2;
        at += length;
        if (isMetadataMarker(marker)) {
            if (!keepMetadata(marker, payload, length - 2, &firstSeen, &profileSegments,
                              &profileBytes)) {
                kept.append(bytes.constData() + from, int(segment - from));
                from = at;
                ++result.droppedSegments;
            }
            continue;
        }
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
    if (result.droppedSegments == 0) {
        result.bytes = bytes;
    } else {
        kept.append(bytes.constData() + from, int(size - from));
        result.bytes = kept;
    }
    return result;
}
} // namespace StillPictureScreen
