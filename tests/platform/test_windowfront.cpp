#include "platform/windowfront.h"

#include "platform/windowgeometry.h"
#include "tests/support/rootobserver.h"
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
    const unsigned long above = observer.atom("_NET_WM_STATE_ABOVE");
    EXPECT_NE(setWindowAbove(window, true), 0);
    EXPECT_EQ(observer.stateProperty(window), std::vector<unsigned long>{above});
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
    const unsigned long focusBefore = observer.focus();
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
