#include "platform/x11errortrap.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
// Every thread owns the connections it uses (the shared one under its
// guard), and Xlib hands an error to the thread that reads it from its
// connection: that thread's trap records it. No lock is held over a span,
// so one thread's slow request never holds up another thread's trap (the
// window's thread checks windows while workers picture them).
thread_local int s_depth = 0;
thread_local int s_lastError = 0;
// What was in place before our handler: errors outside any trap go there.
std::atomic<XErrorHandler> s_outer{nullptr};

int recordError(Display *display, XErrorEvent *event)
{
    if (s_depth > 0) {
        s_lastError = event->error_code;
        return 0;
    }
    const XErrorHandler outer = s_outer.load();
    return outer ? outer(display, event) : 0;
}

// Puts our handler in place, once, and again should anyone have replaced it;
// it stays, since it hands on what no trap is waiting for.
void installHandler()
{
    const XErrorHandler previous = XSetErrorHandler(recordError);
    if (previous != recordError) {
        s_outer.store(previous);
    }
}
} // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay *display, Span span)
    : m_display(display), m_syncs(span == Span::Requests)
{
    // Errors of requests made before the trap are not its own.
    sync();
    installHandler();
    ++s_depth;
    m_savedCode = s_lastError;
    s_lastError = 0;
}

X11ErrorTrap::~X11ErrorTrap()
{
    sync();
    --s_depth;
    s_lastError = m_savedCode;
}

bool X11ErrorTrap::failed()
{
    sync();
    return s_lastError != 0;
}

int X11ErrorTrap::errorCode() const
{
    return s_lastError;
}

void X11ErrorTrap::reset()
{
    sync();
    s_lastError = 0;
}

void X11ErrorTrap::sync()
{
    if (m_syncs) {
        XSync(m_display, False);
    }
}
