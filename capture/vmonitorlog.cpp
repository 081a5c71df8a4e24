/*
 * Formats printf-style messages and appends them to one log file that a single static object keeps
 * open until the process exits. Formatting happens in a stack buffer without a lock; only the
 * write and flush are serialised, so lines from several threads do not mix.
 */
#include "capture/vmonitorlog.h"

#include "platform/processpaths.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace
{

class VMonitorLogFile
{
public:
    VMonitorLogFile()
    {
        const QByteArray path =
            (executableDirectory() + QStringLiteral("/vMonitorlog.log")).toLocal8Bit();
        struct stat info {
        };
        // A failing stat(), as for a file that does not exist yet, counts as small, so "ab"
        // creates it. The size is checked only here; the file can grow past the limit while the
        // process runs.
        const bool small = stat(path.constData(), &info) != 0 || info.st_size < 0x100000;
        m_file = std::fopen(path.constData(), small ? "ab" : "wb");
        if (m_file) {
            // Other writers are kept out where they ask (advisory on Linux).
            flock(fileno(m_file), LOCK_EX | LOCK_NB);
        }
    }
    ~VMonitorLogFile()
    {
        if (m_file) {
            std::fclose(m_file);
        }
    }
    void write(const char *text)
    {
        if (!m_file) {
            return;
        }
        timeval now{};
        gettimeofday(&now, nullptr);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        // The time was taken before the lock, so under contention a line can carry an earlier time
        // than the one above it.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(m_file, "[%02d-%02d %02d:%02d:%02d:%03d] %s\r\n", local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_usec / 1000), text);
        std::fflush(m_file);
    }

private:
    std::FILE *m_file = nullptr;
    std::mutex m_mutex;
};

// Built on first use, so a static initialiser elsewhere that logs before s_opened is set still
// finds it constructed.
VMonitorLogFile &logFile()
{
    static VMonitorLogFile s_file;
    return s_file;
}

// Opens the file when the program loads, before main().
const bool s_opened = (logFile(), true);

} // namespace

void vMonitorLog(const char *format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    logFile().write(text);
}
