#pragma once

#include "platform/windowhandle.h"

#include <QRect>

// Where windows are. Each call opens its answer from the server afresh; a
// window that vanished gives an empty rectangle, never an X error exit.
namespace WindowGeometry
{
// The X root window: the design's desktop window.
HWND desktopWindow();
// The window's rectangle in root coordinates, border included (the whole
// window); empty when the window does not exist.
QRect windowRect(HWND window);
} // namespace WindowGeometry
