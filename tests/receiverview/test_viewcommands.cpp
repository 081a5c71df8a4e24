/*
 * Compares the bytes that desktop_eventhelper makes for view commands with the exact text expected
 * for them. The table cases and the throttle and dequeue tests never start the helper's thread, so
 * what a sender queues stays readable; the writer tests start it and look at what a fake receiver
 * got, or at how the thread ends without one. The settings file, the tick source and the move
 * throttle outlive a single helper, so tests that depend on them set them first.
 */
#include "receiverview/desktop_eventhelper.h"

#include "core/appdatapaths.h"
#include "core/mainwindowsettings.h"
#include "core/tickclock.h"
#include "tests/support/faketextchannelreceiver.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

using ReceiverTextCommand::TouchMoveThrottle;

QMouseEvent mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button)
{
    // Qt gives in buttons() the state after the event, so a release no longer holds its own button
    // while a press or a move still does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    return QMouseEvent(type, pos, button, held, Qt::NoModifier);
}

// Puts the mode that sendStartTvMirror depends on into the ini file; a null value removes the key,
// which is a different case from "0". The change stays in the file after the test, so a case that
// needs a certain state has to set it itself.
void setCrossNetworkSetting(const char *value)
{
    QSettings settings(settingsIniPath(), QSettings::IniFormat);
    if (value) {
        settings.setValue(QStringLiteral("tvmirror_cross_network_mode"),
                          QString::fromLatin1(value));
    } else {
        settings.remove(QStringLiteral("tvmirror_cross_network_mode"));
    }
}

// One row of the table: send drives a fresh helper and a view of 640x360, and expected is the
// single message that must then be in the queue.
struct SenderCase {
    const char *name;
    std::function<void(desktop_eventhelper &, QWidget &)> send;
    QByteArray expected;
};

class ViewCommand : public ::testing::TestWithParam<SenderCase>
{
};

// An unstarted worker keeps what the senders queue, so its queue is the wire.
TEST_P(ViewCommand, QueuesExactlyTheWireBytes)
{
    QWidget view;
    // Half of 1280x720 in both directions, so expected coordinates are the view's doubled:
    // (320,180) becomes 320*1280/640 = 640 and 180*720/360 = 360.
    view.resize(640, 360);
    desktop_eventhelper helper(QStringLiteral("127.0.0.1"));
    GetParam().send(helper, view);
    // Comparing the whole list also fails a sender that queues nothing, or splits its command into
    // two messages.
    EXPECT_EQ(helper.queuedMessages(), QList<QByteArray>{GetParam().expected});
}

// Sends a release through sendTouchUp, where the button alone decides between the long press and
// the plain touch up.
void release(desktop_eventhelper &helper, QWidget &view, QPointF pos, Qt::MouseButton button)
{
    QMouseEvent event = mouse(QEvent::MouseButtonRelease, pos, button);
    helper.sendTouchUp(&view, &event);
}

// The number of closing line breaks differs between commands and is part of what is compared: the
// key from the catcher ends with a blank line, the one from the menu does not. Colours travel as
// signed decimal, so opaque red 0xffff0000 is -65536. The text length counts UTF-16 units, so the
// accented letter is announced as 1 although it takes two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Senders, ViewCommand,
    ::testing::Values(
        SenderCase{"RightReleaseIsLongPress",
                   [](auto &h, auto &v) {
                       release(h, v, {320, 180}, Qt::RightButton);
                   },
                   "SWICHEVENT\r\n1\r\n\r\nTOUCHLOGNPRESS\r\n{640,360}\r\n"},
        SenderCase{"LeftRelease",
                   [](auto &h, auto &v) {
                       release(h, v, {320, 180}, Qt::LeftButton);
                   },
                   "MIRRORTOUCHEVENT\r\n1\r\n{640,360}\r\n"},
        SenderCase{"MiddleRelease",
                   [](auto &h, auto &v) {
                       // The last pixel of the view gives 639*2 = 1278 and 359*2 = 718, not the
                       // full 1280 and 720.
                       release(h, v, {639, 359}, Qt::MiddleButton);
                   },
                   "MIRRORTOUCHEVENT\r\n1\r\n{1278,718}\r\n"},
        SenderCase{"PressAtTheMiddle",
                   [](auto &h, auto &v) {
                       QMouseEvent e = mouse(QEvent::MouseButtonPress, {320, 180}, Qt::LeftButton);
                       h.sendTouchDown(&v, &e);
                   },
                   "MIRRORTOUCHEVENT\r\n0\r\n{640,360}\r\n"},
        SenderCase{"PressOutsideIsNotClamped",
                   [](auto &h, auto &v) {
                       // A point left of and below the view is scaled like one inside it: -5
                       // becomes -10, and 400 becomes 800, beyond 720.
                       QMouseEvent e = mouse(QEvent::MouseButtonPress, {-5, 400}, Qt::LeftButton);
                       h.sendTouchDown(&v, &e);
                   },
                   "MIRRORTOUCHEVENT\r\n0\r\n{-10,800}\r\n"},
        SenderCase{"PaintMove",
                   [](auto &h, auto &v) {
                       QMouseEvent e = mouse(QEvent::MouseMove, {639, 359}, Qt::LeftButton);
                       h.sendPaintMove(&v, &e);
                   },
                   "PAINT_MSG\r\n2 1278 718\r\n\r\n"},
        SenderCase{"TypedLetterIsOneUnitTwoBytes",
                   [](auto &h, auto &) { h.sendInputContentEvent(QStringLiteral("\u00e9")); },
                   "CONTENT\r\n1\r\n1 \xc3\xa9\r\n\r\n"},
        SenderCase{"OpaqueRedPen",
                   [](auto &h, auto &) { h.sendPenStyle(int(QColor(Qt::red).rgba()), 5); },
                   "PEN_STYLE\r\n-65536\r\n5\r\n\r\n"},
        SenderCase{"KeyFromCatcher", [](auto &h, auto &) { h.keySendEvent(67); },
                   "KEYEVENT\r\n67\r\n\r\n"},
        SenderCase{"KeyFromMenu", [](auto &h, auto &) { h.sendKeyEvent(4); }, "KEYEVENT\r\n4\r\n"},
        SenderCase{"DrawOn", [](auto &h, auto &) { h.sendDrawMode(1); }, "DRAW\r\n1\r\n\r\n"},
        SenderCase{"Clear", [](auto &h, auto &) { h.clearDraw(); }, "CLEAR\r\ntrue\r\n\r\n"},
        SenderCase{"StartWithSettingZero",
                   [](auto &h, auto &) {
                       setCrossNetworkSetting("0");
                       h.sendStartTvMirror();
                   },
                   "TVMirrorStart\r\n0\r\n"},
        SenderCase{"StartWithSettingMissing",
                   [](auto &h, auto &) {
                       // Another case may have left "0" in the file, so the key has to be removed
                       // to get the V2 command.
                       setCrossNetworkSetting(nullptr);
                       h.sendStartTvMirror();
                   },
                   "TVMirrorStartV2\r\n0\r\n"},
        SenderCase{"StopInEitherMode",
                   [](auto &h, auto &) {
                       setCrossNetworkSetting("0");
                       h.sendStopTvMirror();
                   },
                   "TVMirrorStop\r\n0\r\n"}),
    [](const ::testing::TestParamInfo<SenderCase> &info) { return std::string(info.param.name); });

// With the clock starting at 5000, the moves come at 5000, 5010, 5016, 5116, 5126 and 5132. The
// first is dropped yet starts the interval, so 5010 is too early and 5016 passes; 5116 passes,
// 5126 is 10 ms later and dropped, 5132 is 16 ms later and passes.
TEST(ViewCommandThrottle, ProcessFirstMoveIsDroppedThenOnePer16Ms)
{
    uint32_t now = 5000;
    // The source reads the local variable by reference, so adding to now moves the clock without
    // any sleeping.
    TickClock::setSource([&now] { return now; });
    // As at process start: nothing has moved yet.
    desktop_eventhelper::touchMoveThrottle() =
        TouchMoveThrottle(TouchMoveThrottle::FirstMove::Dropped);
    QWidget view;
    // At 1280x720 the scale is 1, so the x in a message is the number given to move().
    view.resize(1280, 720);
    desktop_eventhelper helper(QStringLiteral("127.0.0.1"));
    const auto move = [&](int x) {
        QMouseEvent e = mouse(QEvent::MouseMove, QPointF(x, 0), Qt::LeftButton);
        helper.sendTouchMove(&view, &e);
    };
    move(1); // the process's first move
    now += 10;
    move(2);
    now += 6; // 16 ms after the first
    move(3);
    // Two moves 10 ms apart, the first only; a third 16 ms after the first.
    now += 100;
    move(4);
    now += 10;
    move(5);
    now += 6;
    move(6);
    EXPECT_EQ(helper.queuedMessages(), (QList<QByteArray>{"MIRRORTOUCHEVENT\r\n2\r\n{3,0}\r\n",
                                                          "MIRRORTOUCHEVENT\r\n2\r\n{4,0}\r\n",
                                                          "MIRRORTOUCHEVENT\r\n2\r\n{6,0}\r\n"}));
    // The source refers to a local of this test and must be gone before that local is. The checks
    // above are EXPECT, which do not return early, so this line is reached even when they fail.
    TickClock::reset();
}

TEST(ViewCommandQueue, DequeueTakesTheOldestAndHandsItOver)
{
    desktop_eventhelper helper(QStringLiteral("127.0.0.1"));
    helper.sendKeyEvent(3);
    helper.sendDrawMode(0);
    // The caller owns the returned message, hence the unique_ptr; an empty queue gives null, as
    // the last check shows.
    std::unique_ptr<ByteMessage> first(helper.dequeueMessage());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, QByteArray("KEYEVENT\r\n3\r\n"));
    std::unique_ptr<ByteMessage> second(helper.dequeueMessage());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->data, QByteArray("DRAW\r\n0\r\n\r\n"));
    EXPECT_EQ(helper.dequeueMessage(), nullptr);
}

// Checks the condition before the clock, so one that already holds succeeds without sleeping, and
// then every 10 ms. It runs no event loop, so the awaited change has to come from another thread.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

TEST(ViewCommandWriter, WritesInOrderDeliversTheLastStopAndCloses)
{
    FakeTextChannelReceiver fake(QHostAddress(QStringLiteral("127.0.0.173")));
    ASSERT_TRUE(fake.start()) << fake.errorString().toStdString();
    desktop_eventhelper helper(QStringLiteral("127.0.0.173"));
    helper.sendKeyEvent(4); // queued before the connection exists
    helper.startThread();
    // 0xff00ff00 does not fit a positive int and is written as -16711936.
    helper.sendPenStyle(int(0xff00ff00u), 3);
    helper.sendInputContentEvent(QStringLiteral("ab"));
    const QByteArray before = "KEYEVENT\r\n4\r\nPEN_STYLE\r\n-16711936\r\n3\r\n\r\n"
                              "CONTENT\r\n1\r\n2 ab\r\n\r\n";
    // Emptying the queue first separates the two halves of the test: whatever arrives later can
    // only come from the stop.
    ASSERT_TRUE(waitFor([&] { return fake.receivedBytes(1) == before; }, 5000))
        << fake.receivedBytes(1).toStdString();
    // What the TV-mirror viewer does at its stop: the command, then the stop.
    helper.sendStopTvMirror();
    // Called straight after the command was queued, so the thread may not have written it yet; it
    // still has to go out before the connection closes.
    helper.stopThread();
    EXPECT_TRUE(waitFor([&] { return fake.closedConnectionCount() == 1; }, 5000));
    // Read after the close was seen, when no more bytes can follow, so the equality also rules out
    // a repeated or extra message.
    EXPECT_EQ(fake.receivedBytes(1), before + "TVMirrorStop\r\n0\r\n");
    EXPECT_EQ(fake.connectionCount(), 1);
}

TEST(ViewCommandWriter, WithoutAReceiverTheThreadEndsAndStopReturnsAtOnce)
{
    desktop_eventhelper helper(QStringLiteral("127.0.0.175")); // nothing listens here
    helper.startThread();
    // The thread must end by itself when it finds no receiver, without stopThread being called.
    ASSERT_TRUE(waitFor([&] { return !helper.isThreadRunning(); }, 4500));
    helper.sendKeyEvent(3); // queued into the dead queue
    QElapsedTimer clock;
    clock.start();
    helper.stopThread();
    EXPECT_LT(clock.elapsed(), 1000);
    // The key queued after the thread ended is neither sent nor thrown away by the stop: it is the
    // one message left.
    EXPECT_EQ(helper.queuedMessages().size(), 1);
}

} // namespace
