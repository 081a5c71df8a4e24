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

} // namespace DesktopComposition
