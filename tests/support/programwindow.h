#pragma once

// The real program's main window as another client of the X server sees it,
// for the tests that start the program itself on their private X server.
// Tests that include this link X11::X11 and include it after Qt's headers
// (Xlib's macros clash with names there).

#include <QRect>
#include <QtGlobal>

#include <functional>

#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// The window named `name` below `parent` whose size `accepts` takes, or 0:
// the program's other windows (its dialogs, hidden ones too) carry its name
// as well. With `shownOnly` false, also the window while it is minimised.
inline Window findShownWindow(Display *display, Window parent, const char *name,
                              const std::function<bool(int width, int height)> &accepts,
                              bool shownOnly = true)
{
    Window root = 0;
    Window parentOut = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char *title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            XWindowAttributes attributes;
            if (qstrcmp(title, name) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                (attributes.map_state == IsViewable || !shownOnly) &&
                accepts(attributes.width, attributes.height)) {
                found = children[i];
            }
            XFree(title);
        }
        if (found == 0) {
            found = findShownWindow(display, children[i], name, accepts, shownOnly);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// The shown 960 x 600 window named `name` below `parent`, or 0 (with
// `shownOnly` false, also while it is minimised).
inline Window findWindowNamed(Display *display, Window parent, const char *name,
                              bool shownOnly = true)
{
    return findShownWindow(
        display, parent, name, [](int width, int height) { return width == 960 && height == 600; },
        shownOnly);
}

// Where the window lies, in the root window's coordinates; empty if the
// server does not know it.
inline QRect windowOnRoot(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return QRect();
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

// The child of the root that holds `window`: the window manager's frame, or
// the window itself where it has none; 0 if the server does not know it.
inline Window topLevelOf(Display *display, Window window)
{
    Window current = window;
    for (int depth = 0; depth < 32; ++depth) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) {
            return 0;
        }
        if (children) {
            XFree(children);
        }
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
    return 0;
}

// The shown window titled `title` at most a few levels below `parent` (a
// frame's client), or 0.
inline Window findShownTitled(Display *display, Window parent, const char *title, int depth = 0)
{
    Window root = 0;
    Window parentOut = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (depth > 3 || !XQueryTree(display, parent, &root, &parentOut, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
            if (qstrcmp(name, title) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) {
            found = findShownTitled(display, children[i], title, depth + 1);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// Mapped and drawn on the screen: the window and every parent up to the root.
inline bool isViewable(Display *display, unsigned long window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// What the manager's WM_STATE says of the window: 0 withdrawn (or none),
// 1 normal, 3 iconic.
inline long wmStateOf(Display *display, unsigned long window)
{
    const Atom state = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    long value = 0;
    if (XGetWindowProperty(display, window, state, 0, 2, False, state, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count >= 1) {
        value = reinterpret_cast<const long *>(data)[0];
    }
    if (data) {
        XFree(data);
    }
    return value;
}

// Where the frame lies among the root's children, bottom to top; -1 if not.
inline int stackIndex(Display *display, unsigned long window)
{
    const unsigned long frame = topLevelOf(display, window);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    int index = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            index = children[i] == frame ? int(i) : index;
        }
        XFree(children);
    }
    return index;
}

// Whether the keyboard's focus lies in the window or one of its children.
inline bool hasKeyboard(Display *display, unsigned long window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (int depth = 0; depth < 32 && focus > 1; ++depth) {
        if (focus == window) {
            return true;
        }
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) {
            return false;
        }
        if (children) {
            XFree(children);
        }
        focus = parent;
    }
    return false;
}

// A request to the manager about a client window, as a pager or taskbar
// sends it (source indication 2).
inline void askManager(Display *display, unsigned long window, const char *message, long first,
                       long second = 0, long third = 0)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = 2;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}
