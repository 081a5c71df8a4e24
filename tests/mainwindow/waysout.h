#pragma once

// The ways a window of the client leaves the screen, as a person or another
// program takes them, and what the X server shows afterwards. Include after
// the Qt headers and desktopwindowfixture.h (Xlib's macros).

#include "tests/support/waituntil.h"
#include "tests/support/xtestclient.h"

#include <QApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "tests/support/programwindow.h"

#include <gtest/gtest.h>

enum class WayOut { Escape, ManagerClose, AltF4, DestroyedOutside };

inline const char *nameOf(WayOut way)
{
    switch (way) {
    case WayOut::Escape:
        return "Escape";
    case WayOut::ManagerClose:
        return "the manager's close";
    case WayOut::AltF4:
        return "Alt+F4";
    case WayOut::DestroyedOutside:
        return "destroyed from outside";
    }
    return "?";
}

constexpr WayOut kEveryWayOut[] = {WayOut::Escape, WayOut::ManagerClose, WayOut::AltF4,
                                   WayOut::DestroyedOutside};

// Minimised by the manager: WM_STATE says Iconic.
inline bool isIconic(Display *display, unsigned long window)
{
    return wmStateOf(display, window) == 3; // IconicState
}

// What of the client a person can still reach on the X server: the top-level
// windows that are mapped, or minimised by the manager (its task list brings
// them back). Menus, tooltips and the tray icon do not count.
inline int reachableWindows(Display *display)
{
    int reachable = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (!top->testAttribute(Qt::WA_WState_Created) || type == Qt::Popup ||
            type == Qt::ToolTip || top->inherits("QSystemTrayIconSys")) {
            continue;
        }
        const unsigned long id = top->internalWinId();
        reachable += id && (isViewable(display, id) || isIconic(display, id)) ? 1 : 0;
    }
    return reachable;
}

// Leaves `shown` the way asked, as a person or another program does; the
// keys go to it once it has the keyboard.
inline void leaveWindow(Display *display, XTestClient &x, QWidget *shown, WayOut way)
{
    const Window id = shown->winId();
    if (way == WayOut::Escape || way == WayOut::AltF4) {
        ASSERT_TRUE(waitUntil(
            [&] {
                shown->activateWindow();
                return shown->isActiveWindow();
            },
            5000))
            << "the window never had the keyboard";
    }
    switch (way) {
    case WayOut::Escape:
        x.tap(XK_Escape);
        break;
    case WayOut::AltF4:
        // The manager's own key for closing the active window.
        x.chord({XK_Alt_L}, XK_F4);
        break;
    case WayOut::ManagerClose: {
        // What the manager sends when its close button is pressed.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, id, False, NoEventMask, &event);
        XSync(display, False);
        break;
    }
    case WayOut::DestroyedOutside:
        XDestroyWindow(display, id);
        XSync(display, False);
        break;
    }
}
