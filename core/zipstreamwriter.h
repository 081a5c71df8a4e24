#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

// Writes a standard zip archive (deflated files, folder entries, UTF-8
// names, Unix modes) to a file while it reads what goes in: a file is read
// and deflated a piece at a time, so an entry of any size costs a few
// hundred KiB of memory, never its size. No zip64: an entry that would not
// fit the 32-bit sizes and offsets is refused, the archive stays valid.
//
// One thread; the stop check is asked between pieces, and a stop ends
// addFile() with false and makes close() remove the unfinished file.
class ZipStreamWriter
{
public:
    explicit ZipStreamWriter(const QString &path);
    // Closes (writes the directory) if close() was not called.
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter &) = delete;
    ZipStreamWriter &operator=(const ZipStreamWriter &) = delete;

    // Whether the file could be opened (truncated) for writing.
    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_error; }
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    bool stopped() const { return m_stopped; }

    // `name` without a trailing "/"; one is added.
    bool addDirectory(const QString &name);
    // Reads `device` (open for reading) to its end into a deflated entry.
    bool addFile(const QString &name, QIODevice *device,
                 const QDateTime &modified = QDateTime::currentDateTime());
    // Writes the central directory; after a stop or a write error the file
    // is removed instead and the result is false.
    bool close();

    // What one piece of a file is read and deflated in.
    static constexpr qint64 kPieceBytes = 256 * 1024;

private:
    struct Entry {
        QByteArray name;
        quint16 method = 0;
        quint16 time = 0;
        quint16 date = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 mode = 0;
        quint32 offset = 0;
    };
    // The fields a local header and its directory record share, from the
    // version needed to extract to the name's length.
    static void putSharedFields(QByteArray &out, const Entry &entry);
    bool writeLocalHeader(Entry &entry);
    bool patchLocalHeader(const Entry &entry);
    bool writeAll(const char *data, qint64 size);
    bool fail(const QString &why);

    QFile m_file;
    QString m_error;
    std::vector<Entry> m_entries;
    std::function<bool()> m_stop;
    bool m_stopped = false;
    bool m_failed = false;
    bool m_closed = false;
};
