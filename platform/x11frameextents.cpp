#include "platform/x11frameextents.h"

#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

QMargins X11FrameExtents::invisibleMargins(Display *display, unsigned long window,
                                           const QSize &outerSize)
{
    if (!display || !window) {
        return QMargins();
    }
    X11ErrorTrap trap(display);
    const Atom extentsAtom = XInternAtom(display, "_GTK_FRAME_EXTENTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, window, extentsAtom, 0, 4, False, XA_CARDINAL,
                                          &type, &format, &count, &after, &data);
    const X11FreePtr<unsigned char> owner(data);
    if (status != Success || trap.failed() || !data || format != 32 || count != 4) {
        return QMargins();
    }
    // Format 32 comes as longs whatever their width on this machine; a
    // CARDINAL read as signed shows a value past 2^31 as negative.
    const auto *values = reinterpret_cast<const long *>(data);
    const long left = values[0];
    const long right = values[1];
    const long top = values[2];
    const long bottom = values[3];
    if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= outerSize.width() ||
        top + bottom >= outerSize.height()) {
        return QMargins();
    }
    return QMargins(int(left), int(top), int(right), int(bottom));
}
