/*
 * Checks when a call armed on a widget runs: once after the first paint, at a latest time if no
 * paint comes, and not at all once its context or widget is gone. The widget and the armed lambda
 * push into one vector, so its order tells which came first.
 */
#include "mainwindow/afterpaintcall.h"

#include "tests/support/waituntil.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Notes its paints in the order they come, beside the armed call's run.
class PaintedWidget : public QWidget
{
public:
    explicit PaintedWidget(std::vector<const char *> *order) : m_order(order) {}

protected:
    void paintEvent(QPaintEvent *) override { m_order->push_back("paint"); }

private:
    // Not owned: each test declares the vector before the widget, so it outlives it.
    std::vector<const char *> *m_order;
};

} // namespace

TEST(AfterPaintCall, RunsOnceAfterTheShownWidgetsFirstPaint)
{
    std::vector<const char *> order;
    PaintedWidget widget(&order);
    widget.resize(200, 100);
    QObject context;
    int runs = 0;
    // Long enough that only the paint can bring the call.
    AfterPaintCall::arm(&widget, &context, 60000, [&] {
        order.push_back("call");
        ++runs;
    });
    widget.show();
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    // One paint and one call make two entries; stopping on fewer keeps front() off an empty
    // vector.
    ASSERT_GE(order.size(), 2u);
    EXPECT_STREQ(order.front(), "paint");
    // Later paints do not run it again.
    widget.update();
    widget.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(AfterPaintCall, AWidgetNotPaintedHasTheCallRunAtTheLatest)
{
    std::vector<const char *> order;
    PaintedWidget hidden(&order);
    QObject context;
    bool ran = false;
    AfterPaintCall::arm(&hidden, &context, 50, [&] { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    // The widget is never shown, so the latest time, 50, brought the call without a paint.
    EXPECT_TRUE(order.empty());
}

TEST(AfterPaintCall, IsDroppedWhenItsContextOrWidgetGoesFirst)
{
    std::vector<const char *> order;
    bool ran = false;
    {
        PaintedWidget widget(&order);
        auto context = std::make_unique<QObject>();
        // QPointer turns null when the object is deleted, so its end can be watched safely.
        QPointer<AfterPaintCall> call =
            AfterPaintCall::arm(&widget, context.get(), 20, [&] { ran = true; });
        context.reset();
        // It ends itself at its latest time, without the call.
        ASSERT_TRUE(waitUntil([&] { return call.isNull(); }));
        EXPECT_FALSE(ran);

        QObject alive;
        auto gone = std::make_unique<PaintedWidget>(&order);
        call = AfterPaintCall::arm(gone.get(), &alive, 0, [&] { ran = true; });
        // No events are processed since arming with 0, so the widget goes before the call can fall
        // due.
        gone.reset();
        EXPECT_TRUE(call.isNull());
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
    }
}
