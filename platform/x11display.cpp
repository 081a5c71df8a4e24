#include "platform/x11display.h"

#include "core/loghub.h"

#include <X11/Xlib.h>

#include <cstdlib>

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

X11DisplayPtr openX11Display(const char *who)
{
    X11DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        const char *name = std::getenv("DISPLAY");
        LOG_ERROR() << who << ": XOpenDisplay failed for" << (name ? name : "(DISPLAY unset)");
    }
    return display;
}

#include <QByteArray>

#include <mutex>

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
