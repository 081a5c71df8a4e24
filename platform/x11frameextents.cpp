#include "platform/x11frameextents.h"

#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

QMargins X11FrameExtents::invisibleMargins(Display *display, unsigned long window,
                                           const QSize &size)
{
    if (!display || !window) {
        return QMargins();
    }
    X11ErrorTrap trap(display);
    const auto values = readX11Property32(display, window, "_GTK_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (!values || trap.failed() || values->size() != 4) {
        return QMargins();
    }
    // Format 32 comes as longs whatever their width on this machine; a
    // CARDINAL read as signed shows a value past 2^31 as negative.
    const long left = long(values->at(0));
    const long right = long(values->at(1));
    const long top = long(values->at(2));
    const long bottom = long(values->at(3));
    if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= size.width() ||
        top + bottom >= size.height()) {
        return QMargins();
    }
    return QMargins(int(left), int(top), int(right), int(bottom));
}
