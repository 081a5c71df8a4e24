/*
 * Sends fake keys, buttons and motion to an X server over one Xlib connection that lives as long
 * as the object. Xlib only queues the XTest requests, so the input methods end in XSync, which
 * flushes them and waits until the server has processed them. The connection is null when the
 * display cannot be opened, so a caller checks isOpen() before it uses any other method.
 */
#include "tests/support/xtestclient.h"

#include <iterator>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestClient::XTestClient() : m_display(XOpenDisplay(nullptr)) {}

XTestClient::~XTestClient()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

unsigned char XTestClient::code(unsigned long keysym) const
{
    // Gives 0 when no key carries the keysym. Shift is not part of the answer: XK_A and XK_a give
    // the same key code, so a capital needs Shift among chord()'s modifiers.
    return XKeysymToKeycode(m_display, keysym);
}

void XTestClient::key(unsigned long keysym, bool down)
{
    XTestFakeKeyEvent(m_display, code(keysym), down ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::chord(std::initializer_list<unsigned long> modifiers, unsigned long keysym)
{
    for (unsigned long modifier : modifiers) {
        XTestFakeKeyEvent(m_display, code(modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(m_display, code(keysym), True, CurrentTime);
    XTestFakeKeyEvent(m_display, code(keysym), False, CurrentTime);
    // Modifiers Control, Shift with key T end as T up, Shift up, Control up; one XSync afterwards
    // is enough because the server handles a connection's requests in order.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        XTestFakeKeyEvent(m_display, code(*it), False, CurrentTime);
    }
    XSync(m_display, False);
}

void XTestClient::moveTo(int x, int y)
{
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::button(int button, bool down)
{
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), down ? True : False,
                         CurrentTime);
    XSync(m_display, False);
}

void XTestClient::click(int number)
{
    button(number, true);
    button(number, false);
}

bool XTestClient::grabPointer()
{
    const int result = XGrabPointer(m_display, DefaultRootWindow(m_display), False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    XSync(m_display, False);
    return result == GrabSuccess;
}

void XTestClient::ungrabPointer()
{
    XUngrabPointer(m_display, CurrentTime);
    XSync(m_display, False);
}

void XTestClient::sync()
{
    XSync(m_display, False);
}
