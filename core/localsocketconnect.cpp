/*
 * Makes one connection attempt on a Unix stream socket and sorts its errno into the outcomes a
 * caller acts on. With a wait, the socket starts out blocking under a send time-out and turns
 * non-blocking after success; without one it is non-blocking from the start. The listening check
 * reuses that attempt with no wait and closes what it opened.
 */
#include "core/localsocketconnect.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace LocalSocketConnect
{

namespace
{

Attempt failed(Reach reach, int error)
{
    Attempt attempt;
    attempt.reach = reach;
    attempt.error = error;
    return attempt;
}

void setSendTimeout(int fd, qint64 ms)
{
    struct timeval wait {
    };
    // 1500 ms becomes 1 s and 500000 microseconds.
    wait.tv_sec = time_t(ms / 1000);
    wait.tv_usec = suseconds_t((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
}

} // namespace

Attempt connectTo(const QString &path, int waitMs)
{
    const QByteArray native = QFile::encodeName(path);
    struct sockaddr_un address {
    };
    address.sun_family = AF_UNIX;
    // The name must be shorter than sun_path, so that the zeroed address keeps a NUL behind it. An
    // empty path gets the same error code.
    if (native.isEmpty() || size_t(native.size()) >= sizeof(address.sun_path)) {
        return failed(Reach::Failed, ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    const int fd =
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (waitMs > 0 ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) {
        return failed(Reach::Failed, errno);
    }
    // A blocking connect to a listener whose queue is full sleeps until it
    // takes one (or the send time-out ends the wait), where a non-blocking
    // one could only be tried again and again.
    QElapsedTimer waited;
    waited.start();
    int result;
    for (;;) {
        if (waitMs > 0) {
            // After a signal the connect goes on with the time left: of 500 ms with 200 gone, 300.
            // Never 0, which would mean no limit.
            setSendTimeout(fd, qMax<qint64>(1, waitMs - waited.elapsed()));
        }
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        if (result == 0 || errno != EINTR || waited.elapsed() >= waitMs) {
            break;
        }
    }
    // Kept now, because close() may overwrite errno.
    const int error = errno;
    if (result != 0) {
        ::close(fd);
        switch (error) {
        case EAGAIN:
        case EINTR:
            return failed(Reach::QueueFull, error);
        case ENOENT:
        case ECONNREFUSED:
            return failed(Reach::NobodyListens, error);
        default:
            return failed(Reach::Failed, error);
        }
    }
    if (waitMs > 0) {
        // Zero lifts the time-out again, so that it does not outlive the connect.
        setSendTimeout(fd, 0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    Attempt attempt;
    attempt.reach = Reach::Connected;
    attempt.fd = fd;
    return attempt;
}

bool someoneListens(const QString &path)
{
    const Attempt attempt = connectTo(path, 0);
    if (attempt.fd >= 0) {
        ::close(attempt.fd);
    }
    return attempt.reach != Reach::NobodyListens;
}

} // namespace LocalSocketConnect
