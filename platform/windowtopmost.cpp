#include "platform/windowtopmost.h"

#include "platform/windowfront.h"

int setWindowTopmost(HWND window)
{
    // The non-activating setter: a window manager keeps the window where it
    // is and leaves the focus alone. Its result is not passed on.
    setWindowAbove(window, true);
    return 0;
}
