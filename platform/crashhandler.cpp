/*
 * Catches fatal signals, writes a dump and a crash log, leaves a marker naming the log, may start
 * a new copy of the program and then ends the process. installCrashFilter() fills s_state
 * beforehand, because crashFilter() runs in a signal handler, where the heap and its locks may be
 * unusable; the reports therefore go through SafeWriter, fixed buffers and system calls.
 * s_handling lets only the first crashing thread write a report. cleanupOldDumps() is ordinary Qt
 * code for normal running and must not be called from the handler.
 */
#include "platform/crashhandler.h"

#include "core/appdatapaths.h"
#include "core/clocale.h"
#include "core/exitcleanup.h"
#include "core/loghub.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char **environ;

namespace
{

// collectFrames() gathers 16 more than this, so that dropping the handler's own frames still
// leaves room for 100 others.
constexpr int kMaxFrames = 100;
constexpr size_t kPathBytes = 4096;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The handler keeps several 4096-byte path and output buffers on this stack at once, besides the
// frame arrays and the 1024-byte parts of formatFrameLine(). Larger locals there need more room
// here.
constexpr size_t kAlternateStackBytes = 128 * 1024;
constexpr int kParentExitWaitMs = 10000;
const char kVersion[] = "4.6.1027";

// Everything the handler needs, fixed at installation: it may not allocate.
struct CrashState {
    char folder[kPathBytes] = {};
    // Stays empty when /proc/self/exe cannot be read; crashFilter() then starts no new copy.
    char executable[kPathBytes] = {};
    long utcOffsetSeconds = 0;
    timespec installedAt{};
    int restartAfterMs = 10000;
    // The highest descriptor the new copy closes; 1024 stands when the limit is infinite or cannot
    // be read.
    int maxDescriptor = 1024;
};

CrashState s_state;
std::atomic<bool> s_installed{false};
// Set by the first thread to enter crashFilter() and never cleared, since that thread goes on to
// end the process.
std::atomic<bool> s_handling{false};
// Stays 0 until the first handler stores its id. No thread has id 0, so a second thread arriving
// in between is still taken for another thread.
std::atomic<pid_t> s_handlingThread{0};
// Static, because a stack overflow leaves no room on the normal stack and the handler may not
// allocate.
alignas(16) char s_alternateStack[kAlternateStackBytes];

// A fixed buffer that formats numbers and texts without the C library's
// locale or heap, and writes itself to a descriptor when full.
class SafeWriter
{
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}
    // Sends out what is still buffered, so the writer must be destroyed before its descriptor is
    // closed; the callers use an inner block for that.
    ~SafeWriter() { flush(); }

    void text(const char *s)
    {
        while (s && *s) {
            put(*s++);
        }
    }
    // Collects digits lowest first, pads with zeros up to width and emits them backwards:
    // hex(0x2A, 4) collects A, 2, 0, 0 and writes 002A. A value wider than width is written in
    // full.
    void hex(unsigned long long value, int width)
    {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value && n < 32);
        while (n < width && n < 32) {
            digits[n++] = '0';
        }
        while (n) {
            put(digits[--n]);
        }
    }
    void decimal(long long value, int width = 0)
    {
        char digits[32];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // counterpart does not fit the signed type.
        unsigned long long magnitude = negative ? 0ull - (unsigned long long)value : value;
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude && n < 31);
        while (n < width && n < 31) {
            digits[n++] = '0';
        }
        if (negative) {
            put('-');
        }
        while (n) {
            put(digits[--n]);
        }
    }
    void crlf() { text("\r\n"); }
    // Goes on after a short write and retries after EINTR. On any other failure the rest is
    // discarded, so m_used is 0 afterwards in every case and put() has room again.
    void flush()
    {
        size_t done = 0;
        while (m_fd >= 0 && done < m_used) {
            const ssize_t n = write(m_fd, m_buffer + done, m_used - done);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            done += size_t(n);
        }
        m_used = 0;
    }

private:
    void put(char c)
    {
        if (m_used == sizeof m_buffer) {
            flush();
        }
        m_buffer[m_used++] = c;
    }
    int m_fd;
    char m_buffer[4096];
    size_t m_used = 0;
};

// Appends to a zero-terminated buffer without overrunning it.
void appendText(char *buffer, size_t size, const char *text)
{
    size_t used = strlen(buffer);
    // One byte is held back for the terminator: a size of 8 takes at most 7 characters and the
    // rest is cut. A null text adds nothing.
    while (text && *text && used + 1 < size) {
        buffer[used++] = *text++;
    }
    buffer[used] = '\0';
}

// "yyyy-MM-dd hh-mm-ss" of local time, from the offset fixed at installation
// (localtime is not safe in a signal handler).
void formatStamp(char *out, size_t size)
{
    const long long local = (long long)time(nullptr) + s_state.utcOffsetSeconds;
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Division rounds towards zero: -1 gives day 0 and second -1, corrected here to day -1 and
    // second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    // An era is 400 years of 146097 days, and its years begin in March, which puts the leap day
    // last. Traced for 1970-01-01: 719468 is day 135080 of era 4, year 369, day of year 306, month
    // index 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const long long values[] = {year, month, day, seconds / 3600, seconds / 60 % 60, seconds % 60};
    const char separators[] = {'-', '-', ' ', '-', '-', '\0'};
    size_t used = 0;
    for (int i = 0; i < 6 && used + 1 < size; ++i) {
        char digits[8];
        int n = 0;
        long long v = values[i];
        // The year is padded to four digits and the other values to two, so a 7 becomes 07 and the
        // stamps sort by time.
        const int width = i == 0 ? 4 : 2;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 8);
        while (n < width) {
            digits[n++] = '0';
        }
        while (n && used + 1 < size) {
            out[used++] = digits[--n];
        }
        if (separators[i] && used + 1 < size) {
            out[used++] = separators[i];
        }
    }
    out[used] = '\0';
}

// Creates each parent in turn: for "/a/b" it calls mkdir() on "/a" at i = 2 and on "/a/b" at i =
// 4. Starting at 1 skips the root slash. Results are ignored because mkdir() also fails for a
// folder that exists; one that could not be made shows when the file inside it fails to open.
void makeFolders(const char *path)
{
    char partial[kPathBytes];
    const size_t length = strlen(path);
    for (size_t i = 1; i <= length && i < sizeof partial; ++i) {
        if (path[i] == '/' || path[i] == '\0') {
            memcpy(partial, path, i);
            partial[i] = '\0';
            mkdir(partial, 0700);
        }
    }
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Taken from the registers saved at the signal. It is 0 on other processors, where collectFrames()
// has no real address to look for.
unsigned long long instructionAddress(const ucontext_t *context)
{
#if defined(__x86_64__)
    return (unsigned long long)context->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    return (unsigned long long)context->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
    return (unsigned long long)context->uc_mcontext.pc;
#else
    (void)context;
    return 0;
#endif
}

// A path without a slash comes back whole, and null stays null, which formatFrameLine() prints as
// N/A.
const char *baseName(const char *path)
{
    const char *slash = path ? strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : path;
}

// The stack from the faulting instruction on: the frames of the handler and
// of the signal trampoline are left out when the fault is found among them.
int collectFrames(void **frames, const ucontext_t *context)
{
    void *raw[kMaxFrames + 16];
    const int count = backtrace(raw, kMaxFrames + 16);
    const unsigned long long pc = instructionAddress(context);
    // If no frame matches, this stays 0 and the handler's own frames are kept, rather than losing
    // the stack.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if ((unsigned long long)raw[i] == pc) {
            first = i;
            break;
        }
    }
    int n = 0;
    for (int i = first; i < count && n < kMaxFrames; ++i) {
        frames[n++] = raw[i];
    }
    return n;
}

void writeFrameLines(SafeWriter &out, void *const *frames, int count)
{
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        // dladdr() can find the module without a symbol; dli_sname is then null and is printed as
        // N/A. It knows no source position, so file and line are passed as null.
        const bool known = dladdr(frames[i], &info) != 0;
        char line[3 * 1024 + 64];
        CrashHandler::formatFrameLine(line, sizeof line, known ? info.dli_sname : nullptr,
                                      known ? baseName(info.dli_fname) : nullptr, nullptr, nullptr);
        out.text(line);
        out.crlf();
    }
}

void writeDump(const char *path, int signalNumber, const siginfo_t *info, const ucontext_t *context,
               void *const *frames, int frameCount)
{
    // Mode 0600 limits the dump, with its registers and memory map, to the owner. If it cannot be
    // opened, the handler still goes on to the crash log.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    {
        SafeWriter out(fd);
        out.text("Kivrun crash dump\nversion: ");
        out.text(kVersion);
        out.text("\npid: ");
        out.decimal(getpid());
        out.text("\nsignal: ");
        out.decimal(signalNumber);
        out.text(" (");
        out.text(signalName(signalNumber));
        out.text(")\nsi_code: ");
        out.decimal(info ? info->si_code : 0);
        out.text("\nfault address: 0x");
        out.hex(info ? (unsigned long long)info->si_addr : 0, 16);
        out.text("\ninstruction address: 0x");
        out.hex(instructionAddress(context), 16);
        out.text("\nregisters:\n");
#if defined(__x86_64__)
        // Follows the order of gregs[] on x86-64. The loop pairs the two by index, so a name out
        // of place would label the wrong register.
        static const char *const kNames[] = {"r8",     "r9",  "r10",    "r11",     "r12", "r13",
                                             "r14",    "r15", "rdi",    "rsi",     "rbp", "rbx",
                                             "rdx",    "rax", "rcx",    "rsp",     "rip", "efl",
                                             "csgsfs", "err", "trapno", "oldmask", "cr2"};
        for (int i = 0; i < NGREG && i < int(sizeof kNames / sizeof kNames[0]); ++i) {
            out.text("  ");
            out.text(kNames[i]);
            out.text(" = 0x");
            out.hex((unsigned long long)context->uc_mcontext.gregs[i], 16);
            out.text("\n");
        }
#endif
        out.text("stack:\n");
        for (int i = 0; i < frameCount; ++i) {
            Dl_info symbol{};
            out.text("  #");
            out.decimal(i, 2);
            out.text(" 0x");
            out.hex((unsigned long long)frames[i], 16);
            if (dladdr(frames[i], &symbol) != 0) {
                out.text(" ");
                out.text(symbol.dli_sname ? symbol.dli_sname : "??");
                // The offset counts from the symbol's start: frame 0x1050 in a symbol at 0x1040
                // prints +0x10.
                if (symbol.dli_sname && symbol.dli_saddr) {
                    out.text("+0x");
                    out.hex((unsigned long long)((char *)frames[i] - (char *)symbol.dli_saddr), 1);
                }
                out.text(" in ");
                out.text(symbol.dli_fname ? symbol.dli_fname : "??");
            }
            out.text("\n");
        }
        out.text("/proc/self/maps:\n");
        // The map is copied straight to fd, past the writer's buffer; without this flush it would
        // land ahead of text still waiting there.
        out.flush();
        const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps >= 0) {
            char chunk[4096];
            ssize_t n;
            while ((n = read(maps, chunk, sizeof chunk)) > 0) {
                if (write(fd, chunk, size_t(n)) != n) {
                    break;
                }
            }
            close(maps);
        }
    }
    close(fd);
}

void writeCrashLog(const char *path, int signalNumber, const ucontext_t *context,
                   void *const *frames, int frameCount)
{
    // Appends, where writeDump() truncates: the stamp has whole seconds, so a log already written
    // under the same name is kept and added to.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    {
        SafeWriter out(fd);
        out.text("ErrorCode:");
        out.hex(CrashHandler::exceptionCodeForSignal(signalNumber), 8);
        out.crlf();
        out.text("Address:");
        // Two digits a byte: 16 on a 64-bit machine, 8 on a 32-bit one.
        out.hex(instructionAddress(context), int(sizeof(void *) * 2));
        out.crlf();
        // Hardware faults and aborts carry no exception flags.
        out.text("Flags:");
        out.hex(0, 8);
        out.crlf();
        out.text("Version:");
        out.text(kVersion);
        out.crlf();
        out.text("CallStack:");
        out.crlf();
        writeFrameLines(out, frames, frameCount);
    }
    close(fd);
}

// The marker names the crash log; written whole and renamed into place, so
// a later start never reads half of it.
void writeMarker(const char *logPath)
{
    char marker[kPathBytes] = {};
    appendText(marker, sizeof marker, s_state.folder);
    appendText(marker, sizeof marker, "/crash_report_pending");
    char temporary[kPathBytes] = {};
    appendText(temporary, sizeof temporary, marker);
    appendText(temporary, sizeof temporary, ".tmp");
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const size_t length = strlen(logPath);
    // A partial write counts as a failure: the temporary file is removed and an earlier marker
    // stays as it was.
    const bool written = write(fd, logPath, length) == ssize_t(length);
    close(fd);
    if (written) {
        rename(temporary, marker);
    } else {
        unlink(temporary);
    }
}

long elapsedMs(const timespec &since)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and then corrects the seconds: from 1.9 s to 3.1 s gives
    // 2000 - 800 = 1200.
    return long((now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000);
}

// A raw fork: the C library's fork runs handlers and takes locks that the
// crashed thread may hold.
pid_t rawFork()
{
    // With a null stack the child goes on with its own copy of this one. SIGCHLD as the exit
    // signal lets waitpid() collect it.
    return pid_t(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

// Starts a detached fresh copy. It waits until this process has ended (the
// pipe's write end closes with it), so that the copy finds the running-copy
// gate free instead of handing its start to the dying process.
void spawnFreshCopy()
{
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of a program another thread may start at this moment; a write
    // end held there would delay the end of file.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t child = rawFork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (child == 0) {
        // A new session detaches the copy from the terminal, and the second fork leaves it without
        // a parent that would have to wait for it.
        setsid();
        if (rawFork() != 0) {
            _exit(0); // the grandchild is adopted by init
        }
        // The grandchild's own write end has to go, or poll() would not see the end of file while
        // it waits.
        close(pipeFds[1]);
        const int readEnd = pipeFds[0];
        // Nothing of the crashed copy may stay open in the new one (its
        // lock files and sockets above all).
        for (int fd = 3; fd <= s_state.maxDescriptor; ++fd) {
            if (fd != readEnd) {
                close(fd);
            }
        }
        pollfd waitForExit{readEnd, POLLIN, 0};
        char byte;
        // This makes 100 rounds of 100 ms. After them the copy starts even if the old process is
        // still there.
        for (int waitedMs = 0; waitedMs < kParentExitWaitMs; waitedMs += 100) {
            if (poll(&waitForExit, 1, 100) > 0 && read(readEnd, &byte, 1) <= 0) {
                break; // end of file: the crashed process is gone
            }
        }
        close(readEnd);
        char *const arguments[] = {s_state.executable, nullptr};
        execve(s_state.executable, arguments, environ);
        _exit(127);
    }
    close(pipeFds[0]);
    int status = 0;
    // Collects the intermediate child, which exits right after its fork. The grandchild is not
    // waited for, as it is itself waiting for this process to end.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // pipeFds[1] stays open until this process ends.
}

void crashFilter(int signalNumber, siginfo_t *info, void *rawContext)
{
    const pid_t thread = pid_t(syscall(SYS_gettid));
    if (s_handling.exchange(true)) {
        // A fault inside the handler ends the process at once; another
        // thread's fault waits while the first report is written (the first
        // handler ends the process).
        if (s_handlingThread.load() != thread) {
            // With 100 pauses of 50 ms, this thread ends the process after about five seconds even
            // if the first report is unfinished.
            for (int i = 0; i < 100; ++i) {
                const timespec pause{0, 50 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
        ExitCleanup::endWithDefaultAction(signalNumber);
    }
    s_handlingThread.store(thread);
    // Secrets' files of this copy (the control token) must not outlive it.
    ExitCleanup::removeRegisteredFiles();
    const auto *context = static_cast<const ucontext_t *>(rawContext);
    const int savedErrno = errno;

    char stamp[32];
    // One stamp serves both file names, so the dump and the log of a crash can be matched.
    formatStamp(stamp, sizeof stamp);
    void *frames[kMaxFrames];
    const int frameCount = collectFrames(frames, context);

    makeFolders(s_state.folder);
    char dumpPath[kPathBytes] = {};
    appendText(dumpPath, sizeof dumpPath, s_state.folder);
    appendText(dumpPath, sizeof dumpPath, "/Kivrun_");
    appendText(dumpPath, sizeof dumpPath, stamp);
    appendText(dumpPath, sizeof dumpPath, ".dmp");
    writeDump(dumpPath, signalNumber, info, context, frames, frameCount);

    char logFolder[kPathBytes] = {};
    appendText(logFolder, sizeof logFolder, s_state.folder);
    appendText(logFolder, sizeof logFolder, "/Ovela_Log/");
    makeFolders(logFolder);
    char logPath[kPathBytes] = {};
    appendText(logPath, sizeof logPath, logFolder);
    appendText(logPath, sizeof logPath, "crash-");
    appendText(logPath, sizeof logPath, stamp);
    appendText(logPath, sizeof logPath, ".log");
    writeCrashLog(logPath, signalNumber, context, frames, frameCount);
    // Comes after the log, so that the marker does not name one still being written.
    writeMarker(logPath);

    // A crash sooner than restartAfterMs after installation starts no new copy, which keeps a
    // crash at startup from repeating without end. With 10000, a crash at 9999 ms only ends the
    // program, while one at 10000 ms also restarts it.
    if (elapsedMs(s_state.installedAt) >= s_state.restartAfterMs && s_state.executable[0]) {
        spawnFreshCopy();
    }
    errno = savedErrno;
    ExitCleanup::endWithDefaultAction(signalNumber);
}

void copyPath(char (&target)[kPathBytes], const QByteArray &path)
{
    // A longer path is cut to 4095 bytes, leaving room for the terminator.
    const size_t length = std::min(size_t(path.size()), kPathBytes - 1);
    memcpy(target, path.constData(), length);
    target[length] = '\0';
}

} // namespace

namespace CrashHandler
{

void installCrashFilter(int restartAfterMs)
{
    // Only the first call takes effect; the restartAfterMs of a later one is ignored.
    if (s_installed.exchange(true)) {
        return;
    }
    copyPath(s_state.folder, QFile::encodeName(getAppDataPath()));
    char executable[kPathBytes] = {};
    // readlink() adds no terminator, hence the byte held back.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        executable[length] = '\0';
        memcpy(s_state.executable, executable, size_t(length) + 1);
    }
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    s_state.utcOffsetSeconds = local.tm_gmtoff;
    clock_gettime(CLOCK_MONOTONIC, &s_state.installedAt);
    s_state.restartAfterMs = restartAfterMs;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // The cap bounds the closing loop in spawnFreshCopy(); a limit of a million would
        // otherwise cost as many close() calls.
        s_state.maxDescriptor = int(std::min<rlim_t>(files.rlim_cur, 65536));
    }

    // backtrace() loads its unwinder on first use, which allocates: do it now.
    void *warmUp[4];
    backtrace(warmUp, 4);

    stack_t alternate{};
    alternate.ss_sp = s_alternateStack;
    alternate.ss_size = sizeof s_alternateStack;
    // Applies to the calling thread only. SA_ONSTACK below moves the handler onto this stack, so
    // an overflow of this thread's own stack can still be reported.
    sigaltstack(&alternate, nullptr);

    struct sigaction action {
    };
    action.sa_sigaction = crashFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals) {
        // The mask is complete before the first sigaction(), so whichever signal arrives, the
        // other fatal ones are blocked on that thread while the handler runs.
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (int signalNumber : kFatalSignals) {
        // From here on a crash may read s_state, so its fields must be filled in above.
        sigaction(signalNumber, &action, nullptr);
    }
}

// Must name the same file as writeMarker(), which builds the path itself because QString
// allocates.
QString pendingReportMarkerPath(const QString &folder)
{
    return folder + QStringLiteral("/crash_report_pending");
}

// Gives the Windows exception code that the crash log prints for a signal. The signal number alone
// decides, and one not listed gives 0.
quint32 exceptionCodeForSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return 0xC0000005; // access violation
    case SIGBUS:
        return 0xC0000006; // in-page error
    case SIGILL:
        return 0xC000001D; // illegal instruction
    case SIGFPE:
        return 0xC0000094; // integer divide by zero
    case SIGABRT:
        return 0x40000015; // fatal application exit
    default:
        return 0;
    }
}

// Called from the handler, so it works on the stack alone. A function "run" in "libx.so" without a
// source position gives run():[libx.so](File:N/A@LineN/A). A line longer than the buffer is cut
// but still terminated.
void formatFrameLine(char *buffer, size_t size, const char *function, const char *module,
                     const char *file, const char *line)
{
    // Each part is cut to 1023 bytes, as the stack entries keep them.
    auto part = [](const char *text, char(&out)[1024]) {
        out[0] = '\0';
        appendText(out, sizeof out, (text && *text) ? text : "N/A");
    };
    char functionText[1024], moduleText[1024], fileText[1024], lineText[1024];
    part(function, functionText);
    part(module, moduleText);
    part(file, fileText);
    part(line, lineText);
    if (size == 0) {
        return;
    }
    buffer[0] = '\0';
    for (const char *piece :
         {(const char *)functionText, "():[", (const char *)moduleText,
          "](File:", (const char *)fileText, "@Line", (const char *)lineText, ")"}) {
        appendText(buffer, size, piece);
    }
}

} // namespace CrashHandler

void cleanupOldDumps(const QString &folder)
{
    if (!QDir(folder).exists()) {
        LOG_ERROR() << "Directory does not exist:" << folder;
        return;
    }
    // These are calendar months, so the span in days varies.
    const QDateTime cutoff = QDateTime::currentDateTime().addMonths(-3);
    LOG_DEBUG() << "Cleaning up .dmp files older than:"
                << CLocale::dateTime(cutoff, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    int deleted = 0;
    int errors = 0;
    QDirIterator files(folder, {QStringLiteral("*.dmp")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QFileInfo info(path);
        // Linux cannot set a file's birth time, and a copied dump gets a new
        // one: the earlier of the two times stands for its creation.
        QDateTime created = info.birthTime();
        const QDateTime modified = info.lastModified();
        // A dump copied yesterday but last written four months ago counts as four months old and
        // goes. Where the file system reports no birth time, the modification time stands alone.
        if (!created.isValid() || modified < created) {
            created = modified;
        }
        if (created < cutoff) {
            // A failure is only counted, so one file that cannot be removed does not keep the
            // others.
            if (QFile::remove(path)) {
                LOG_DEBUG() << "Successfully deleted:" << path;
                ++deleted;
            } else {
                LOG_DEBUG() << "Failed to delete:" << path;
                ++errors;
            }
        }
    }
    LOG_DEBUG() << "Cleanup completed. Deleted:" << deleted << "files, Errors:" << errors;
}
