#pragma once

#include <QtGlobal>

// Brings a top-level window to the front through the window manager
// (_NET_ACTIVE_WINDOW), raising it above others (_NET_WM_STATE_ABOVE) and,
// unless keepTopmost, dropping the above state again at once.
// Returns 0 when there is no such window or no X display, non-zero otherwise.
int bringWindowToFront(quintptr windowId, bool keepTopmost);

// Puts a top-level window in (or out of) the window manager's "above" layer
// without activating, moving or resizing it (_NET_WM_STATE_ABOVE: a client
// message for a mapped window, the property itself for one not yet mapped).
// Returns 0 when there is no such window or no X display, non-zero otherwise.
int setWindowAbove(quintptr windowId, bool above);

// True when the window manager shows the window maximised: its
// _NET_WM_STATE holds both _NET_WM_STATE_MAXIMIZED_VERT and _HORZ. False for
// a window that does not exist. (Existence and minimised: WindowGeometry.)
bool isWindowMaximized(quintptr windowId);

// Brings a minimised or maximised window back to its normal state: maps it
// again and asks the window manager to drop the hidden and maximised states.
// Returns 0 when there is no such window or no X display, non-zero otherwise.
int restoreWindow(quintptr windowId);

// Puts the window on top of its siblings without activating it.
// Returns 0 when there is no such window or no X display, non-zero otherwise.
int raiseWindow(quintptr windowId);

// Asks the window manager to give the keyboard to a window (another
// program's included) as a person's pick would, without changing its layer
// (_NET_ACTIVE_WINDOW from a pager), and raises it among its layer.
// Returns 0 when there is no such window or no X display, non-zero otherwise.
int activateWindow(quintptr windowId);

// Gives the keyboard to one of our own mapped windows directly, also to one
// that tells the window manager never to hand it the keyboard.
// Returns 0 when there is no such window, it is not mapped, or no X display.
int giveWindowKeyboard(quintptr windowId);

// Puts one of our own windows in ICCCM's "no input" model: its WM_HINTS say
// it takes no input, and its WM_PROTOCOLS no longer offer WM_TAKE_FOCUS.
// A window that refuses the keyboard but offers to take it (ICCCM's
// "globally active" model) is handed the focus by a manager that follows
// that model, and the keyboard then goes nowhere. The client may still give
// the window the keyboard itself (giveWindowKeyboard). Called before the
// window maps, since a manager reads both as it maps a window.
// Returns 0 when there is no such window or no X display, non-zero otherwise.
int useNoInputModel(quintptr windowId);
