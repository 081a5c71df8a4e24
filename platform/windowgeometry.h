#pragma once

#include "platform/windowhandle.h"

#include <QRect>

// Where windows are. Each call opens its answer from the server afresh; a
// window that vanished gives an empty rectangle, never an X error exit.
namespace WindowGeometry
{
// The X root window: the desktop window of the casting code.
HWND desktopWindow();
// The window's rectangle in root coordinates as a person sees it and as it
// is cast: its inside, without the X border (a tiling manager draws its
// border on the window itself) and without the invisible margin a
// client-side-decorated window announces (_GTK_FRAME_EXTENTS); empty when
// the window does not exist.
QRect windowRect(HWND window);
// True when the window is on screen: it exists, is viewable and is not marked
// _NET_WM_STATE_HIDDEN (most managers unmap a minimised window; some, mutter
// among them, keep it mapped and mark it hidden). The root
// window is always shown.
bool isWindowShown(HWND window);
} // namespace WindowGeometry
