/*
 * Watches the root window over an X connection of its own, apart from Qt's, and reads window state
 * and focus through it. The constructor subscribes to the root's substructure events, which is how
 * the _NET_WM_STATE requests that clients send to the root reach waitForStateMessage(). The
 * methods need the connection to have opened.
 */
#include "tests/support/rootobserver.h"

#include <QElapsedTimer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

void RootObserver::Closer::operator()(_XDisplay *display) const
{
    XCloseDisplay(display);
}

RootObserver::RootObserver() : m_display(XOpenDisplay(nullptr))
{
    if (m_display) {
        XSelectInput(m_display.get(), DefaultRootWindow(m_display.get()), SubstructureNotifyMask);
        // Makes sure the server has the subscription before the constructor returns, so that no
        // request sent afterwards is missed.
        XSync(m_display.get(), False);
    }
}

RootObserver::~RootObserver() = default;

unsigned long RootObserver::atom(const char *name)
{
    return XInternAtom(m_display.get(), name, False);
}

long RootObserver::waitForStateMessage(unsigned long window, int timeoutMs, const char *state)
{
    Display *display = m_display.get();
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom wanted = XInternAtom(display, state, False);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Takes events off the queue for good: a request that does not match is gone for later
        // calls.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Only the first of the two states a request can carry is compared; l[0] is its
            // action: 0 remove, 1 add, 2 toggle.
            if (event.type == ClientMessage && event.xclient.window == window &&
                event.xclient.message_type == property && Atom(event.xclient.data.l[1]) == wanted) {
                return event.xclient.data.l[0];
            }
        }
        // Keeps Qt's events running, so that this process's own windows can send the request.
        QTest::qWait(10);
    }
    return -1;
}

std::vector<unsigned long> RootObserver::stateProperty(unsigned long window)
{
    Display *display = m_display.get();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> atoms;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        // Xlib hands 32-bit items over as longs, so they are read as Atom. Without the property
        // the list stays empty.
        const Atom *values = reinterpret_cast<const Atom *>(data);
        atoms.assign(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return atoms;
}

// May also be 0 (no focus) or 1 (the focus follows the pointer), which are not windows.
unsigned long RootObserver::focus()
{
    Window window = 0;
    int revert = 0;
    XGetInputFocus(m_display.get(), &window, &revert);
    return window;
}
