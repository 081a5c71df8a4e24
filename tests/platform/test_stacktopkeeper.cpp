// Keeping one of our override-redirect windows above the managed ones, on a
// private X server with no window manager: the test's own connection plays
// the manager (its windows are not override-redirect, and it raises them as
// a manager raises the window it maps or makes full screen) and another
// program's menu (override-redirect).

#include "platform/stacktopkeeper.h"

#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/programwindow.h"

#include <memory>

namespace
{

class StackTopKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        other.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(other);
        kept.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        kept.setGeometry(600, 0, 500, 40);
    }
    // A window of the test's connection, shown: managed unless
    // `overrideRedirect`.
    Window showWindow(bool overrideRedirect)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect;
        const Window window = XCreateWindow(other.get(), DefaultRootWindow(other.get()), 0, 0, 1920,
                                            1080, 0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect, &attributes);
        XMapRaised(other.get(), window);
        XSync(other.get(), False);
        return window;
    }
    void raise(Window window)
    {
        XRaiseWindow(other.get(), window);
        XSync(other.get(), False);
    }
    bool keptAbove(Window window)
    {
        return stackIndex(other.get(), kept.winId()) > stackIndex(other.get(), window);
    }

    std::unique_ptr<Display, DisplayCloser> other;
    QWidget kept;
    StackTopKeeper keeper;
};

// A managed window raised over the kept one, once and again: the kept one
// comes back right above it each time.
TEST_F(StackTopKeeperTest, AManagedWindowRaisedOverItIsCoveredAgain)
{
    keeper.keep(kept.winId());
    kept.show();
    const Window managed = showWindow(false);
    ASSERT_TRUE(waitUntil([&] { return keptAbove(managed); }, 5000));
    for (int round = 0; round < 3; ++round) {
        raise(managed);
        EXPECT_TRUE(waitUntil([&] { return keptAbove(managed); }, 5000)) << round;
        EXPECT_EQ(stackIndex(other.get(), kept.winId()), stackIndex(other.get(), managed) + 1);
    }
    EXPECT_GE(keeper.restacks(), 3);
}

// Another program's menu above it keeps its place; windows that show
// nothing (input-only) are no reason to restack.
TEST_F(StackTopKeeperTest, WindowsThatBypassTheManagerKeepTheirPlace)
{
    keeper.keep(kept.winId());
    kept.show();
    const Window managed = showWindow(false);
    ASSERT_TRUE(waitUntil([&] { return keptAbove(managed); }, 5000));
    const int before = keeper.restacks();
    const Window menu = showWindow(true);
    const Window inputOnly = XCreateWindow(other.get(), DefaultRootWindow(other.get()), 0, 0, 100,
                                           100, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XMapRaised(other.get(), inputOnly);
    XSync(other.get(), False);
    QTest::qWait(300);
    EXPECT_FALSE(keptAbove(menu));
    EXPECT_FALSE(keptAbove(inputOnly));
    EXPECT_EQ(keeper.restacks(), before);
}

// Let go (the bar hidden), it is left where the manager puts it.
TEST_F(StackTopKeeperTest, ALetGoWindowIsLeftAlone)
{
    keeper.keep(kept.winId());
    kept.show();
    const Window managed = showWindow(false);
    ASSERT_TRUE(waitUntil([&] { return keptAbove(managed); }, 5000));
    keeper.release();
    EXPECT_FALSE(keeper.isKeeping());
    raise(managed);
    QTest::qWait(300);
    EXPECT_FALSE(keptAbove(managed));
}

// A window that raises itself over and over costs a restack every few tens
// of milliseconds at most, and the kept window ends on top.
TEST_F(StackTopKeeperTest, AWindowThatKeepsRaisingItselfCostsBoundedRestacks)
{
    keeper.keep(kept.winId());
    kept.show();
    const Window managed = showWindow(false);
    ASSERT_TRUE(waitUntil([&] { return keptAbove(managed); }, 5000));
    const int before = keeper.restacks();
    QElapsedTimer fight;
    fight.start();
    while (fight.elapsed() < 1000) {
        raise(managed);
        QTest::qWait(2);
    }
    const qint64 lasted = fight.elapsed();
    EXPECT_TRUE(waitUntil([&] { return keptAbove(managed); }, 5000));
    // One restack a 40 ms at most, and one more as the fight ends.
    EXPECT_LE(keeper.restacks() - before, int(lasted / 40) + 2);
}

} // namespace
