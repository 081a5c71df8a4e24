#include "platform/stacktopkeeper.h"

#include "core/loghub.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QX11Info>

// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>

namespace
{
// The shortest time between two restacks: a window put back on top within
// a frame or two is not seen to go, and a fight with a program that keeps
// raising itself stays cheap.
constexpr int kMinGapMs = 40;

// The highest of the root's children above `window` that a manager shows:
// mapped, drawn (not input-only) and not override-redirect; 0 when none.
Window highestManagedAbove(Display *display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    const X11FreePtr<Window> owner(children);
    unsigned int at = count;
    for (unsigned int i = 0; i < count; ++i) {
        at = children[i] == window ? i : at;
    }
    if (at == count) {
        return 0; // not (or no longer) a child of the root
    }
    for (unsigned int i = count - 1; i > at; --i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
            !attributes.override_redirect) {
            return children[i];
        }
    }
    return 0;
}
} // namespace

struct StackTopKeeper::Watch {
    X11DisplayPtr display;
    std::unique_ptr<QSocketNotifier> readable;
};

StackTopKeeper::StackTopKeeper(QObject *parent) : QObject(parent), m_check(new QTimer(this))
{
    m_check->setSingleShot(true);
    connect(m_check, &QTimer::timeout, this, &StackTopKeeper::check);
}

StackTopKeeper::~StackTopKeeper() = default;

void StackTopKeeper::keep(quintptr windowId)
{
    release();
    if (windowId == 0 || !QX11Info::isPlatformX11() || !QX11Info::display()) {
        return;
    }
    auto watch = std::make_unique<Watch>();
    // A connection of our own: the root's structure events stay off Qt's.
    watch->display.reset(XOpenDisplay(DisplayString(QX11Info::display())));
    // Its end with the server is the program's, as for every other connection:
    // Xlib's own would exit() under the threads still at work.
    endOnServerLoss(watch->display.get());
    if (!watch->display) {
        LOG_ERROR() << "StackTopKeeper: no X connection of its own";
        return;
    }
    Display *display = watch->display.get();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    watch->readable =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(watch->readable.get(), &QSocketNotifier::activated, this, &StackTopKeeper::readEvents);
    m_watch = std::move(watch);
    m_window = windowId;
    m_restacks = 0;
    m_lastRestack.invalidate();
    scheduleCheck();
}

void StackTopKeeper::release()
{
    m_check->stop();
    m_watch.reset();
    m_window = 0;
}

void StackTopKeeper::readEvents()
{
    if (!m_watch) {
        return;
    }
    Display *display = m_watch->display.get();
    // Every map, restack and move of a top-level window: only the stacking
    // they leave behind matters, read once they have all been taken.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    scheduleCheck();
}

void StackTopKeeper::scheduleCheck()
{
    if (m_check->isActive()) {
        return;
    }
    const qint64 since = m_lastRestack.isValid() ? m_lastRestack.elapsed() : kMinGapMs;
    m_check->start(int(qMax<qint64>(0, kMinGapMs - since)));
}

void StackTopKeeper::check()
{
    if (!m_watch) {
        return;
    }
    Display *display = m_watch->display.get();
    {
        // Windows come and go while we look: a vanished one is no error.
        X11ErrorTrap trap(display);
        const Window above = highestManagedAbove(display, Window(m_window));
        if (above != 0) {
            XWindowChanges changes{};
            changes.sibling = above;
            changes.stack_mode = Above;
            XConfigureWindow(display, Window(m_window), CWSibling | CWStackMode, &changes);
            ++m_restacks;
            m_lastRestack.start();
        }
    }
    // Events read along with the replies are not announced on the socket.
    if (XQLength(display) > 0) {
        readEvents();
    }
}
