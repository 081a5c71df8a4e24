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

X11DisplayPtr openX11Display(const char *who)
{
    X11DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        const char *name = std::getenv("DISPLAY");
        LOG_ERROR() << who << ": XOpenDisplay failed for" << (name ? name : "(DISPLAY unset)");
    }
    return display;
}
