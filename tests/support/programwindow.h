#pragma once

// The real program's main window as another client of the X server sees it,
// for the tests that start the program itself on their private X server.
// Tests that include this link X11::X11 and include it after Qt's headers
// (Xlib's macros clash with names there).

#include <QtGlobal>

#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// The shown 960 x 600 window named `name` below `parent`, or 0: the
// program's other windows (its dialogs, hidden ones too) carry its name as
// well.
inline Window findWindowNamed(Display *display, Window parent, const char *name)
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
                attributes.map_state == IsViewable && attributes.width == 960 &&
                attributes.height == 600) {
                found = children[i];
            }
            XFree(title);
        }
        if (found == 0) {
            found = findWindowNamed(display, children[i], name);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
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
