#include "core/instanceblockfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A copy starting the block afresh holds the holders' byte exclusively for
// a few system calls; one that leaves holds it while it removes the file.
constexpr int kAttachAttempts = 100;
constexpr unsigned long kAttachRetryMs = 5;
constexpr unsigned long kLockPollMs = 2;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

InstanceBlockFile::~InstanceBlockFile()
{
    detach();
}

bool InstanceBlockFile::setLock(short type, off_t start, off_t length)
{
    struct flock request {
    };
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    request.l_len = length;
    for (;;) {
        if (::fcntl(m_fd, F_OFD_SETLK, &request) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool InstanceBlockFile::sameFileAsPath() const
{
    struct stat opened {
    };
    struct stat named {
    };
    return ::fstat(m_fd, &opened) == 0 && ::lstat(m_path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

InstanceBlockFile::Attach InstanceBlockFile::attach(const QString &path, int size)
{
    detach();
    m_path = QFile::encodeName(path);
    m_size = size;
    for (int attempt = 0; attempt < kAttachAttempts; ++attempt) {
        if (attempt > 0) {
            QThread::msleep(kAttachRetryMs);
        }
        m_fd =
            ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (m_fd < 0) {
            m_error = QStringLiteral("cannot open %1: %2").arg(path, systemError());
            return Attach::Failed;
        }
        struct stat info {
        };
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            m_error = QStringLiteral("%1 is no regular file of this user").arg(path);
            ::close(m_fd);
            m_fd = -1;
            return Attach::Failed;
        }
        if ((info.st_mode & 077) != 0) {
            ::fchmod(m_fd, 0600);
        }
        // Alone: nobody else holds the block, it starts afresh.
        if (setLock(F_WRLCK, m_size, 1)) {
            // Left by its last holder between our open and our lock: that
            // file is no longer the one others find.
            if (!sameFileAsPath()) {
                ::close(m_fd);
                m_fd = -1;
                continue;
            }
            const bool zeroed = ::ftruncate(m_fd, 0) == 0 && ::ftruncate(m_fd, m_size) == 0;
            // Atomic: nobody can come between the exclusive and the shared hold.
            if (zeroed && setLock(F_RDLCK, m_size, 1)) {
                return Attach::Created;
            }
            m_error = QStringLiteral("cannot start %1 afresh: %2").arg(path, systemError());
            ::close(m_fd);
            m_fd = -1;
            return Attach::Failed;
        }
        if (setLock(F_RDLCK, m_size, 1) && sameFileAsPath()) {
            return Attach::Attached;
        }
        // Another copy is starting the block afresh, or leaving it as its last
        // holder, just now.
        ::close(m_fd);
        m_fd = -1;
    }
    m_error = QStringLiteral("%1 stayed held by a copy that starts or leaves it").arg(path);
    return Attach::Failed;
}

void InstanceBlockFile::detach()
{
    if (m_fd < 0) {
        return;
    }
    // The last holder takes the file away; one that comes meanwhile finds
    // the file gone, or the holders' byte held, and tries again.
    if (setLock(F_WRLCK, m_size, 1) && sameFileAsPath()) {
        ::unlink(m_path.constData());
    }
    ::close(m_fd);
    m_fd = -1;
}

bool InstanceBlockFile::lock(int timeoutMs)
{
    if (m_fd < 0) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!setLock(F_WRLCK, 0, m_size)) {
        if ((errno != EAGAIN && errno != EACCES) || waited.elapsed() >= timeoutMs) {
            return false;
        }
        QThread::msleep(kLockPollMs);
    }
    return true;
}

void InstanceBlockFile::unlock()
{
    if (m_fd >= 0) {
        setLock(F_UNLCK, 0, m_size);
    }
}

bool InstanceBlockFile::read(void *bytes) const
{
    std::memset(bytes, 0, size_t(m_size));
    if (m_fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = ::pread(m_fd, bytes, size_t(m_size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        std::memset(bytes, 0, size_t(m_size));
        return false;
    }
    return n == m_size;
}

bool InstanceBlockFile::write(const void *bytes)
{
    if (m_fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = ::pwrite(m_fd, bytes, size_t(m_size), 0);
    } while (n < 0 && errno == EINTR);
    if (n == m_size) {
        return true;
    }
    // The file and the lock need no room of their own; the first write of
    // its bytes does, and a full folder has none.
    m_error =
        n < 0 ? QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(m_path), systemError())
              : QStringLiteral("cannot write %1: only %2 of %3 bytes")
                    .arg(QFile::decodeName(m_path))
                    .arg(n)
                    .arg(m_size);
    return false;
}
