/*
 * Deletes the _NET_WM_PID property of a window over a short-lived X connection, ignoring X errors
 * meanwhile so that an unknown window gives false instead of ending the program.
 */
#include "tests/support/otherprogramwindow.h"

#include <X11/Xlib.h>

namespace
{
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}
} // namespace

bool passForAnotherProgram(unsigned long windowId)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    // A window that is no X window (Qt's offscreen platform) is no error.
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(display, Window(windowId), &attributes) != 0;
    if (exists) {
        XDeleteProperty(display, Window(windowId), XInternAtom(display, "_NET_WM_PID", False));
    }
    // Brings in any error of the deletion while the ignoring handler is still set.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return exists;
}
