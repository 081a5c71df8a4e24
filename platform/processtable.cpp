/*
 * Answers questions about running processes by walking the numeric entries of /proc and reading
 * their exe and fd links. The searches go through the sorted list of processIds() and stop at the
 * first match; socketOwner() tries the caller's own process before that. endFirstByExeName()
 * builds on the name search, then moves from the plain id to a pidfd before it sends a signal. No
 * results are kept between calls, and a process that vanishes halfway reads as an empty link or a
 * folder that cannot be opened.
 */
#include "platform/processtable.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// SIGKILL cannot be refused; this only bounds the wait for the kernel to
// take the process down.
constexpr int kKillWaitMs = 1000;

// Takes the text only when the number reaches its very end and lies in 1 to 0x7fffffff: "1234"
// passes, "self" and "12a" stop at a letter and fail.
bool parsePid(const char *text, pid_t *pid)
{
    if (!text || !*text) {
        return false;
    }
    char *end = nullptr;
    // strtol() reports overflow through errno but does not clear it on success, so an older error
    // would reject a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > 0x7fffffffL) {
        return false;
    }
    *pid = pid_t(value);
    return true;
}

QByteArray readLinkAt(int directory, const char *name)
{
    QByteArray target(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(directory, name, target.data(), size_t(target.size()));
        if (length < 0) {
            return QByteArray();
        }
        // readlinkat() cuts a long target without saying so, so a completely filled buffer counts
        // as cut. A target of 300 bytes fills the first 256, then fits into 512.
        if (length < target.size()) {
            target.truncate(int(length));
            return target;
        }
        if (target.size() >= 65536) {
            return QByteArray();
        }
        target.resize(target.size() * 2);
    }
}

bool holdsSocket(pid_t pid, const QByteArray &link)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR *directory = opendir(path.constData());
    if (!directory) {
        return false;
    }
    bool found = false;
    const int descriptor = dirfd(directory);
    while (dirent *entry = readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // A descriptor closed since readdir() gives an empty array, which cannot equal the link
        // text.
        if (readLinkAt(descriptor, entry->d_name) == link) {
            found = true;
            break;
        }
    }
    // This also closes the descriptor from dirfd(), which belongs to the directory stream.
    closedir(directory);
    return found;
}

// Through syscall(): Debian 12's <sys/pidfd.h> lacks C linkage for C++.
int openPidfd(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

bool signalPidfd(int pidfd, int signalNumber)
{
    return syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0) == 0;
}

// Waits until the pidfd reports the end of its process, at most timeoutMs.
bool waitForEnd(int pidfd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so that a poll() interrupted by a signal resumes with the time that is left, not
    // with the full wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{pidfd, POLLIN, 0};
        // A negative time-out would make poll() wait without end, hence the floor of 0.
        const int ready = poll(&watched, 1, int(std::max<long long>(left, 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

namespace ProcessTable
{

QVector<pid_t> processIds()
{
    QVector<pid_t> ids;
    DIR *directory = opendir("/proc");
    if (!directory) {
        return ids;
    }
    while (dirent *entry = readdir(directory)) {
        pid_t pid = 0;
        if (parsePid(entry->d_name, &pid)) {
            ids.append(pid);
        }
    }
    closedir(directory);
    // readdir() promises no order; the first-match searches rely on this one.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString exeName(pid_t pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/exe";
    QByteArray target = readLinkAt(AT_FDCWD, path.constData());
    if (target.isEmpty()) {
        return QString();
    }
    static const QByteArray kDeleted = " (deleted)";
    if (target.endsWith(kDeleted)) {
        target.chop(kDeleted.size());
    }
    // Without a slash this is -1, and mid(0) then keeps the whole text.
    const int slash = target.lastIndexOf('/');
    return QString::fromLocal8Bit(target.mid(slash + 1));
}

pid_t firstByExeName(const QString &name, pid_t ownPid)
{
    // exeName() is empty for an unreadable process, so an empty name would match the first of
    // those.
    if (name.isEmpty()) {
        return 0;
    }
    for (pid_t pid : processIds()) {
        if (pid != ownPid && exeName(pid) == name) {
            return pid;
        }
    }
    return 0;
}

pid_t socketOwner(quint64 inode, pid_t ownPid)
{
    const QByteArray link = "socket:[" + QByteArray::number(inode) + "]";
    if (ownPid > 0 && holdsSocket(ownPid, link)) {
        return ownPid;
    }
    for (pid_t pid : processIds()) {
        if (pid != ownPid && holdsSocket(pid, link)) {
            return pid;
        }
    }
    return 0;
}

bool endFirstByExeName(const QString &name, pid_t ownPid, int waitMs)
{
    const pid_t pid = firstByExeName(name, ownPid);
    if (pid <= 0) {
        return false;
    }
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        return false;
    }
    // The id may have been reused between the walk and the open: the pidfd
    // names one process for good, so check that it is still the one we found.
    bool ended = false;
    if (exeName(pid) == name && signalPidfd(pidfd, SIGTERM)) {
        ended = waitForEnd(pidfd, waitMs);
        if (!ended && signalPidfd(pidfd, SIGKILL)) {
            ended = waitForEnd(pidfd, kKillWaitMs);
        }
    }
    close(pidfd);
    return ended;
}

} // namespace ProcessTable
