/*
 * Changes or reads the stacking, state, focus and input hints of X11 windows, given their ids, on
 * Qt's own X connection. Each public function hands a lambda to withExistingWindow, which looks
 * the window up, traps X errors and flushes, so the lambdas send their requests without checking
 * each one. State changes of mapped windows and activation go as messages to the root window, for
 * a window manager to act on. A result of 1 from a changing function therefore means that the
 * requests went out without a trapped error, not that a manager complied.
 */
#include "platform/windowfront.h"

#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QGuiApplication>
#include <QX11Info>

// Xlib last: its macros clash with Qt names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{

// The event mask is what brings the message to the window manager, which selects these events on
// the root. data.l[2] stays 0 from the zeroed event, which means that no second state is named.
void sendStateMessage(Display *display, Window root, Window window, long action, Atom state)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action; // 0 remove, 1 add
    event.xclient.data.l[1] = long(state);
    event.xclient.data.l[3] = 1; // source: a normal application
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Runs `request` on the application's X connection for a window that exists,
// under an error trap: 0 when there is no X display or no such window, or
// when a request failed; otherwise what `request` returns.
template <typename Request> int withExistingWindow(quintptr windowId, Request request)
{
    if (windowId == 0 || !QX11Info::isPlatformX11()) {
        return 0;
    }
    Display *display = QX11Info::display();
    if (!display) {
        return 0;
    }
    X11ErrorTrap trap(display);
    const Window window = Window(windowId);
    XWindowAttributes attributes;
    // This call waits for the server's answer, so a window that is already gone is found out
    // before `request` runs.
    if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) {
        return 0;
    }
    const int result = request(display, window, attributes);
    // Xlib buffers requests; the flush sends them now rather than with some later call.
    XFlush(display);
    return trap.failed() ? 0 : result;
}

} // namespace

int bringWindowToFront(quintptr windowId, bool keepTopmost)
{
    return withExistingWindow(windowId, [keepTopmost](Display *display, Window window,
                                                      const XWindowAttributes &) {
        const Window root = DefaultRootWindow(display);
        XMapRaised(display, window);
        const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        // The order matters: adding the state asks for the layer over ordinary windows, and
        // removing it afterwards lets the window fall back to the normal layer. Without
        // keepTopmost, a window that was above before the call loses that state as well.
        sendStateMessage(display, root, window, 1, above);
        if (!keepTopmost) {
            sendStateMessage(display, root, window, 0, above);
        }

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // source: a normal application
        // No input event's time is known here. A manager may hold back such a request from a
        // normal application; activateWindow asks as a pager instead.
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return 1;
    });
}

int setWindowAbove(quintptr windowId, bool above)
{
    return withExistingWindow(windowId, [above](Display *display, Window window,
                                                const XWindowAttributes &attributes) {
        const Atom aboveAtom = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        if (attributes.map_state == IsUnmapped) {
            // A window manager reads the state property when the window maps.
            const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
            if (above) {
                // Appending keeps the states already listed. Calling this twice before the window
                // maps lists the atom twice, which the removal below copes with by dropping every
                // match. Format 32 means an array of C longs to Xlib, 64-bit ones included, and
                // Atom has that size.
                XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeAppend,
                                reinterpret_cast<const unsigned char *>(&aboveAtom), 1);
            } else {
                // With no list to read there is nothing to take out: the property stays as it is
                // and the result is still 1.
                if (const auto atoms =
                        readX11Property32(display, window, "_NET_WM_STATE", XA_ATOM, 64)) {
                    std::vector<Atom> kept;
                    for (const Atom atom : *atoms) {
                        if (atom != aboveAtom) {
                            kept.push_back(atom);
                        }
                    }
                    XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char *>(kept.data()),
                                    int(kept.size()));
                }
            }
        } else {
            // Once the window is mapped, the manager keeps the state property, so the change is
            // asked for by message.
            sendStateMessage(display, DefaultRootWindow(display), window, above ? 1 : 0, aboveAtom);
        }
        return 1;
    });
}

// False also when the window does not exist or an X error was trapped. A window maximised in one
// direction only does not count.
bool isWindowMaximized(quintptr windowId)
{
    return withExistingWindow(windowId, [](Display *display, Window window,
                                           const XWindowAttributes &) {
               const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
               const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
               const auto atoms = readX11Property32(display, window, "_NET_WM_STATE", XA_ATOM, 64);
               if (!atoms) {
                   return 0;
               }
               const bool hasVertical =
                   std::find(atoms->begin(), atoms->end(), vertical) != atoms->end();
               const bool hasHorizontal =
                   std::find(atoms->begin(), atoms->end(), horizontal) != atoms->end();
               return hasVertical && hasHorizontal ? 1 : 0;
           }) != 0;
}

int restoreWindow(quintptr windowId)
{
    return withExistingWindow(windowId, [](Display *display, Window window,
                                           const XWindowAttributes &) {
        const Window root = DefaultRootWindow(display);
        // Mapping is how an iconified window asks to return to its normal state.
        XMapWindow(display, window);
        sendStateMessage(display, root, window, 0,
                         XInternAtom(display, "_NET_WM_STATE_HIDDEN", False));
        // sendStateMessage names a single state, so this message, which names two, is filled in
        // here.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0; // remove both maximised states in one request
        event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        event.xclient.data.l[2] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        event.xclient.data.l[3] = 1;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return 1;
    });
}

// Only the stacking is touched: unlike bringWindowToFront, this neither maps a hidden window nor
// asks for activation.
int raiseWindow(quintptr windowId)
{
    return withExistingWindow(windowId,
                              [](Display *display, Window window, const XWindowAttributes &) {
                                  XRaiseWindow(display, window);
                                  return 1;
                              });
}

int activateWindow(quintptr windowId)
{
    return withExistingWindow(
        windowId, [](Display *display, Window window, const XWindowAttributes &) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            // A pager's request: the person asked for it, so no manager's
            // focus-stealing rule holds it back.
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
            return 1;
        });
}

int giveWindowKeyboard(quintptr windowId)
{
    return withExistingWindow(
        windowId, [](Display *display, Window window, const XWindowAttributes &attributes) {
            if (attributes.map_state != IsViewable) {
                return 0; // the server refuses the focus to a window not shown
            }
            // Sets the focus at the server without asking a window manager. If the window is
            // hidden after the check above, the server answers with an error that the trap takes.
            // RevertToParent hands the focus to the nearest visible ancestor once this window can
            // no longer hold it.
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            return 1;
        });
}

int useNoInputModel(quintptr windowId)
{
    return withExistingWindow(
        windowId, [](Display *display, Window window, const XWindowAttributes &) {
            // Null when the window has no hints yet; the zeroed set then stands in. Existing hints
            // are changed in place because XSetWMHints writes the whole set, and a fresh one would
            // lose the icon or urgency hints.
            XWMHints *hints = XGetWMHints(display, window);
            XWMHints none{};
            XWMHints *written = hints ? hints : &none;
            // Without this flag a manager ignores the value of `input`.
            written->flags |= InputHint;
            written->input = False;
            XSetWMHints(display, window, written);
            if (hints) {
                XFree(hints);
            }
            // Clearing the input hint is only half of it: a window that still lists WM_TAKE_FOCUS
            // is "globally active", and a manager goes on offering it the focus by message.
            const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
            Atom *protocols = nullptr;
            int count = 0;
            if (XGetWMProtocols(display, window, &protocols, &count) && protocols) {
                std::vector<Atom> kept;
                std::copy_if(protocols, protocols + count, std::back_inserter(kept),
                             [takeFocus](Atom protocol) { return protocol != takeFocus; });
                // Written only when something was dropped. From WM_DELETE_WINDOW and WM_TAKE_FOCUS
                // one of two is left, so the list is replaced; a second call finds one of one and
                // leaves it alone.
                if (int(kept.size()) != count) {
                    XSetWMProtocols(display, window, kept.data(), int(kept.size()));
                }
                XFree(protocols);
            }
            return 1;
        });
}
