/*
 * Listens in the application's native event stream and turns the X server's destroy notices into
 * windowDestroyed signals. On X11 the application object must exist before the constructor runs,
 * while the destructor allows for it having gone first.
 */
#include "platform/windowdestroywatch.h"

#include <QCoreApplication>
#include <QX11Info>

#include <xcb/xcb.h>

WindowDestroyWatch::WindowDestroyWatch(QObject *parent) : QObject(parent)
{
    if (QX11Info::isPlatformX11()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

WindowDestroyWatch::~WindowDestroyWatch()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool WindowDestroyWatch::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event that a client sent with SendEvent; it is masked off so that the
    // type still matches.
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) {
        return false;
    }
    const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
    // Told once, on the window itself (its structure events), not again
    // through a parent's.
    if (destroyed->event == destroyed->window) {
        emit windowDestroyed(quintptr(destroyed->window));
    }
    return false; // Qt's own handling goes on
}
