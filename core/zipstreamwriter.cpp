/*
 * Builds the archive front to back in one file. Each entry goes out as a local header, for files
 * followed by deflated data, and its record waits in m_entries until close() writes the central
 * directory from them. A file's CRC and sizes are known only once it has been read, so addFile()
 * first writes zeros and patches the header afterwards. Failure and stop both latch: later adds
 * return false and close() discards the whole file, not just the last entry.
 */
#include "core/zipstreamwriter.h"

#include <QIODevice>

#include <zlib.h>

#include <limits>
#include <memory>

namespace
{

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint16 kVersionNeeded = 20;            // deflate and folders
constexpr quint16 kVersionMadeBy = (3 << 8) | 20; // Unix, so the modes are read
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint32 kFolderMode = 0040755;
constexpr quint32 kFileMode = 0100644;
constexpr quint32 kMsDosFolder = 0x10;
// Where the CRC and the two sizes sit in a local header.
constexpr qint64 kLocalCrcOffset = 14;
// What the 32-bit fields can hold, with room for the directory behind.
constexpr qint64 kLargestOffset = std::numeric_limits<quint32>::max() - 16 * 1024 * 1024;

// Low byte first whatever the host's byte order, as zip requires: 0x0800 becomes the bytes 00 08.
void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

// Packs local time into the two 16-bit DOS fields. Seconds are halved to fit five bits, so
// 13:45:31 gives (13 << 11) | (45 << 5) | 15 = 28079 and reads back as 13:45:30. The year has
// seven bits counted from 1980, hence the cap at 2107; an invalid or earlier date becomes
// 1980-01-01.
void dosTime(const QDateTime &when, quint16 *time, quint16 *date)
{
    const QDateTime local = when.toLocalTime();
    const QDate day = local.date();
    if (!local.isValid() || day.year() < 1980) {
        *time = 0;
        *date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    const QTime clock = local.time();
    *time = quint16((clock.hour() << 11) | (clock.minute() << 5) | (clock.second() / 2));
    *date = quint16(((std::min(day.year(), 2107) - 1980) << 9) | (day.month() << 5) | day.day());
}

// Frees zlib's internal state along with the struct, so every early return in addFile() cleans up.
struct DeflateEnd {
    void operator()(z_stream *stream) const
    {
        deflateEnd(stream);
        delete stream;
    }
};

} // namespace

ZipStreamWriter::ZipStreamWriter(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = m_file.errorString();
        // Latched here, so adds on an unopened file are refused at their first check.
        m_failed = true;
    }
}

ZipStreamWriter::~ZipStreamWriter()
{
    close();
}

bool ZipStreamWriter::fail(const QString &why)
{
    // The first error is kept, since later ones are often only its consequences.
    if (!m_failed) {
        m_error = why;
    }
    m_failed = true;
    return false;
}

bool ZipStreamWriter::writeAll(const char *data, qint64 size)
{
    if (m_file.write(data, size) != size) {
        return fail(m_file.errorString());
    }
    return true;
}

// The order is fixed by the format, and patchLocalHeader() depends on it: the signature's 4 bytes
// and five 16-bit fields put the CRC at offset 14.
void ZipStreamWriter::putSharedFields(QByteArray &out, const Entry &entry)
{
    put16(out, kVersionNeeded);
    put16(out, kUtf8Names);
    put16(out, entry.method);
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.size);
    put16(out, quint16(entry.name.size()));
}

bool ZipStreamWriter::writeLocalHeader(Entry &entry)
{
    // Checked before anything is written: the offset must fit 32 bits, and the entry count 16 bits
    // in the end record, so 65535 entries are the most.
    if (m_file.pos() > kLargestOffset || m_entries.size() >= 0xffff) {
        return fail(QStringLiteral("the archive is full (no zip64)"));
    }
    entry.offset = quint32(m_file.pos());
    QByteArray header;
    put32(header, kLocalHeaderSignature);
    putSharedFields(header, entry);
    put16(header, 0); // extra field
    header.append(entry.name);
    return writeAll(header.constData(), header.size());
}

bool ZipStreamWriter::patchLocalHeader(const Entry &entry)
{
    // Writing must resume at the end, or the next entry would overwrite this one's data. An entry
    // at offset 1000 is patched from 1014 on.
    const qint64 end = m_file.pos();
    QByteArray fields;
    put32(fields, entry.crc);
    put32(fields, entry.compressedSize);
    put32(fields, entry.size);
    if (!m_file.seek(qint64(entry.offset) + kLocalCrcOffset) ||
        !writeAll(fields.constData(), fields.size()) || !m_file.seek(end)) {
        return fail(m_file.errorString());
    }
    return true;
}

bool ZipStreamWriter::addDirectory(const QString &name)
{
    if (m_failed || m_stopped || m_closed) {
        return false;
    }
    Entry entry;
    entry.name = name.toUtf8() + '/';
    // CRC and sizes stay zero and no data follows, so the header needs no patch.
    entry.method = kStored;
    entry.mode = kFolderMode;
    dosTime(QDateTime::currentDateTime(), &entry.time, &entry.date);
    if (!writeLocalHeader(entry)) {
        return false;
    }
    m_entries.push_back(entry);
    return true;
}

bool ZipStreamWriter::addFile(const QString &name, QIODevice *device, const QDateTime &modified)
{
    if (m_failed || m_stopped || m_closed || !device) {
        return false;
    }
    Entry entry;
    entry.name = name.toUtf8();
    entry.method = kDeflated;
    entry.mode = kFileMode;
    dosTime(modified, &entry.time, &entry.date);
    const qint64 start = m_file.pos();
    if (!writeLocalHeader(entry)) {
        return false;
    }

    std::unique_ptr<z_stream, DeflateEnd> stream(new z_stream{});
    // Negative window bits give raw deflate without zlib's own header and trailer, which is what a
    // zip entry holds.
    if (deflateInit2(stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        stream.release();
        return fail(QStringLiteral("deflateInit2 failed"));
    }
    QByteArray in(int(kPieceBytes), Qt::Uninitialized);
    QByteArray out(int(kPieceBytes), Qt::Uninitialized);
    quint32 crc = quint32(crc32(0L, Z_NULL, 0));
    qint64 size = 0;
    qint64 compressed = 0;
    bool atEnd = false;
    while (!atEnd) {
        if (m_stop && m_stop()) {
            m_stopped = true;
            return false;
        }
        const qint64 got = device->read(in.data(), kPieceBytes);
        if (got < 0) {
            return fail(QStringLiteral("reading %1: %2").arg(name, device->errorString()));
        }
        // A read of 0 bytes counts as the end, and that last turn only makes deflate finish. An
        // empty file takes just this one turn.
        atEnd = got == 0;
        size += got;
        // Tested while still 64-bit, before the size is narrowed to the header's 32-bit field.
        if (size > kLargestOffset) {
            return fail(QStringLiteral("%1 is too large for the archive (no zip64)").arg(name));
        }
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(in.constData()), uInt(got)));
        stream->next_in = reinterpret_cast<Bytef *>(in.data());
        stream->avail_in = uInt(got);
        int result = Z_OK;
        // A full output buffer may mean that more is pending, so deflate is called again until it
        // leaves room; at the end it must also report Z_STREAM_END. If the output happened to fit
        // exactly, the extra call returns Z_BUF_ERROR, which is harmless, so only Z_STREAM_ERROR
        // fails.
        do {
            stream->next_out = reinterpret_cast<Bytef *>(out.data());
            stream->avail_out = uInt(out.size());
            result = deflate(stream.get(), atEnd ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                return fail(QStringLiteral("deflate failed"));
            }
            const qint64 produced = out.size() - qint64(stream->avail_out);
            compressed += produced;
            if (!writeAll(out.constData(), produced)) {
                return false;
            }
        } while (stream->avail_out == 0 || (atEnd && result != Z_STREAM_END));
    }
    if (start + compressed > kLargestOffset) {
        return fail(QStringLiteral("the archive is full (no zip64)"));
    }
    entry.crc = crc;
    entry.size = quint32(size);
    entry.compressedSize = quint32(compressed);
    if (!patchLocalHeader(entry)) {
        return false;
    }
    // Recorded only once data and header are complete, so the directory lists no partial entry.
    m_entries.push_back(entry);
    return true;
}

bool ZipStreamWriter::close()
{
    // A repeated call, such as the destructor's after an explicit close(), returns the first
    // call's result and writes nothing.
    if (m_closed) {
        return !m_failed && !m_stopped;
    }
    m_closed = true;
    if (!m_file.isOpen()) {
        return false;
    }
    if (m_failed || m_stopped) {
        m_file.close();
        m_file.remove();
        return false;
    }
    const qint64 directoryStart = m_file.pos();
    QByteArray directory;
    for (const Entry &entry : m_entries) {
        put32(directory, kCentralHeaderSignature);
        put16(directory, kVersionMadeBy);
        putSharedFields(directory, entry);
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // The Unix mode fills the upper 16 bits and the DOS attributes the low byte: a folder
        // gives 0x41ED0010, a file 0x81A40000.
        put32(directory, (entry.mode << 16) | (entry.mode == kFolderMode ? kMsDosFolder : 0));
        put32(directory, entry.offset);
        directory.append(entry.name);
    }
    // Taken before the end record joins the same buffer, because the size must cover the directory
    // records alone.
    const auto directorySize = quint32(directory.size());
    put32(directory, kEndSignature);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, quint16(m_entries.size()));
    put16(directory, quint16(m_entries.size()));
    put32(directory, directorySize);
    put32(directory, quint32(directoryStart));
    put16(directory, 0);
    // Flushing brings out errors from buffered writes, such as a full disk, while the file can
    // still be removed and false returned.
    if (!writeAll(directory.constData(), directory.size()) || !m_file.flush()) {
        fail(m_file.errorString());
        m_file.close();
        m_file.remove();
        return false;
    }
    m_file.close();
    return true;
}
