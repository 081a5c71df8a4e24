/*
 * Sends mouse events to a drawing layer and checks the two things a stroke leaves behind: pixels
 * in the canvas image and messages in the queue of the command sender. The sender is never started
 * here, so its messages stay queued and can be compared byte for byte. The fixture shows a 640 by
 * 360 layer and attaches the sender before each test, and the tests then draw, resize, clear or
 * hide it. Wipes of the canvas are told apart by whether they also queue a CLEAR message.
 */
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/previewdrawwidget.h"
#include "receiverview/scribbleareav1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Opaque red as ARGB. Read as a signed 32-bit number it is -65536, the colour in the PEN_STYLE
// message.
constexpr QRgb kRed = 0xffff0000;

// A layer with an unstarted worker: its queue is what would go out.
class DrawLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer.resize(640, 360);
        layer.show();
        layer.setCommandSender(&helper);
        // Lets the pending show and resize events arrive before a test draws, because a resize
        // wipes the canvas.
        QApplication::processEvents();
    }
    ScribbleAreaV1 *canvas() { return layer.canvas(); }
    QRgb pixel(int x, int y) { return canvas()->canvas().pixel(x, y); }
    // One press, two moves and one release: from (10, 20) to (110, 20) the first move goes to the
    // midpoint (60, 20), the pixel the tests look at.
    void stroke(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(canvas(), button, Qt::NoModifier, from);
        move((from + to) / 2, button);
        move(to, button);
        QTest::mouseRelease(canvas(), button, Qt::NoModifier, to);
    }
    // QTest's moves go through the cursor, which the offscreen platform does
    // not turn into events.
    void move(QPoint to, Qt::MouseButton held = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, to, Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &event);
    }
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < timeoutMs) {
            // Runs the event loop while waiting, so that the canvas's timers can fire; a plain
            // sleep would hold them up.
            QTest::qWait(10);
        }
        return condition();
    }

    // Declared before the layer, so it is destroyed after the layer that was given its address.
    desktop_eventhelper helper{QStringLiteral("127.0.0.1")};
    PreviewDrawWidget layer;
};

TEST_F(DrawLayer, ClickSendsPenStyleAndThePressAndReleaseOnly)
{
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 180));
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 180));
    // The first number is 0 for a press, 1 for a release and 2 for a move. Positions go out
    // doubled at this layer size: (320, 180) becomes 640 360.
    EXPECT_EQ(helper.queuedMessages(), (QList<QByteArray>{"PEN_STYLE\r\n-65536\r\n3\r\n\r\n",
                                                          "PAINT_MSG\r\n0 640 360\r\n\r\n",
                                                          "PAINT_MSG\r\n1 640 360\r\n\r\n"}));
}

TEST_F(DrawLayer, StrokeIsDrawnAndEveryMoveSent)
{
    stroke(QPoint(10, 20), QPoint(110, 20));
    EXPECT_EQ(pixel(60, 20), kRed);
    const QList<QByteArray> sent = helper.queuedMessages();
    // Pen style, press, two moves and release; index 2 is the move to the midpoint.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[2], QByteArray("PAINT_MSG\r\n2 120 40\r\n\r\n"));
    EXPECT_EQ(sent[4], QByteArray("PAINT_MSG\r\n1 220 40\r\n\r\n"));
}

TEST_F(DrawLayer, RightDragDrawsAndSendsNothing)
{
    stroke(QPoint(10, 20), QPoint(110, 20), Qt::RightButton);
    EXPECT_TRUE(helper.queuedMessages().isEmpty());
    EXPECT_EQ(pixel(60, 20), ScribbleAreaV1::kClearPixel);
}

TEST_F(DrawLayer, WithoutASenderDrawsOnly)
{
    layer.resetDrawing();
    layer.show();
    stroke(QPoint(10, 20), QPoint(110, 20));
    EXPECT_EQ(pixel(60, 20), kRed);
    EXPECT_TRUE(helper.queuedMessages().isEmpty());
    EXPECT_EQ(canvas()->commandSender(), nullptr);
}

TEST_F(DrawLayer, ResizeClearsLocallyWithoutClear)
{
    stroke(QPoint(10, 20), QPoint(110, 20));
    const int sent = helper.queuedMessages().size();
    // 700 by 400 still fits the 768 by 488 canvas, so the wipe comes from the resize and not from
    // a new image.
    layer.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(pixel(60, 20), ScribbleAreaV1::kClearPixel);
    EXPECT_EQ(helper.queuedMessages().size(), sent);
}

TEST_F(DrawLayer, ClearDrawingWipesAndTellsTheReceiver)
{
    stroke(QPoint(10, 20), QPoint(110, 20));
    layer.clearDrawing();
    EXPECT_EQ(pixel(60, 20), ScribbleAreaV1::kClearPixel);
    EXPECT_EQ(helper.queuedMessages().last(), QByteArray("CLEAR\r\ntrue\r\n\r\n"));
}

TEST_F(DrawLayer, CanvasGrowsBy128AndNeverShrinks)
{
    EXPECT_EQ(canvas()->canvas().size(), QSize(640 + 128, 360 + 128));
    layer.resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(canvas()->canvas().size(), QSize(768, 488));
    layer.resize(800, 400); // wider than the canvas, not taller
    QApplication::processEvents();
    // Only the width was exceeded, yet both sides are set anew from the layer's size: 800 + 128
    // and 400 + 128.
    EXPECT_EQ(canvas()->canvas().size(), QSize(928, 528));
    EXPECT_EQ(canvas()->canvas().format(), QImage::Format_ARGB32);
}

TEST_F(DrawLayer, SelfClearWaitsForTheLastStroke)
{
    canvas()->setClearIntervalMs(150);
    stroke(QPoint(10, 20), QPoint(110, 20));
    // A second stroke begins within the interval: the first stays.
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 100));
    // Well past the 150 ms interval, so the first stroke would be gone by now if the held button
    // did not put off the wipe.
    QTest::qWait(400);
    EXPECT_EQ(pixel(60, 20), kRed);
    move(QPoint(110, 100));
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 100));
    EXPECT_EQ(pixel(60, 100), kRed);
    EXPECT_TRUE(waitFor([&] { return pixel(60, 20) == ScribbleAreaV1::kClearPixel; }, 5000));
    EXPECT_EQ(pixel(60, 100), ScribbleAreaV1::kClearPixel);
    // The local wipe sends nothing.
    EXPECT_FALSE(helper.queuedMessages().contains("CLEAR\r\ntrue\r\n\r\n"));
}

TEST_F(DrawLayer, HideDrawingWipesAndKeepsTheSender)
{
    stroke(QPoint(10, 20), QPoint(110, 20));
    layer.hideDrawing();
    EXPECT_FALSE(layer.isVisible());
    EXPECT_EQ(pixel(60, 20), ScribbleAreaV1::kClearPixel);
    EXPECT_EQ(canvas()->commandSender(), &helper);
    layer.resetDrawing();
    EXPECT_EQ(canvas()->commandSender(), nullptr);
    EXPECT_EQ(layer.commandSender(), nullptr);
}

} // namespace
