/*
 * Reports where the pointer is when a mouse button goes down anywhere on the X display. open()
 * connects, selects raw presses on the root window and hands the connection to the watch, which
 * closes it at the end. The caller waits on fileDescriptor() and then drains the events with
 * takePresses().
 */
#include "platform/rawbuttonwatch.h"

#include "platform/x11display.h"
#include "platform/x11rawevents.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

std::unique_ptr<RawButtonWatch> RawButtonWatch::open(const QString &displayName, QString *why)
{
    const QByteArray name = displayName.toLocal8Bit();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    endOnServerLoss(display);
    if (!display) {
        if (why) {
            *why = QStringLiteral("no X display");
        }
        return nullptr;
    }
    const int opcode = selectRootRawEvent(display, XI_RawButtonPress);
    if (opcode < 0) {
        XCloseDisplay(display);
        if (why) {
            *why = QStringLiteral("no XInput 2.2");
        }
        return nullptr;
    }
    // Waits until the server has processed the selection, so presses count from the moment open()
    // returns; False keeps events already queued.
    XSync(display, False);
    return std::unique_ptr<RawButtonWatch>(new RawButtonWatch(display, opcode));
}

RawButtonWatch::RawButtonWatch(Display *display, int opcode) : m_display(display), m_opcode(opcode)
{
}

RawButtonWatch::~RawButtonWatch()
{
    XCloseDisplay(m_display);
}

int RawButtonWatch::fileDescriptor() const
{
    // The descriptor still belongs to the connection: wait on it, but do not read or close it.
    return ConnectionNumber(m_display);
}

std::vector<QPoint> RawButtonWatch::takePresses(int button)
{
    std::vector<QPoint> presses;
    // XPending reads what the socket holds; the pointer query below may queue
    // more, which the loop then takes too, so nothing waits behind a quiet fd.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        // XGetEventData() stands last, so that a skipped event holds no data to free.
        if (cookie->type != GenericEvent || cookie->extension != m_opcode ||
            !XGetEventData(m_display, cookie)) {
            continue;
        }
        // Worked out before XFreeEventData(), which frees the memory that detail lies in.
        const bool press = cookie->evtype == XI_RawButtonPress &&
                           static_cast<XIRawEvent *>(cookie->data)->detail == button;
        XFreeEventData(m_display, cookie);
        if (!press) {
            continue;
        }
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        // False means the pointer is on another screen than this root; such a press gives no
        // point.
        if (XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY,
                          &x, &y, &mask)) {
            presses.emplace_back(rootX, rootY);
        }
    }
    return presses;
}
