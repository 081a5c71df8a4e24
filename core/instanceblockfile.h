#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The small block that every running copy of the client shares, kept in a
// file of the user's own runtime folder instead of a system-wide memory
// segment: nobody else can make it first, read it, change it or hold its
// lock, and no wait for it is without a bound.
//
// Each copy holds a shared record lock on one byte past the block for as
// long as it is attached; a copy that finds nobody else holding it (the
// others ended, or died: the kernel lets a dead process's locks go) starts
// the block afresh. The block itself is changed under an exclusive record
// lock on its bytes. The locks belong to the open file, so two blocks in
// one process meet as two processes do. Linux only (open file description
// locks). Used on one thread at a time.
class InstanceBlockFile
{
public:
    InstanceBlockFile() = default;
    ~InstanceBlockFile();
    InstanceBlockFile(const InstanceBlockFile &) = delete;
    InstanceBlockFile &operator=(const InstanceBlockFile &) = delete;

    enum class Attach {
        Created,  // nobody else held the block: it is all zeros now
        Attached, // other copies hold it: what they wrote stays
        Failed,   // no block: errorString() says why
    };
    // Opens (or makes, mode 0600) the file at path and joins its holders.
    // The file must be a regular file of this user, not a link. A copy that
    // is starting the block afresh at the same moment is waited for a short
    // while at most.
    Attach attach(const QString &path, int size);
    bool isAttached() const { return m_fd >= 0; }
    // Leaves the holders; the last one removes the file.
    void detach();

    // Takes the block's lock, waiting up to timeoutMs for a copy that holds
    // it; false when it did not come (the caller goes on without it).
    bool lock(int timeoutMs);
    void unlock();

    // The block's bytes (zeros beyond what the file holds); true when
    // everything was read or written (a failed write says why in
    // errorString()).
    bool read(void *bytes) const;
    bool write(const void *bytes);

    QString errorString() const { return m_error; }

private:
    bool setLock(short type, off_t start, off_t length);
    bool sameFileAsPath() const;

    int m_fd = -1;
    int m_size = 0;
    QByteArray m_path;
    QString m_error;
};
