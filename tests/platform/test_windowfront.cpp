#include "platform/windowfront.h"

#include "platform/windowgeometry.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <memory>
#include <vector>

namespace
{

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// A second client of the same server, the way a window manager listens.
class RootObserver
{
public:
    RootObserver() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display) {
            XSelectInput(m_display.get(), DefaultRootWindow(m_display.get()),
                         SubstructureNotifyMask);
            XSync(m_display.get(), False);
        }
    }
    bool isOpen() const { return m_display != nullptr; }

    // Waits for a _NET_WM_STATE message about the window; its action, or -1.
    long waitForStateMessage(unsigned long window, int timeoutMs)
    {
        Display *display = m_display.get();
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ClientMessage && event.xclient.window == window &&
                    event.xclient.message_type == state && Atom(event.xclient.data.l[1]) == above) {
                    return event.xclient.data.l[0];
                }
            }
            QTest::qWait(10);
        }
        return -1;
    }

    std::vector<Atom> stateProperty(unsigned long window)
    {
        Display *display = m_display.get();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char *data = nullptr;
        std::vector<Atom> atoms;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64,
                               False, XA_ATOM, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            const Atom *values = reinterpret_cast<const Atom *>(data);
            atoms.assign(values, values + count);
        }
        if (data) {
            XFree(data);
        }
        return atoms;
    }

    Atom atom(const char *name) { return XInternAtom(m_display.get(), name, False); }

    Window focus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display.get(), &window, &revert);
        return window;
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
};

} // namespace

TEST(WindowFront, NoWindowIsRefused)
{
    EXPECT_EQ(setWindowAbove(0, true), 0);
    EXPECT_EQ(bringWindowToFront(0, false), 0);
}

// Before the window maps, a window manager reads the state property: "above"
// is added to it and taken out again, and other states stay.
TEST(WindowFront, UnmappedWindowCarriesAboveInItsStateProperty)
{
    RootObserver observer;
    ASSERT_TRUE(observer.isOpen());
    QWidget widget;
    const unsigned long window = widget.winId();
    const Atom above = observer.atom("_NET_WM_STATE_ABOVE");
    EXPECT_NE(setWindowAbove(window, true), 0);
    EXPECT_EQ(observer.stateProperty(window), std::vector<Atom>{above});
    EXPECT_NE(setWindowAbove(window, false), 0);
    EXPECT_TRUE(observer.stateProperty(window).empty());
}

// A mapped window asks the window manager with a client message; it is
// neither activated nor moved.
TEST(WindowFront, MappedWindowAsksForAboveWithoutTakingTheFocus)
{
    RootObserver observer;
    ASSERT_TRUE(observer.isOpen());
    QWidget widget;
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    widget.setGeometry(100, 120, 300, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const Window focusBefore = observer.focus();
    const QRect geometryBefore = widget.geometry();

    EXPECT_NE(setWindowAbove(widget.winId(), true), 0);
    EXPECT_EQ(observer.waitForStateMessage(widget.winId(), 5000), 1);
    EXPECT_NE(setWindowAbove(widget.winId(), false), 0);
    EXPECT_EQ(observer.waitForStateMessage(widget.winId(), 5000), 0);
    EXPECT_EQ(observer.focus(), focusBefore);
    EXPECT_EQ(widget.geometry(), geometryBefore);
}

// A window of another client: shown, maximised as a window manager marks it,
// restored and raised; once destroyed every question reads "gone" and the
// process lives on.
TEST(WindowFront, ForeignWindowStatesAndAVanishedWindow)
{
    RootObserver observer;
    ASSERT_TRUE(observer.isOpen());
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 50, 200, 100, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    ASSERT_TRUE(waitUntil([&] { return WindowGeometry::isWindowShown(window); }));
    EXPECT_EQ(WindowGeometry::windowRect(window), QRect(40, 50, 200, 100));
    EXPECT_FALSE(isWindowMaximized(window));

    Atom maximised[] = {observer.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                        observer.atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
    XChangeProperty(display, window, observer.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(maximised), 2);
    XSync(display, False);
    EXPECT_TRUE(isWindowMaximized(window));
    XChangeProperty(display, window, observer.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(maximised), 1);
    XSync(display, False);
    EXPECT_FALSE(isWindowMaximized(window)); // one direction only

    // Minimised: a window manager unmaps it; restore maps it again.
    XUnmapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return !WindowGeometry::isWindowShown(window); }));
    EXPECT_NE(restoreWindow(window), 0);
    EXPECT_TRUE(waitUntil([&] { return WindowGeometry::isWindowShown(window); }));
    EXPECT_NE(raiseWindow(window), 0);

    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(WindowGeometry::windowRect(window).isEmpty());
    EXPECT_FALSE(WindowGeometry::isWindowShown(window));
    EXPECT_FALSE(isWindowMaximized(window));
    EXPECT_EQ(restoreWindow(window), 0);
    EXPECT_EQ(raiseWindow(window), 0);
    EXPECT_EQ(setWindowAbove(window, true), 0);
    EXPECT_EQ(bringWindowToFront(window, false), 0);
    XCloseDisplay(display);
}

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
