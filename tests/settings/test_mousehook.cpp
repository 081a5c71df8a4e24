// The global mouse hook on a private X server: clicks come through XTest from
// another client, as from another program.

#include "settings/desktop_hooks_mouse.h"

#include "platform/rawbuttonwatch.h"
#include "tests/support/capturedlog.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/xtestclient.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>

namespace
{

using Presses = QList<QList<QVariant>>;

class MouseHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_other.isOpen());
        m_witness = RawButtonWatch::open();
        ASSERT_TRUE(m_witness);
        m_hook->stopHook();
    }
    void TearDown() override { m_hook->stopHook(); }

    // Waits until a watch of the test's own has seen `count` presses of
    // button 1, then lets the GUI thread read what the hook's connection
    // received in the same flush.
    void settle(int count = 1)
    {
        int seen = 0;
        ASSERT_TRUE(waitUntil([&] {
            seen += int(m_witness->takePresses(1).size());
            return seen >= count;
        }));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    static QList<QVariant> at(int x, int y) { return {x, y}; }

    desktop_hooks_mouse *m_hook = desktop_hooks_mouse::instance();
    XTestClient m_other;
    std::unique_ptr<RawButtonWatch> m_witness;
};

} // namespace

TEST_F(MouseHookTest, LeftPressesAnywhereAreReportedOnceWithThePointerPosition)
{
    QSignalSpy spy(m_hook, &desktop_hooks_mouse::mousePress);
    m_hook->startHook();
    ASSERT_TRUE(m_hook->isInstalled());
    m_hook->installHook(); // still one hook
    m_other.moveTo(100, 200);
    m_other.click(1);
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    m_other.moveTo(640, 480);
    m_other.click(1);
    settle(2);
    EXPECT_EQ(spy, (Presses{at(100, 200), at(640, 480)}));
}

TEST_F(MouseHookTest, OtherButtonsWheelMotionAndReleasesGiveNothing)
{
    QSignalSpy spy(m_hook, &desktop_hooks_mouse::mousePress);
    m_hook->startHook();
    m_other.moveTo(300, 300);
    for (int button : {2, 3, 4, 5, 6, 7}) {
        m_other.click(button);
    }
    m_other.moveTo(310, 320);
    m_other.button(1, true); // a marker: every event above came before it
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    m_other.moveTo(400, 420); // a drag: motion with the button held
    m_other.button(1, false);
    m_other.click(1); // the second marker
    settle(2);
    EXPECT_EQ(spy, (Presses{at(310, 320), at(400, 420)}));
}

TEST_F(MouseHookTest, NothingBeforeStartHookAndAfterStopHook)
{
    QSignalSpy spy(m_hook, &desktop_hooks_mouse::mousePress);
    m_hook->installHook();
    m_other.moveTo(50, 60);
    m_other.click(1);
    settle();
    m_hook->reportCursorPos();
    EXPECT_TRUE(spy.isEmpty());

    m_hook->startHook();
    m_hook->reportCursorPos();
    EXPECT_EQ(spy, (Presses{at(50, 60)}));
    m_hook->stopHook();
    EXPECT_FALSE(m_hook->isInstalled());
    m_other.click(1);
    settle();
    EXPECT_EQ(spy.count(), 1);
}

// Raw events come although another client holds the pointer, and that client
// still gets its press: the hook takes nothing away.
TEST_F(MouseHookTest, PressesDuringAnotherClientsGrabStillCome)
{
    QSignalSpy spy(m_hook, &desktop_hooks_mouse::mousePress);
    m_hook->startHook();
    m_other.moveTo(100, 200);
    ASSERT_TRUE(m_other.grabPointer());
    m_other.click(1);
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy, (Presses{at(100, 200)}));

    Display *display = m_other.display();
    bool grabberGotIt = false;
    ASSERT_TRUE(waitUntil([&] {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            grabberGotIt = grabberGotIt || (event.type == ButtonPress && event.xbutton.button == 1);
        }
        return grabberGotIt;
    }));
    m_other.ungrabPointer();
}

TEST_F(MouseHookTest, WithoutADisplayTheHookIsRefusedAndLogged)
{
    auto log = CapturedLog::install(LogLevel::Debug);
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", "");
    m_hook->startHook();
    qputenv("DISPLAY", display);
    EXPECT_FALSE(m_hook->isInstalled());
    EXPECT_EQ(log->count(QStringLiteral("Set mouse hook failed"), LogLevel::Debug), 1);
    log->stop();

    // A later install on a display works again.
    QSignalSpy spy(m_hook, &desktop_hooks_mouse::mousePress);
    m_hook->installHook();
    m_other.moveTo(7, 9);
    m_other.click(1);
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy, (Presses{at(7, 9)}));
}

// The key helpers' records for the injection layer.
TEST(MouseHookKeysTest, CodesBecomeKeyboardRecords)
{
    struct Case {
        int c;
        bool down;
        uint16_t virtualKey;
        uint16_t scanCode;
        uint32_t flags;
    } cases[] = {
        {0x41, true, 0x41, 0xC1, KeyFlag::ScanCode},
        {0x41, false, 0x41, 0xC1, KeyFlag::ScanCode | KeyFlag::KeyUp},
        {0x1A5, true, 0xA5, 0x25, KeyFlag::ScanCode},
        {4095 + 0x70, true, 0x70, 0xF0, 0},
        {4095 + 0x70, false, 0x70, 0xF0, KeyFlag::KeyUp},
        {4095, true, 0, 0x80, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.c);
        const KeyboardInput input = hookKeyInput(c.c, c.down);
        EXPECT_EQ(input.virtualKey, c.virtualKey);
        EXPECT_EQ(input.scanCode, c.scanCode);
        EXPECT_EQ(input.flags, c.flags);
    }
}

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
