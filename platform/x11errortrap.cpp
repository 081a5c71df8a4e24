#include "platform/x11errortrap.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace
{
std::recursive_mutex s_trapMutex;
thread_local int s_lastError = 0;

int recordError(Display *, XErrorEvent *event)
{
    s_lastError = event->error_code;
    return 0;
}
} // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay *display, Span span)
    : m_display(display), m_syncs(span == Span::Requests)
{
    s_trapMutex.lock();
    sync();
    m_savedCode = s_lastError;
    s_lastError = 0;
    m_previous = reinterpret_cast<void *>(XSetErrorHandler(recordError));
}

X11ErrorTrap::~X11ErrorTrap()
{
    sync();
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
    s_lastError = m_savedCode;
    s_trapMutex.unlock();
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
