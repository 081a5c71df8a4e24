#include "platform/hiddenwindowguard.h"

#include "core/loghub.h"
#include "platform/x11errortrap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

// The top-level window of ours that the server knows as `id`, if any.
QWindow *topLevelWithId(xcb_window_t id)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && window->winId() == id) {
            return window;
        }
    }
    return nullptr;
}

// Menus, tips and windows that bypass the manager are mapped by Qt alone,
// which never maps one it holds hidden.
bool managerMaps(const QWindow &window)
{
    const Qt::WindowType type = window.type();
    return !(window.flags() & Qt::BypassWindowManagerHint) && type != Qt::Popup &&
           type != Qt::ToolTip;
}

// ICCCM's withdrawal: the window unmapped, and a synthetic UnmapNotify to
// the root, which tells the manager also of a window it has not seen mapped.
void withdraw(unsigned long id)
{
    Display *display = QX11Info::display();
    if (!display) {
        return;
    }
    // The window may be gone meanwhile.
    X11ErrorTrap trap(display);
    XWithdrawWindow(display, Window(id), DefaultScreen(display));
    XFlush(display);
}

} // namespace

HiddenWindowGuard::HiddenWindowGuard(QObject *parent) : QObject(parent)
{
    if (QX11Info::isPlatformX11()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

HiddenWindowGuard::~HiddenWindowGuard()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool HiddenWindowGuard::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_MAP_NOTIFY) {
        return false;
    }
    const auto *mapped = static_cast<const xcb_map_notify_event_t *>(message);
    // Told on the window itself (its structure events), not through a parent.
    if (mapped->event != mapped->window) {
        return false;
    }
    QWindow *window = topLevelWithId(mapped->window);
    if (!window || window->isVisible() || !managerMaps(*window)) {
        return false;
    }
    withdraw(mapped->window);
    ++m_withdrawals;
    LOG_INFO() << "HiddenWindowGuard: the window manager mapped a hidden window"
               << window->objectName() << "; withdrawn again";
    // Qt hears nothing of a map that is taken back: no exposure, no focus.
    return true;
}
