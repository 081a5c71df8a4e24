/*
 * Keeps two fixed tables, of files and of folders, which the exit path and the signal handlers
 * walk to delete what is still registered. Registering fills a free slot under a mutex and sets
 * its used flag last; removal takes no lock, since it may run inside a handler. A registration
 * that passes its first checks also installs the handlers, so no signal is caught before then.
 * After a caught signal the process still ends by that signal.
 */
#include "core/exitcleanup.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The other fields are filled in while used is false, so a handler that interrupts a registration
// skips the half-written slot.
struct Slot {
    std::atomic<bool> used{false};
    dev_t device = 0;
    ino_t inode = 0;
    int contentLength = -1; // -1: any content
    char content[ExitCleanup::kContentBytes] = {};
    char path[ExitCleanup::kPathBytes] = {};
};

struct FolderSlot {
    std::atomic<bool> used{false};
    int fd = -1; // opened at registration: read with getdents64 in a handler
    char path[ExitCleanup::kPathBytes] = {};
};

Slot s_slots[ExitCleanup::kSlots];
FolderSlot s_folders[ExitCleanup::kFolderSlots];
std::mutex s_registerMutex;
std::once_flag s_installed;

// What the kernel does by default with these is to end the process.
constexpr int kCaughtSignals[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ,   SIGSYS,  SIGTRAP, SIGSEGV, SIGBUS,
                                  SIGILL,  SIGFPE,    SIGABRT};

void removeAndEnd(int signalNumber)
{
    ExitCleanup::removeRegisteredFiles();
    ExitCleanup::endWithDefaultAction(signalNumber);
}

bool isAtDefault(int signalNumber)
{
    struct sigaction current {
    };
    // The two handler fields may share storage, so sa_handler is compared only when SA_SIGINFO is
    // clear. A failed query counts as not at default, and the signal is left alone.
    return sigaction(signalNumber, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void catchSignal(int signalNumber)
{
    if (!isAtDefault(signalNumber)) {
        return; // someone handles (or ignores) it already
    }
    struct sigaction action {
    };
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    // The default action is back as soon as the handler is entered, so the handler runs once per
    // installation.
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
}

// At every registration: a signal that was put back to its default since
// (by a test, say) is caught again.
void install()
{
    std::call_once(s_installed, [] { std::atexit(ExitCleanup::removeRegisteredFiles); });
    for (int signalNumber : kCaughtSignals) {
        catchSignal(signalNumber);
    }
    // glibc works out SIGRTMIN and SIGRTMAX at run time, so they cannot stand in the constexpr
    // list.
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        catchSignal(signalNumber);
    }
    if (isAtDefault(SIGPIPE)) {
        struct sigaction ignore {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
}

bool copyPath(const QByteArray &native, char *into)
{
    if (native.isEmpty() || native.size() >= ExitCleanup::kPathBytes) {
        return false;
    }
    // The extra byte takes the terminating zero along; the check above leaves room for it.
    std::memcpy(into, native.constData(), size_t(native.size()) + 1);
    return true;
}

// Whether the file still holds the registered content (one byte more is
// read, so a longer file differs).
bool holdsContent(const Slot &slot)
{
    if (slot.contentLength < 0) {
        return true;
    }
    const int fd = ::open(slot.path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // With 256 registered bytes, a file of 300 fills all 257 here and so differs; without the
    // spare byte its first 256 could pass as a match.
    char buffer[ExitCleanup::kContentBytes + 1];
    size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
        if (n <= 0) {
            break;
        }
        have += size_t(n);
        if (have == sizeof buffer) {
            break;
        }
    }
    ::close(fd);
    return have == size_t(slot.contentLength) &&
           std::memcmp(buffer, slot.content, size_t(slot.contentLength)) == 0;
}

// Laid over the records that getdents64 writes. The name runs on past its one declared byte, so
// the step to the next record comes from length, not from sizeof.
struct LinuxDirent64 {
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// One pass over the folder's entries; true when it removed any (a listing
// that changes under getdents may skip some, so the caller passes again).
bool removeEntries(int fd)
{
    bool removed = false;
    // The passes share one descriptor, which the previous pass left at the end of the listing.
    lseek(fd, 0, SEEK_SET);
    alignas(LinuxDirent64) char buffer[2048];
    for (;;) {
        const long count = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (count <= 0) {
            return removed;
        }
        for (long offset = 0; offset < count;) {
            const auto *entry = reinterpret_cast<const LinuxDirent64 *>(buffer + offset);
            offset += entry->length;
            const char *name = entry->name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            // The first call fails on a directory, and the second removes it if it is empty. An
            // entry that resists both does not count as removed, which lets the caller's loop end.
            if (unlinkat(fd, name, 0) == 0 || unlinkat(fd, name, AT_REMOVEDIR) == 0) {
                removed = true;
            }
        }
    }
}

} // namespace

namespace ExitCleanup
{

int registerFile(const QString &path, const QByteArray &content)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {
    };
    if (native.isEmpty() || native.size() >= kPathBytes || content.size() > kContentBytes ||
        ::lstat(native.constData(), &info) != 0) {
        return -1;
    }
    install();
    std::lock_guard<std::mutex> lock(s_registerMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!s_slots[i].used.load(std::memory_order_acquire)) {
            copyPath(native, s_slots[i].path);
            s_slots[i].device = info.st_dev;
            s_slots[i].inode = info.st_ino;
            // Null and empty differ: a null array gives -1 and skips the content check, while an
            // empty one that is not null gives 0, so the file is removed only while it is empty.
            s_slots[i].contentLength = content.isNull() ? -1 : content.size();
            std::memcpy(s_slots[i].content, content.constData(), size_t(content.size()));
            s_slots[i].used.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unregisterFile(int slot)
{
    if (slot >= 0 && slot < kSlots) {
        s_slots[slot].used.store(false, std::memory_order_release);
    }
}

int registerFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= kPathBytes) {
        return -1;
    }
    install();
    std::lock_guard<std::mutex> lock(s_registerMutex);
    // A folder that is gone (removed by someone else) gives its slot back.
    for (FolderSlot &folder : s_folders) {
        struct stat info {
        };
        // The open descriptor still reaches a removed folder, and a link count of 0 tells that it
        // is gone, whatever now stands at its path.
        if (folder.used.load(std::memory_order_acquire) && ::fstat(folder.fd, &info) == 0 &&
            info.st_nlink == 0 && folder.used.exchange(false, std::memory_order_acq_rel)) {
            ::close(folder.fd);
            folder.fd = -1;
        }
    }
    for (int i = 0; i < kFolderSlots; ++i) {
        if (!s_folders[i].used.load(std::memory_order_acquire)) {
            const int fd =
                ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                return -1;
            }
            copyPath(native, s_folders[i].path);
            s_folders[i].fd = fd;
            s_folders[i].used.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unregisterFolder(int slot)
{
    if (slot >= 0 && slot < kFolderSlots &&
        s_folders[slot].used.exchange(false, std::memory_order_acq_rel)) {
        ::close(s_folders[slot].fd);
        s_folders[slot].fd = -1;
    }
}

void removeRegisteredFiles()
{
    for (Slot &slot : s_slots) {
        // The exchange claims the slot, so a signal that arrives during the exit path's walk does
        // not handle the same file twice.
        if (slot.used.exchange(false, std::memory_order_acq_rel)) {
            struct stat info {
            };
            if (::lstat(slot.path, &info) == 0 && info.st_dev == slot.device &&
                info.st_ino == slot.inode && holdsContent(slot)) {
                ::unlink(slot.path);
            }
        }
    }
    for (FolderSlot &folder : s_folders) {
        if (folder.used.exchange(false, std::memory_order_acq_rel)) {
            // A pass that removes nothing ends the loop: with one deletable file, the first pass
            // removes it and the second finds nothing. Eight passes are the bound if entries keep
            // appearing.
            for (int pass = 0; pass < 8 && removeEntries(folder.fd); ++pass) {
            }
            ::close(folder.fd);
            folder.fd = -1;
            ::rmdir(folder.path);
        }
    }
}

} // namespace ExitCleanup

[[noreturn]] void ExitCleanup::endWithDefaultAction(int signalNumber)
{
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    // Reached only if raise() returns; SIGTERM, number 15, then gives status 143.
    _exit(128 + signalNumber);
}
