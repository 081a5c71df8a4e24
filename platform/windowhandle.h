#pragma once

// The window handle type of the capture and window-list code: an X11 window
// id (XID). Kept as its own name so that window-handle signatures stay recognisable.
using HWND = unsigned long;
