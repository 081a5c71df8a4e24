// The simple draw window: its canvas (pixels of its image and the strokes it
// files), the compact pen strip with its picker, and the open button.

#include "annotation/drawwindow/drawcontrolsimpledialog.h"
#include "annotation/drawwindow/drawcontrolsimpledialogtool.h"
#include "annotation/drawwindow/drawwindow.h"
#include "annotation/drawwindow/openwindow.h"
#include "annotation/drawwindow/scribblearea.h"
#include "core/tickclock.h"
#include "tests/annotation/annotationtestsupport.h"
#include "tests/uikit/screenoverride.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// QRgb is laid out as 0xAARRGGBB, so this is black with alpha 1, not full transparency. The checks
// compare the whole value: an image filled with plain 0 would count as painted everywhere.
constexpr QRgb kEmpty = 0x01000000;

// Pixels that are not the empty pixel.
int paintedPixels(const QImage &image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            painted += line[x] != kEmpty ? 1 : 0;
        }
    }
    return painted;
}

// A missing button is reported but null is still returned, because gtest's ASSERT macros need a
// void function. The search is recursive, so a button of a nested child widget is found through
// its outer parent too.
QPushButton *button(QWidget &parent, const char *name)
{
    auto *found = parent.findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The last two arguments follow Qt's mouse events: first the button that caused the event, then
// the set held after it. On a press the left button is in both.
void press(QWidget *canvas, const QPoint &at)
{
    sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

// No button causes a move, so the left button appears only in the held set, and that set is what
// marks the move as a drag.
void drag(QWidget *canvas, const QPoint &to)
{
    sendMouse(canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}

// The left button causes the release and is therefore already gone from the held set.
void release(QWidget *canvas, const QPoint &at)
{
    sendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Gives each test a fresh, shown canvas with no strokes and the default red pen of width 3. Its
// image is 528x428, the widget's 400x300 plus 128 on each side.
class CanvasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_canvas.resize(400, 300);
        m_canvas.show();
    }

    ScribbleArea m_canvas{nullptr};
};

} // namespace

TEST_F(CanvasTest, ImageGrowsWithAMarginAndNeverShrinks)
{
    // A canvas of its own, since the fixture's one has already been resized and shown and could
    // not demonstrate the null image.
    ScribbleArea canvas(nullptr);
    EXPECT_TRUE(canvas.image().isNull()) << "empty until the first resize";
    canvas.resize(1920, 1080);
    // Qt holds back the resize event of a hidden widget until it is shown, so the size checks have
    // to come after this call. 1920 + 128 gives 2048 and 1080 + 128 gives 1208.
    canvas.show();
    EXPECT_EQ(canvas.image().size(), QSize(2048, 1208));
    EXPECT_EQ(canvas.image().format(), QImage::Format_ARGB32);
    EXPECT_EQ(paintedPixels(canvas.image()), 0);

    canvas.resize(800, 600);
    EXPECT_EQ(canvas.image().size(), QSize(2048, 1208));
    canvas.resize(2000, 1200);
    EXPECT_EQ(canvas.image().size(), QSize(2048, 1208)) << "still inside the margin";
    // Only the width outgrows the image, 2100 against 2048, while 1100 still fits into 1208. Both
    // sides are nevertheless recomputed from the new widget size: 2100 + 128 and 1100 + 128.
    canvas.resize(2100, 1100);
    EXPECT_EQ(canvas.image().size(), QSize(2228, 1228)) << "both sides take the margin again";
}

TEST_F(CanvasTest, GrowingKeepsWhatWasDrawnAndTheEmptyPixels)
{
    press(&m_canvas, {20, 20});
    release(&m_canvas, {60, 20});
    // Halfway along the line from (20, 20) to (60, 20), which the release alone has drawn. The
    // exact colour is kept so that the copy into the larger image can be compared bit for bit.
    const QRgb drawn = m_canvas.image().pixel(40, 20);
    EXPECT_NE(drawn, kEmpty);
    m_canvas.resize(1000, 800);
    EXPECT_EQ(m_canvas.image().size(), QSize(1128, 928));
    EXPECT_EQ(m_canvas.image().pixel(40, 20), drawn);
    // This point lay inside the old 528x428 image. Painting its alpha 1 over a new background of
    // alpha 1 would add up to about 2 and no longer equal kEmpty. The point checked next, (1100,
    // 900), exists only in the grown image.
    EXPECT_EQ(m_canvas.image().pixel(300, 200), kEmpty) << "the old area is copied, not blended";
    EXPECT_EQ(m_canvas.image().pixel(1100, 900), kEmpty);
}

TEST_F(CanvasTest, PressAndReleaseInPlaceFilesAZeroLengthStroke)
{
    press(&m_canvas, {50, 60});
    release(&m_canvas, {50, 60});
    ASSERT_EQ(m_canvas.strokes().size(), 1u);
    const QPainterPath &stroke = *m_canvas.strokes().front();
    // The line of length zero leaves no element (Qt's path drops a line to
    // its own current point) and no ink (Qt paints such a line as nothing).
    ASSERT_EQ(stroke.elementCount(), 1);
    EXPECT_TRUE(stroke.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(stroke.elementAt(0)), QPointF(50, 60));
    EXPECT_EQ(paintedPixels(m_canvas.image()), 0);
    // A click that leaves no ink still files a pen record beside its path, so the fronts of both
    // lists belong to the same stroke.
    EXPECT_EQ(m_canvas.strokePens().front(), ScribbleArea::PenRecord(QColor(Qt::red), 3));
}

TEST_F(CanvasTest, SmallMovesAddNothingUntilTheRelease)
{
    press(&m_canvas, {100, 100});
    drag(&m_canvas, {104, 104}); // midpoint (102, 102): within 2 pixels
    // The midpoint is taken from (100, 100), as the skipped move did not become the new anchor.
    // From (104, 104) it would have been (103, 100), already 3 pixels from the start.
    drag(&m_canvas, {102, 96});  // midpoint (101, 98)
    EXPECT_EQ(paintedPixels(m_canvas.image()), 0);
    // The release draws its line straight from the last accepted point, here still the press at
    // (100, 100), to the release position. That is why the stroke has just two elements.
    release(&m_canvas, {104, 104});
    ASSERT_EQ(m_canvas.strokes().size(), 1u);
    const QPainterPath &stroke = *m_canvas.strokes().front();
    ASSERT_EQ(stroke.elementCount(), 2) << "a move and the closing line";
    EXPECT_EQ(QPointF(stroke.elementAt(1)), QPointF(104, 104));
    EXPECT_GT(paintedPixels(m_canvas.image()), 0);
}

// Each accepted move ends a curve halfway between the previous pointer position and the new one,
// so the ink trails the pointer by half a step. The release closes the gap with a straight line,
// and only then is the stroke filed.
TEST_F(CanvasTest, StrokeRunsThroughTheMidpointsAndClosesWithALine)
{
    press(&m_canvas, {100, 100});
    drag(&m_canvas, {120, 100}); // curve to (110, 100)
    const int afterFirstCurve = paintedPixels(m_canvas.image());
    EXPECT_GT(afterFirstCurve, 0) << "painted while the stroke is in progress";
    EXPECT_NE(m_canvas.image().pixel(105, 100), kEmpty);
    // The curve ends at x = 110 while the pointer is at 120. Pixel 116 is far enough past the end
    // that the 3 pixel pen cannot reach it.
    EXPECT_EQ(m_canvas.image().pixel(116, 100), kEmpty) << "the pointer is ahead of the ink";
    drag(&m_canvas, {140, 100}); // curve from (110, 100) to (130, 100)
    EXPECT_TRUE(m_canvas.strokes().empty());
    release(&m_canvas, {150, 100}); // line from (130, 100) to (150, 100)

    ASSERT_EQ(m_canvas.strokes().size(), 1u);
    const QPainterPath &stroke = *m_canvas.strokes().front();
    // Qt keeps each quadratic curve as a cubic one: three elements.
    ASSERT_EQ(stroke.elementCount(), 1 + 3 + 3 + 1);
    // Element 0 is the move, 1 to 3 the first curve, 4 to 6 the second and 7 the line. The last
    // element of each group is its end point, hence the indices 3, 6 and 7.
    EXPECT_EQ(QPointF(stroke.elementAt(3)), QPointF(110, 100));
    EXPECT_EQ(QPointF(stroke.elementAt(6)), QPointF(130, 100));
    EXPECT_TRUE(stroke.elementAt(7).isLineTo());
    EXPECT_EQ(QPointF(stroke.elementAt(7)), QPointF(150, 100));
    // The samples run across both curves, the closing line and the joins at 110 and 130, staying
    // one pixel inside the ends. Full alpha is required, while the colour limits leave room for
    // small deviations from pure red.
    for (int x = 101; x <= 149; x += 4) {
        const QRgb pixel = m_canvas.image().pixel(x, 100);
        EXPECT_EQ(qAlpha(pixel), 255) << x;
        EXPECT_GT(qRed(pixel), 200) << x;
        EXPECT_LT(qGreen(pixel), 50) << x;
    }
    EXPECT_EQ(m_canvas.image().pixel(100, 110), kEmpty);
    EXPECT_EQ(m_canvas.image().pixel(160, 100), kEmpty);
}

TEST_F(CanvasTest, OnlyTheLeftButtonDraws)
{
    // The same gesture with the left button would draw a long line, so the missing ink can only
    // come from the choice of button.
    sendMouse(&m_canvas, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    sendMouse(&m_canvas, QEvent::MouseMove, {80, 80}, Qt::NoButton, Qt::RightButton);
    sendMouse(&m_canvas, QEvent::MouseButtonRelease, {80, 80}, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(m_canvas.strokes().empty());
    EXPECT_EQ(paintedPixels(m_canvas.image()), 0);
}

TEST_F(CanvasTest, ClearingEmptiesTheImageAndTheStrokes)
{
    press(&m_canvas, {10, 10});
    drag(&m_canvas, {60, 40});
    release(&m_canvas, {90, 50});
    ASSERT_GT(paintedPixels(m_canvas.image()), 0);
    m_canvas.clearImage();
    EXPECT_EQ(paintedPixels(m_canvas.image()), 0);
    EXPECT_TRUE(m_canvas.strokes().empty());
    EXPECT_TRUE(m_canvas.strokePens().empty());
    // Clearing refills the image at its grown size, 400 + 128 by 300 + 128, and does not return it
    // to null.
    EXPECT_EQ(m_canvas.image().size(), QSize(528, 428));
}

namespace
{

// Works on a complete draw window with its real canvas, strip and picker, so these tests cover the
// connections between them. The three pointers are borrowed from the window's child tree and must
// not be deleted here.
class DrawWindowTest : public testing::Test
{
protected:
    // Files one stroke, a straight line drawn by the release without any move. The ASSERT leaves
    // only this helper; the calling test carries on after a failure.
    void drawSomething()
    {
        press(m_canvas, {10, 10});
        release(m_canvas, {90, 50});
        ASSERT_GT(paintedPixels(m_canvas->image()), 0);
    }

    // Member order matters: the screen size has to be overridden before the window is built,
    // because the window already has that size before it is opened. The pointers and the spy below
    // in turn need the finished window.
    ScreenOverride m_screen{1920, 1080};
    DrawWindow m_window{nullptr};
    ScribbleArea *m_canvas = m_window.findChild<ScribbleArea *>();
    DrawControlSimpleDialog *m_strip = m_window.findChild<DrawControlSimpleDialog *>();
    DrawControlSimpleDialogTool *m_picker = m_strip->findChild<DrawControlSimpleDialogTool *>();
    QSignalSpy m_closed{&m_window, &DrawWindow::signalClose};
};

} // namespace

TEST_F(DrawWindowTest, CoversThePrimaryScreenAndStartsHidden)
{
    EXPECT_TRUE(m_window.isHidden());
    EXPECT_TRUE(m_strip->isHidden());
    EXPECT_EQ(m_window.size(), QSize(1920, 1080));
    EXPECT_EQ(m_window.centralWidget(), m_canvas);
    EXPECT_EQ(m_window.windowFlags(),
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(m_window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(m_window.cursor().hotSpot(), QPoint(0, 17));
    EXPECT_FALSE(m_window.cursor().pixmap().isNull());
}

TEST_F(DrawWindowTest, OpeningPlacesTheStripOnlyWhenItIsHidden)
{
    m_window.open_click();
    EXPECT_TRUE(m_window.isVisible());
    ASSERT_TRUE(m_strip->isVisible());
    // The expected place comes from the real screen's available area, not from the overridden
    // 1920x1080, so it is computed here. The cast cuts off fractions: a height of 1080 gives 972.
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    EXPECT_EQ(m_strip->pos(), QPoint(50, int(available * 0.9)));

    // Stands for a strip that the user has moved. Opening again while it is visible must not pull
    // it back to the default place.
    m_strip->move(300, 200);
    m_window.open_click();
    EXPECT_EQ(m_strip->pos(), QPoint(300, 200));
}

TEST_F(DrawWindowTest, EveryWayOfHidingClears)
{
    const struct {
        const char *name;
        std::function<void(DrawWindow &, DrawControlSimpleDialog &)> hide;
        int closeSignals;
        bool hidesStrip;
    } cases[] = {
        {"Close_All", [](DrawWindow &w, DrawControlSimpleDialog &) { w.Close_All(); }, 1, true},
        {"hideAll", [](DrawWindow &w, DrawControlSimpleDialog &) { w.hideAll(); }, 0, true},
        {"hide button",
         [](DrawWindow &, DrawControlSimpleDialog &strip) {
             QTest::mouseClick(strip.findChild<QPushButton *>("btn_hide"), Qt::LeftButton);
         },
         1, true},
        // Called by the strip once it has hidden itself; alone it leaves the strip.
        {"close_click", [](DrawWindow &w, DrawControlSimpleDialog &) { w.close_click(); }, 1,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round has to start from a visible window and strip, whatever the previous way of
        // hiding left behind.
        m_window.open_click();
        m_picker->show();
        drawSomething();
        // The spy collects across rounds, so the signals of earlier cases must be dropped before
        // this one is counted.
        m_closed.clear();
        c.hide(m_window, *m_strip);
        EXPECT_EQ(paintedPixels(m_canvas->image()), 0);
        EXPECT_TRUE(m_window.isHidden());
        EXPECT_EQ(m_strip->isVisible(), !c.hidesStrip);
        EXPECT_EQ(m_picker->isVisible(), !c.hidesStrip);
        EXPECT_EQ(m_closed.count(), c.closeSignals);
    }
}

TEST_F(DrawWindowTest, BadPensAreIgnored)
{
    m_window.open_click();
    // The rows build on each other, as the window is not reset between them. The first two keep
    // the default pen, the third sets blue 13, and the last proves that bad values leave that blue
    // pen in place rather than restoring red.
    const struct {
        QColor color;
        int width;
        ScribbleArea::PenRecord expected;
    } cases[] = {
        {QColor(), 0, {QColor(Qt::red), 3}},
        {QColor(QStringLiteral("not a colour")), -3, {QColor(Qt::red), 3}},
        {QColor(0, 0, 255), 13, {QColor(0, 0, 255), 13}},
        {QColor(), -1, {QColor(0, 0, 255), 13}},
    };
    for (const auto &c : cases) {
        m_window.penColor(c.color);
        m_window.penWidth(c.width);
        drawSomething();
        EXPECT_EQ(m_canvas->strokePens().back(), c.expected) << c.width;
    }
}

TEST_F(DrawWindowTest, StripChoicesReachTheCanvas)
{
    m_window.open_click();
    // The click passes from the picker through the strip and the window to the canvas. The pen
    // record of the next stroke shows what arrived: #ffa500 and width 16.
    QTest::mouseClick(button(*m_picker, "btn_color_5"), Qt::LeftButton);
    QTest::mouseClick(button(*m_picker, "btn_size_4"), Qt::LeftButton);
    drawSomething();
    EXPECT_EQ(m_canvas->strokePens().back(), ScribbleArea::PenRecord(QColor(0xff, 0xa5, 0), 16));

    QTest::mouseClick(button(*m_strip, "btn_clear"), Qt::LeftButton);
    EXPECT_EQ(paintedPixels(m_canvas->image()), 0);
}

TEST_F(DrawWindowTest, CloseCommandsAndKeysAreIgnored)
{
    m_window.open_click();
    // QWidget::close() returns false when the close event was ignored. The window then stays
    // visible and signalClose is not sent.
    EXPECT_FALSE(m_window.close());
    EXPECT_TRUE(m_window.isVisible());
    QTest::keyClick(&m_window, Qt::Key_Escape);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_closed.count(), 0);
}

namespace
{

// Tests the strip with a plain widget in place of the draw window, so its signals are observed
// without a canvas behind them.
class PenStripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The clear button depends on this widget being visible, so it is shown for all tests of
        // this fixture.
        m_drawWindow.show();
        m_strip.move(300, 600);
        m_strip.show();
    }

    // Clicks the pen button and runs the picker's slide to its end.
    void togglePicker()
    {
        QTest::mouseClick(button(m_strip, "btn_pen"), Qt::LeftButton);
        QPropertyAnimation *slide = runningAnimation(m_picker, "geometry");
        // Stops here if the click started no slide, since the lines below use the pointer. Only
        // this helper ends, not the test that called it.
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->duration(), 300);
        driveToEnd(slide);
    }

    ScreenOverride m_screen{1920, 1080};
    // Must be declared before the strip, whose parent it is. Members are destroyed in reverse
    // order, so the strip goes first and detaches itself; the other way round the parent would
    // delete a child that is itself a member.
    QWidget m_drawWindow;
    DrawControlSimpleDialog m_strip{&m_drawWindow};
    DrawControlSimpleDialogTool *m_picker = m_strip.findChild<DrawControlSimpleDialogTool *>();
    QPushButton *m_handle = m_strip.findChild<QPushButton *>("btn_move");
};

} // namespace

TEST_F(PenStripTest, PickerChoicesLeaveAsColourAndWidth)
{
    QSignalSpy colors(&m_strip, &DrawControlSimpleDialog::SignalColor);
    QSignalSpy widths(&m_strip, &DrawControlSimpleDialog::SignalValue);
    EXPECT_TRUE(button(*m_picker, "btn_color_2")->isChecked());
    EXPECT_TRUE(button(*m_picker, "btn_size_1")->isChecked());

    QTest::mouseClick(button(*m_picker, "btn_color_5"), Qt::LeftButton);
    QTest::mouseClick(button(*m_picker, "btn_size_3"), Qt::LeftButton);
    ASSERT_EQ(colors.count(), 1);
    EXPECT_EQ(colors.at(0).at(0).value<QColor>().name(), QStringLiteral("#ffa500"));
    ASSERT_EQ(widths.count(), 1);
    EXPECT_EQ(widths.at(0).at(0).toInt(), 13);
    EXPECT_TRUE(button(*m_picker, "btn_color_5")->isChecked());
    EXPECT_FALSE(button(*m_picker, "btn_color_2")->isChecked());

    // btn_size_3 is left out because its 13 was checked above. The spy keeps that earlier signal,
    // so the loop reads the last entry instead of counting from the start.
    const char *const sizes[] = {"btn_size_1", "btn_size_2", "btn_size_4", "btn_size_5"};
    const int expected[] = {3, 7, 16, 20};
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(button(*m_picker, sizes[i]), Qt::LeftButton);
        EXPECT_EQ(widths.last().at(0).toInt(), expected[i]);
    }

    QSignalSpy judged(m_picker, &DrawControlSimpleDialogTool::colorJudge);
    // The valid ids run from 0 to 7, so 8 and -1 are the nearest misses on either side. Id 7 then
    // shows that the last entry is still reachable.
    m_picker->ColorButtonJudge(8);
    m_picker->ColorButtonJudge(-1);
    EXPECT_EQ(judged.count(), 0) << "an id past the list names no colour";
    m_picker->ColorButtonJudge(7);
    ASSERT_EQ(judged.count(), 1);
    EXPECT_EQ(judged.at(0).at(1).toString(), QStringLiteral("#00ff7f"));
}

TEST_F(PenStripTest, ClearSpeaksOnlyWhileTheDrawWindowShows)
{
    QSignalSpy cleared(&m_strip, &DrawControlSimpleDialog::SignalClear);
    m_drawWindow.hide();
    // This click is dropped, not kept for later: after the window is shown again, one more click
    // brings the count to 1, not 2.
    QTest::mouseClick(button(m_strip, "btn_clear"), Qt::LeftButton);
    EXPECT_EQ(cleared.count(), 0);
    m_drawWindow.show();
    QTest::mouseClick(button(m_strip, "btn_clear"), Qt::LeftButton);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(PenStripTest, SaveAndEscapeDoNothing)
{
    QSignalSpy cleared(&m_strip, &DrawControlSimpleDialog::SignalClear);
    QSignalSpy closed(&m_strip, &DrawControlSimpleDialog::SignalClose);
    QTest::mouseClick(button(m_strip, "btn_save"), Qt::LeftButton);
    // Escape by default rejects a QDialog and hides it, so the visibility checks below are what
    // show that both dialogs ignore the key.
    QTest::keyClick(&m_strip, Qt::Key_Escape);
    QTest::keyClick(m_picker, Qt::Key_Escape);
    EXPECT_TRUE(m_strip.isVisible());
    EXPECT_TRUE(m_picker->isVisible());
    EXPECT_EQ(cleared.count() + closed.count(), 0);
    EXPECT_EQ(m_strip.result(), 0);
}

TEST_F(PenStripTest, PenSlidesThePickerOpenAboveTheStripAndShutAgain)
{
    EXPECT_EQ(m_picker->height(), 0);
    togglePicker();
    // The open picker covers rows 543 to 600 and so shares one row with the strip, whose top is at
    // 600. Shut, it keeps its width and sits at the strip's top with height 0, without being
    // hidden.
    EXPECT_EQ(m_picker->geometry(), QRect(300, 600 - 58 + 1, 250, 58));
    togglePicker();
    EXPECT_EQ(m_picker->geometry(), QRect(300, 600, 250, 0));
    EXPECT_TRUE(m_picker->isVisible());
}

TEST_F(PenStripTest, MovingTheStripCarriesThePicker)
{
    togglePicker();
    m_strip.move(100, 500);
    EXPECT_EQ(m_picker->pos(), QPoint(100, 443));
    togglePicker();
    // Moving places a shut picker by the same offset as an open one: 900 - 57 = 843, not the 900
    // at which its closing slide would end.
    m_strip.move(700, 900);
    EXPECT_EQ(m_picker->pos(), QPoint(700, 843)) << "a shut picker follows too";
}

TEST_F(PenStripTest, HandleDragShrinksHidesThePickerAndGrowsBack)
{
    togglePicker();
    ASSERT_TRUE(m_picker->isVisible());
    const QPoint grip(10, 10);
    sendMouse(m_handle, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The press alone already hides the picker and shrinks the strip to the 50x50 handle, with no
    // animation to wait for.
    EXPECT_TRUE(m_picker->isHidden());
    EXPECT_EQ(m_strip.size(), QSize(50, 50));

    // The pointer moves 40 pixels right and 30 up in screen coordinates.
    sendMouse(m_handle, QEvent::MouseMove, grip + QPoint(40, -30), Qt::NoButton, Qt::LeftButton);
    // The strip moves by the pointer's distance from the grip: 300 + 40 and 600 - 30.
    EXPECT_EQ(m_strip.pos(), QPoint(340, 570));
    sendMouse(m_handle, QEvent::MouseMove, grip + QPoint(80, 0), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(m_strip.pos(), QPoint(340, 570)) << "only a left drag moves the strip";

    sendMouse(m_handle, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    QPropertyAnimation *grow = runningAnimation(&m_strip, "size");
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->duration(), 200);
    EXPECT_EQ(grow->startValue().toSize(), QSize(50, 50));
    driveToEnd(grow);
    EXPECT_EQ(m_strip.size(), QSize(250, 50));
    EXPECT_TRUE(m_picker->isHidden()) << "the picker waits for the next pen click";

    // The next pen click shows it at zero height and slides it open.
    togglePicker();
    EXPECT_TRUE(m_picker->isVisible());
    EXPECT_EQ(m_picker->geometry(), QRect(340, 570 - 57, 250, 58));
}

TEST_F(PenStripTest, ShrinkingToTheHandleHidesThePicker)
{
    m_strip.AnimationResizeToMin();
    EXPECT_TRUE(m_picker->isHidden());
    EXPECT_EQ(m_strip.size(), QSize(50, 50));
    m_strip.AnimationResizeToNormal();
    // A second start must reuse the animation object. The search below is limited to direct
    // children so that animations belonging to the picker are not counted.
    m_strip.AnimationResizeToNormal(); // the same animation, started again
    QPropertyAnimation *grow = runningAnimation(&m_strip, "size");
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(
        m_strip.findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly).size(),
        1);
    driveToEnd(grow);
    EXPECT_EQ(m_strip.size(), QSize(250, 50));
}

namespace
{

// Replaces the tick clock by m_now, so the tests set how long the button was held instead of
// waiting.
class OpenWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TickClock::setSource([this] { return m_now; });
        m_window.move(400, 300);
        m_window.show();
    }
    // The clock source captures the fixture's this pointer and must be removed before the fixture
    // is destroyed.
    void TearDown() override { TickClock::reset(); }

    ScreenOverride m_screen{1920, 1080};
    uint32_t m_now = 1000;
    OpenWindow m_window{nullptr};
    QPushButton *m_button = m_window.findChild<QPushButton *>("pushButton");
};

} // namespace

TEST_F(OpenWindowTest, OnlyAQuickClickHidesAndSignals)
{
    const struct {
        // A hold of exactly 200 ms is still a click, and 201 is the first that is not.
        uint32_t heldMs;
        bool clicks;
    } cases[] = {{0, true}, {150, true}, {200, true}, {201, false}, {5000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heldMs);
        m_window.show();
        QSignalSpy clicked(&m_window, &OpenWindow::SignalClick);
        // Around the tick count's wrap as well: the difference is unsigned.
        for (uint32_t pressedAt : {1000u, 0xffffff00u}) {
            m_now = pressedAt;
            QTest::mousePress(m_button, Qt::LeftButton);
            // 0xffffff00 lies 256 ticks before the wrap, so a hold of 5000 ends at tick 4744.
            // Unsigned subtraction still gives 5000, which is too long for a click.
            m_now = pressedAt + c.heldMs;
            QTest::mouseRelease(m_button, Qt::LeftButton);
            EXPECT_EQ(m_window.isHidden(), c.clicks);
            // A click has hidden the window, so it is shown again for the next starting tick.
            m_window.show();
        }
        EXPECT_EQ(clicked.count(), c.clicks ? 2 : 0);
    }
}

TEST_F(OpenWindowTest, LeftDragMovesTheWindow)
{
    const QPoint grip(5, 5);
    sendMouse(m_button, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    sendMouse(m_button, QEvent::MouseMove, grip + QPoint(-100, 60), Qt::NoButton, Qt::LeftButton);
    // The window keeps the grip under the pointer: 400 - 100 and 300 + 60.
    EXPECT_EQ(m_window.pos(), QPoint(300, 360));
    sendMouse(m_button, QEvent::MouseMove, grip, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(m_window.pos(), QPoint(300, 360)) << "exactly the left button drags";
}
