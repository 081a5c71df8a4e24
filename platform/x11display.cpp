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
