#include "platform/windowgeometry.h"

#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <X11/Xlib.h>

#include <mutex>

namespace {
// One connection for these short queries, shared under a lock: they come
// from the GUI thread and the video worker.
std::mutex s_mutex;
X11DisplayPtr s_display;
bool s_opened = false;

Display *display()
{
    if (!s_opened) {
        s_opened = true;
        s_display = openX11Display("WindowGeometry");
    }
    return s_display.get();
}
} // namespace

HWND WindowGeometry::desktopWindow()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    Display *dpy = display();
    return dpy ? DefaultRootWindow(dpy) : 0;
}

QRect WindowGeometry::windowRect(HWND window)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    Display *dpy = display();
    if (!dpy || !window) {
        return QRect();
    }
    X11ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, window, &attributes) || trap.failed()) {
        return QRect();
    }
    const int border = attributes.border_width;
    if (window == DefaultRootWindow(dpy)) {
        return QRect(0, 0, attributes.width, attributes.height);
    }
    Window child = 0;
    int x = 0;
    int y = 0;
    if (!XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), -border, -border, &x, &y,
                               &child) ||
        trap.failed()) {
        return QRect();
    }
    return QRect(x, y, attributes.width + 2 * border, attributes.height + 2 * border);
}
