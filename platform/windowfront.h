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
