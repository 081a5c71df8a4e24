#pragma once

#include "platform/windowhandle.h"

#include <QRect>

// Where windows are. Each call opens its answer from the server afresh; a
// window that vanished gives an empty rectangle, never an X error exit.
namespace WindowGeometry
{
// The X root window: the desktop window of the casting code.
HWND desktopWindow();
// The window's rectangle in root coordinates, border included (the whole
// window); empty when the window does not exist.
QRect windowRect(HWND window);
// True when the window is on screen: it exists, is viewable (a window manager
// unmaps a minimised window) and is not marked _NET_WM_STATE_HIDDEN. The root
// window is always shown.
bool isWindowShown(HWND window);
} // namespace WindowGeometry
