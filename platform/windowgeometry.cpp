/*
 * Answers window queries over the shared X connection, which each function holds through its guard
 * until it returns. The queries about a given window first check the display and the handle, then
 * set an error trap and test it after their requests, since the window may go between two of them.
 */
#include "platform/windowgeometry.h"

#include "platform/x11display.h"
#include "platform/x11errortrap.h"
#include "platform/x11frameextents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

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
    // Declared after the guard, so it is destroyed first, while the connection is still held.
    X11ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, window, &attributes) || trap.failed()) {
        return QRect();
    }
    // The root is its own origin and has no frame: neither translation nor margins apply.
    if (window == DefaultRootWindow(dpy)) {
        return QRect(0, 0, attributes.width, attributes.height);
    }
    Window child = 0;
    int x = 0;
    int y = 0;
    // The window's own coordinates start inside its border.
    if (!XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) ||
        trap.failed()) {
        return QRect();
    }
    const QSize inside(attributes.width, attributes.height);
    // A client-side-decorated window without its invisible shadow margin.
    const QRect visible = X11FrameExtents::visibleRect(
        inside, X11FrameExtents::invisibleMargins(dpy, window, inside));
    return visible.translated(x, y);
}

bool WindowGeometry::isWindowShown(HWND window)
{
    SharedX11Display shared;
    Display *dpy = shared.display();
    if (!dpy || !window) {
        return false;
    }
    if (window == DefaultRootWindow(dpy)) {
        return true;
    }
    X11ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, window, &attributes) || trap.failed()) {
        return false;
    }
    // IsUnviewable, a mapped window under an unmapped ancestor, is turned away here too.
    if (attributes.map_state != IsViewable) {
        return false;
    }
    const Atom hiddenAtom = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    // A window without this property gives no list and so counts as not hidden.
    const auto states = readX11Property32(dpy, window, "_NET_WM_STATE", XA_ATOM, 64);
    const bool hidden = states && !trap.failed() &&
                        std::find(states->begin(), states->end(), hiddenAtom) != states->end();
    return !hidden;
}
