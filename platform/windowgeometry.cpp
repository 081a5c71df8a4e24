#include "platform/windowgeometry.h"

#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <X11/Xlib.h>

HWND WindowGeometry::desktopWindow()
{
    SharedX11Display shared;
    Display *dpy = shared.display();
    return dpy ? DefaultRootWindow(dpy) : 0;
}

QRect WindowGeometry::windowRect(HWND window)
{
    SharedX11Display shared;
    Display *dpy = shared.display();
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
