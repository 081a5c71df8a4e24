/*
 * Answers questions about X windows by reading properties and attributes over Qt's own Xlib
 * connection, and reports changes of the active window. The query functions share one shape: fetch
 * the display, give 0 or false without one, set an X11ErrorTrap, read, and consult the trap before
 * answering. ActiveWindowWatch waits for a property change on the root and then asks
 * activeWindow() for the value, so the signal and a direct query read the same source.
 */
#include "platform/keyboardholder.h"

#include "platform/windowownerproperty.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QCoreApplication>
#include <QX11Info>

#include <xcb/xcb.h>

// Xlib last: its macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace
{
// Bounds the climb in holder(), where each level costs round trips to the X server.
constexpr int kMaxDepth = 32;

// Null when Qt runs on another platform, such as Wayland, where there is no Xlib display to ask;
// the callers test for it before their first request.
Display *appDisplay()
{
    return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
}

// The manager's mark of a program's window.
bool hasWmState(Display *display, Window window)
{
    // The presence of a value is what counts. The state it holds is not looked at, so an iconified
    // window passes as well.
    return readX11Property32(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False),
                             1)
        .has_value();
}

// Gives 0 both when the query fails and when the window is the root, which has no parent.
Window parentOf(Display *display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return 0;
    }
    // XQueryTree allocates the child list although just the parent is wanted here, so the list has
    // to be freed.
    if (children) {
        XFree(children);
    }
    return parent;
}

// Callers hold an X11ErrorTrap, because asking about a check window that has gone raises an X
// error.
bool managerRunsOn(Display *display)
{
    const auto check = readX11Property32(display, DefaultRootWindow(display),
                                         "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (!check || check->empty() || check->front() == 0) {
        return false;
    }
    // A check window left behind by a manager that has gone names no one.
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, Window(check->front()), &attributes) != 0;
}
} // namespace

quintptr KeyboardHolder::holder()
{
    Display *display = appDisplay();
    if (!display) {
        return 0;
    }
    // The focus window or an ancestor can be destroyed between two requests, so the trap is set
    // before the first one.
    X11ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root) {
        return 0;
    }
    // A program's window is the one the manager marks with WM_STATE; the
    // focus may lie on one of its children.
    Window window = focus;
    // Say the focus is on C, a child of the marked window W, which sits in a frame F: C has no
    // mark, the climb moves to W, and W is returned before F is reached.
    for (int depth = 0; depth < kMaxDepth && window != 0; ++depth) {
        if (hasWmState(display, window)) {
            return trap.failed() ? 0 : window;
        }
        const Window parent = parentOf(display, window);
        // Stopping here leaves the window at the root's child, which the fallback below works on.
        if (parent == root || parent == 0) {
            break;
        }
        window = parent;
    }
    // A failed read looks just like a missing mark, so the fallback must not be reached after one.
    if (trap.failed()) {
        return 0;
    }
    // No manager marks anything: the root's child is the program's window.
    // Under a manager, a window it did not mark is its own, unless it is
    // one the manager leaves alone (override-redirect, as the casting bar).
    if (!managerRunsOn(display)) {
        return window;
    }
    XWindowAttributes attributes;
    // The attributes are filled in only when the call succeeds, so its result is tested before
    // override_redirect is read.
    const bool unmanaged = XGetWindowAttributes(display, window, &attributes) &&
                           attributes.override_redirect && !trap.failed();
    return unmanaged ? window : 0;
}

bool KeyboardHolder::managerRuns()
{
    Display *display = appDisplay();
    if (!display) {
        return false;
    }
    X11ErrorTrap trap(display);
    return managerRunsOn(display) && !trap.failed();
}

quintptr KeyboardHolder::activeWindow()
{
    Display *display = appDisplay();
    if (!display) {
        return 0;
    }
    X11ErrorTrap trap(display);
    const auto active =
        readX11Property32(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    if (trap.failed() || !active || active->empty()) {
        return 0;
    }
    return quintptr(active->front());
}

bool KeyboardHolder::isOwnWindow(quintptr windowId)
{
    Display *display = appDisplay();
    if (!display || windowId == 0) {
        return false;
    }
    X11ErrorTrap trap(display);
    const Window window = Window(windowId);
    const auto pid = readX11Property32(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    QString machine;
    XTextProperty text{};
    if (XGetWMClientMachine(display, window, &text) && text.value) {
        // Xlib allocated the text and this owner frees it at the end of the block. The raw view
        // below merely borrows it, so the machine name has to be worked out inside the block.
        const X11FreePtr<unsigned char> owner(text.value);
        WindowOwnerProperty::Raw raw;
        raw.type = text.encoding;
        raw.format = text.format;
        raw.count = text.nitems;
        raw.data = text.value;
        // The item count equals the byte count only for 8-bit text; other formats are passed on
        // with 0 bytes.
        raw.bytes = text.format == 8 ? size_t(text.nitems) : 0;
        machine = WindowOwnerProperty::clientMachine(raw, XA_STRING);
    }
    // The property is a 32-bit value held in an unsigned long, so the mask drops whatever the
    // upper half carries on 64-bit systems.
    return !trap.failed() && pid && !pid->empty() &&
           WindowOwnerProperty::namesThisProcess(qint64(pid->front() & 0xffffffffUL), machine);
}

bool KeyboardHolder::managerMinimises(quintptr windowId)
{
    Display *display = appDisplay();
    if (!display || windowId == 0) {
        return false;
    }
    X11ErrorTrap trap(display);
    const auto actions =
        readX11Property32(display, Window(windowId), "_NET_WM_ALLOWED_ACTIONS", XA_ATOM, 64);
    if (trap.failed() || !actions) {
        return false;
    }
    const Atom minimize = XInternAtom(display, "_NET_WM_ACTION_MINIMIZE", False);
    return std::find(actions->begin(), actions->end(), minimize) != actions->end();
}

bool KeyboardHolder::isViewable(quintptr windowId)
{
    Display *display = appDisplay();
    if (!display || windowId == 0) {
        return false;
    }
    X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    // A mapped window with an unmapped ancestor is IsUnviewable and gives false here.
    return XGetWindowAttributes(display, Window(windowId), &attributes) && !trap.failed() &&
           attributes.map_state == IsViewable;
}

ActiveWindowWatch::ActiveWindowWatch(QObject *parent) : QObject(parent)
{
    Display *display = appDisplay();
    if (!display) {
        return;
    }
    const Window root = DefaultRootWindow(display);
    // X ids fit in 32 bits; they are kept in that width to compare directly with the fields of the
    // xcb event.
    m_root = unsigned(root);
    m_atom = unsigned(XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
    // The root's property changes, added to what the application's
    // connection already asks of the root (Qt's own events there stay).
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) &&
        !(attributes.your_event_mask & PropertyChangeMask)) {
        // XSelectInput replaces this client's whole mask on the window, so the old mask has to be
        // passed along with the new bit.
        XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
        XFlush(display);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ActiveWindowWatch::~ActiveWindowWatch()
{
    // The application object may already be gone when the watch is destroyed at shutdown.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool ActiveWindowWatch::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (m_atom == 0 || eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client with SendEvent; without the mask such a
    // notice would not match.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto *changed = static_cast<const xcb_property_notify_event_t *>(message);
    if (changed->window == m_root && changed->atom == m_atom) {
        // The event names the property but carries no value, so it is read afresh. After two quick
        // changes both signals may carry the later window.
        emit activeWindowChanged(KeyboardHolder::activeWindow());
    }
    return false; // Qt's own handling goes on
}
