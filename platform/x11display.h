#pragma once

#include <memory>

struct _XDisplay;

// An owned Xlib connection. Each capture back end opens its own, so that one
// thread uses one connection and Xlib needs no thread locks.
struct X11DisplayCloser {
    void operator()(_XDisplay *display) const;
};
using X11DisplayPtr = std::unique_ptr<_XDisplay, X11DisplayCloser>;

// Opens $DISPLAY; null (logged) when no server answers.
X11DisplayPtr openX11Display(const char *who);
