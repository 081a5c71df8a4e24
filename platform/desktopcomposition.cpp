#include "platform/desktopcomposition.h"

#include <QByteArray>
#include <QX11Info>

// Xlib last: its macros clash with Qt names.

#include <X11/Xlib.h>

namespace DesktopComposition
{

bool hasCompositingManager(Display *display, int screen)
{
    if (!display) {
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != 0;
}

bool hasCompositingManager()
{
    if (!QX11Info::isPlatformX11()) {
        return false;
    }
    return hasCompositingManager(QX11Info::display(), QX11Info::appScreen());
}

void syncWindowRequests()
{
    if (!QX11Info::isPlatformX11() || !QX11Info::display()) {
        return;
    }
    // Xlib and Qt's xcb share one connection: the round trip also flushes
    // and waits for what Qt queued there.
    XSync(QX11Info::display(), False);
}

void setUnpaintedColour(unsigned long window, unsigned int rgb)
{
    Display *display = QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
    if (!display || !window) {
        return;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return;
    }
    // A 32-bit (ARGB) visual keeps alpha in the top byte: opaque.
    const unsigned long pixel =
        attributes.depth == 32 ? (0xff000000ul | (rgb & 0xfffffful)) : (rgb & 0xfffffful);
    XSetWindowBackground(display, window, pixel);
}

} // namespace DesktopComposition
