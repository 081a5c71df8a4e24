#include "platform/windowfront.h"

#include "tests/support/rootobserver.h"
#include "tests/support/testrunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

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

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
