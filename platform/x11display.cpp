#include "platform/x11display.h"

#include "core/exitcleanup.h"
#include "core/loghub.h"

#include <QString>
#include <QX11Info>
#include <QtGlobal>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

void X11DisplayCloser::operator()(_XDisplay *display) const
{
    if (display) {
        XCloseDisplay(display);
    }
}

void X11FreeDeleter::operator()(void *data) const
{
    if (data) {
        XFree(data);
    }
}

std::optional<std::vector<unsigned long>> readX11Property32(_XDisplay *display,
                                                            unsigned long window, const char *name,
                                                            unsigned long type, long maxItems)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status =
        XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, maxItems, False,
                           type, &actualType, &format, &count, &after, &data);
    const X11FreePtr<unsigned char> owner(data);
    if (status != Success || !data || format != 32 || actualType != type) {
        return std::nullopt;
    }
    const auto *items = reinterpret_cast<const unsigned long *>(data);
    return std::vector<unsigned long>(items, items + count);
}

namespace
{
// Nothing of the program can go on without its display, and its teardown
// would use the dead connection: the process ends here, on whichever thread,
// with no destructor run under the other threads.
[[noreturn]] void endNow()
{
    static std::atomic<bool> s_told{false};
    if (!s_told.exchange(true)) {
        LOG_WARN() << "X11: the connection to the X server broke; the client ends";
    }
    ExitCleanup::removeRegisteredFiles();
    ::_exit(1);
}

[[noreturn]] void onServerLost(Display *, void *)
{
    endNow();
}

// Qt tells of its own broken connection before it calls exit() on the
// window's thread, which runs the static destructors under the threads still
// at work: the process ends at once instead.
QtMessageHandler s_previousHandler = nullptr;

void watchQtMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_previousHandler) {
        s_previousHandler(type, context, message);
    }
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        endNow();
    }
}

// Xlib's own handler ends the process with exit() before a connection's exit
// handler is asked: this one leaves the end to that handler (onServerLost, or
// Xlib's exit() for a connection of another library).
int leaveToExitHandler(Display *)
{
    return 0;
}
} // namespace

void endOnServerLoss(_XDisplay *display)
{
    if (!display) {
        return;
    }
    static std::once_flag s_global;
    std::call_once(s_global, [] { XSetIOErrorHandler(leaveToExitHandler); });
    XSetIOErrorExitHandler(display, onServerLost, nullptr);
}

void endQtDisplayOnServerLoss()
{
    if (!QX11Info::isPlatformX11()) {
        return;
    }
    endOnServerLoss(QX11Info::display());
    static std::once_flag s_watch;
    std::call_once(s_watch, [] { s_previousHandler = qInstallMessageHandler(watchQtMessages); });
}

X11DisplayPtr openX11Display(const char *who)
{
    X11DisplayPtr display(XOpenDisplay(nullptr));
    endOnServerLoss(display.get());
    if (!display) {
        const char *name = std::getenv("DISPLAY");
        LOG_ERROR() << who << ": XOpenDisplay failed for" << (name ? name : "(DISPLAY unset)");
    }
    return display;
}

#include <QByteArray>

namespace
{
std::recursive_mutex s_sharedMutex;
Display *s_shared = nullptr;
QByteArray s_sharedName;
bool s_sharedTried = false;
} // namespace

SharedX11Display::SharedX11Display()
{
    s_sharedMutex.lock();
    const QByteArray name = qgetenv("DISPLAY");
    if (!s_sharedTried || name != s_sharedName) {
        // The old connection is left open on purpose (see the header).
        s_sharedTried = true;
        s_sharedName = name;
        s_shared = XOpenDisplay(nullptr);
        endOnServerLoss(s_shared);
        if (!s_shared) {
            LOG_ERROR() << "SharedX11Display: XOpenDisplay failed for" << name;
        }
    }
    m_display = s_shared;
}

SharedX11Display::~SharedX11Display()
{
    s_sharedMutex.unlock();
}
