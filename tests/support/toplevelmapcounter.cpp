/*
 * Listens on a connection of its own for windows mapped on the root window and keeps a count and
 * their titles. Events wait in the connection until poll() reads them, so maps() and titles() are
 * only as recent as the last poll.
 */
#include "tests/support/toplevelmapcounter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// A window may be gone before its title is read: that error is expected.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}
} // namespace

void TopLevelMapCounter::Closer::operator()(_XDisplay *display) const
{
    XCloseDisplay(display);
}

TopLevelMapCounter::TopLevelMapCounter() : m_display(XOpenDisplay(nullptr))
{
    if (m_display) {
        XSelectInput(m_display.get(), DefaultRootWindow(m_display.get()), SubstructureNotifyMask);
        // The server has the event selection once this returns, so a window mapped afterwards is
        // not missed.
        XSync(m_display.get(), False);
    }
}

TopLevelMapCounter::~TopLevelMapCounter() = default;

void TopLevelMapCounter::poll()
{
    Display *display = m_display.get();
    if (!display) {
        return;
    }
    XSync(display, False);
    const Window root = DefaultRootWindow(display);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect) {
            continue;
        }
        ++m_maps;
        const auto previous = XSetErrorHandler(ignoreErrors);
        char *name = nullptr;
        QString title;
        if (XFetchName(display, event.xmap.window, &name) != 0 && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
        // An error for a vanished window must arrive while ignoreErrors is installed; Xlib's
        // default handler would end the program.
        XSync(display, False);
        XSetErrorHandler(previous);
        m_titles << title;
    }
}

void TopLevelMapCounter::clear()
{
    // Reads the waiting events first, or maps from before the clear would count after it.
    poll();
    m_maps = 0;
    m_titles.clear();
}
