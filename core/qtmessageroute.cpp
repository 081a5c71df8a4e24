#include "core/qtmessageroute.h"

#include "core/tickclock.h"

#include <QtGlobal>

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>

namespace
{

// Made once and never freed: Qt may still warn while statics are destroyed.
std::atomic<DestinationPtr *> s_echo{nullptr};

constexpr uint32_t kWindowMs = 1000;

LogLevel levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warn;
    case QtCriticalMsg:
        return LogLevel::Error;
    case QtFatalMsg:
        return LogLevel::Fatal;
    }
    return LogLevel::Warn;
}

void route(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const DestinationPtr *echo = s_echo.load(std::memory_order_acquire);
    const LogLevel level = levelOf(type);
    if (!echo || (level != LogLevel::Fatal && !logAdmits(level))) {
        return;
    }
    // As Qt's own default form: the category unless it is the default one.
    const bool named = context.category && std::strcmp(context.category, "default") != 0;
    const QString text =
        named ? QString::fromLatin1(context.category) + QStringLiteral(": ") + message : message;
    LogHub::instance()->writeTo(*echo, LogHub::formatLine(level, text), level);
}

// The second of one library: how many lines it had, and how many it held.
struct LibraryWindow {
    const char *library = nullptr;
    bool open = false;
    uint32_t start = 0;
    int lines = 0;
    quint64 held = 0;
};

std::mutex s_windowsMutex;
// A few libraries use the route; one more shares the last window.
std::array<LibraryWindow, 4> s_windows;

LibraryWindow &windowOf(const char *library)
{
    for (LibraryWindow &window : s_windows) {
        if (!window.library || std::strcmp(window.library, library) == 0) {
            window.library = library;
            return window;
        }
    }
    return s_windows.back();
}

// Whether one more line of the library fits into its second; *held is the
// count of the lines held back before it, to be reported now.
bool mayWrite(const char *library, quint64 *held)
{
    std::lock_guard<std::mutex> lock(s_windowsMutex);
    LibraryWindow &window = windowOf(library);
    const uint32_t now = TickClock::now();
    if (!window.open || now - window.start >= kWindowMs) {
        window.open = true;
        window.start = now;
        window.lines = 0;
    }
    if (window.lines >= QtMessageRoute::kLibraryLinesPerSecond) {
        ++window.held;
        return false;
    }
    ++window.lines;
    *held = window.held;
    window.held = 0;
    return true;
}

LogLevel levelOf(xkb_log_level level)
{
    switch (level) {
    case XKB_LOG_LEVEL_CRITICAL:
    case XKB_LOG_LEVEL_ERROR:
        return LogLevel::Error;
    case XKB_LOG_LEVEL_WARNING:
        return LogLevel::Warn;
    case XKB_LOG_LEVEL_INFO:
        return LogLevel::Info;
    case XKB_LOG_LEVEL_DEBUG:
        return LogLevel::Debug;
    }
    return LogLevel::Warn;
}

void xkbLog(xkb_context *, xkb_log_level level, const char *format, va_list arguments)
{
    const LogLevel ours = levelOf(level);
    if (!s_echo.load(std::memory_order_acquire) || !logAdmits(ours)) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    QString message = QString::fromLocal8Bit(text);
    while (message.endsWith(QLatin1Char('\n'))) {
        message.chop(1);
    }
    QtMessageRoute::libraryMessage("xkbcommon", ours, message);
}

// libxkbcommon as loaded by whoever uses it (Qt's platform plugin loads it
// with itself), or loaded now.
void *xkbLibrary()
{
    static void *const library = [] {
        void *loaded = ::dlopen("libxkbcommon.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return loaded ? loaded : ::dlopen("libxkbcommon.so.0", RTLD_LAZY);
    }();
    return library;
}

} // namespace

// libxkbcommon writes its messages to standard error by itself, waiting
// while the pipe is full, and offers no process-wide hook: only a context's
// own log function. Qt's keyboard makes its context without one. Every
// program that links this defines the context's constructor itself (and
// exports it, see core/CMakeLists.txt), so that Qt's plugin gets the real
// one through here, with the logger's route as its log function.
extern "C" __attribute__((visibility("default"))) xkb_context *
xkb_context_new(enum xkb_context_flags flags)
{
    using New = xkb_context *(*)(enum xkb_context_flags);
    using SetLogFunction =
        void (*)(xkb_context *, void (*)(xkb_context *, xkb_log_level, const char *, va_list));
    static const New real = [] {
        void *library = xkbLibrary();
        return library ? reinterpret_cast<New>(::dlsym(library, "xkb_context_new")) : nullptr;
    }();
    static const SetLogFunction setLogFunction = [] {
        void *library = xkbLibrary();
        return library
                   ? reinterpret_cast<SetLogFunction>(::dlsym(library, "xkb_context_set_log_fn"))
                   : nullptr;
    }();
    xkb_context *context = real ? real(flags) : nullptr;
    if (context && setLogFunction) {
        setLogFunction(context, &xkbLog);
    }
    return context;
}

namespace QtMessageRoute
{

void install(const DestinationPtr &echo)
{
    auto *kept = new DestinationPtr(echo);
    DestinationPtr *before = s_echo.exchange(kept, std::memory_order_acq_rel);
    // An earlier one may be in use on another thread: it stays.
    Q_UNUSED(before)
    qInstallMessageHandler(route);
}

void libraryMessage(const char *library, LogLevel level, const QString &text)
{
    const DestinationPtr *echo = s_echo.load(std::memory_order_acquire);
    if (!echo || !*echo || !logAdmits(level)) {
        return;
    }
    quint64 held = 0;
    if (!mayWrite(library, &held)) {
        return;
    }
    const QString name = QString::fromLatin1(library);
    if (held > 0) {
        LogHub::instance()->writeTo(
            *echo,
            LogHub::formatLine(level, name + QStringLiteral(": %1 lines not shown").arg(held)),
            level);
    }
    LogHub::instance()->writeTo(
        *echo, LogHub::formatLine(level, name + QStringLiteral(": ") + text), level);
}

} // namespace QtMessageRoute
