#pragma once

#include "platform/windowhandle.h"

// Places a top-level window above every window that is not kept on top (the
// window manager's "above" layer), without moving, resizing or activating it.
// Always 0: a failure of the platform call is not reported. GUI thread (Qt's
// X connection).
int setWindowTopmost(HWND window);
