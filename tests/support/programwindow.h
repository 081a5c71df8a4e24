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

// The shown window named `name` below `parent` whose size `accepts` takes,
// or 0: the program's other windows (its dialogs, hidden ones too) carry its
// name as well.
inline Window findShownWindow(Display *display, Window parent, const char *name,
                              const std::function<bool(int width, int height)> &accepts)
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
                attributes.map_state == IsViewable &&
                accepts(attributes.width, attributes.height)) {
                found = children[i];
            }
            XFree(title);
        }
        if (found == 0) {
            found = findShownWindow(display, children[i], name, accepts);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// The shown 960 x 600 window named `name` below `parent`, or 0.
inline Window findWindowNamed(Display *display, Window parent, const char *name)
{
    return findShownWindow(display, parent, name,
                           [](int width, int height) { return width == 960 && height == 600; });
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
