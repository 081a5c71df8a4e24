// The overlay's canvas on the offscreen platform: strokes, smoothing, the
// eraser, undo, redo and clear read straight from its two images, the signal
// order that the board toolbar follows, several sources and the pointers.

#include "annotation/drawsuspendball.h"
#include "annotation/remotescribblearea.h"
#include "core/screenmetrics.h"
#include "platform/globalvarstorage.h"
#include "tests/annotation/annotationtestsupport.h"

#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Black with alpha 1, not 0: the value an empty canvas pixel has in these tests. A fully
// transparent pixel would fail the comparisons.
constexpr QRgb kClear = 0x01000000;
const QColor kRed(255, 0, 0, 255);

// Gives each test a shown 400 x 300 canvas with drawing enabled, on a screen fixed at 1920 x 1080.
// The helpers feed it mouse events, and `emitted` keeps the order of its list and eraser signals.
class ScribbleAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the canvas is built, because its pointers depend on the screen width;
        // TearDown lifts it so that later tests do not inherit it.
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        m_host = std::make_unique<QWidget>();
        // Owned by m_host as its child; the raw pointer is dead once TearDown resets the host.
        canvas = new RemoteScribbleArea(m_host.get());
        canvas->resize(400, 300);
        m_host->resize(400, 300);
        m_host->show(); // a hidden widget gets its resize event only when shown
        canvas->setCanDraw(true);
        // Connected last, so nothing emitted during the set-up gets into the log.
        record();
    }
    void TearDown() override
    {
        // Takes the canvas along, while the screen override still holds.
        m_host.reset();
        ScreenMetrics::clearOverride();
    }

    // The line-state and clear emitted in the order they come.
    void record()
    {
        const auto add = [this](const char *name) {
            // No context object ties these slots to the fixture. That works because the canvas
            // dies in TearDown, before `emitted` does. The captured pointer stays valid because
            // only string literals are passed.
            return [this, name] { emitted << QString::fromLatin1(name); };
        };
        QObject::connect(canvas, &RemoteScribbleArea::CloseLastLine, add("CloseLastLine"));
        QObject::connect(canvas, &RemoteScribbleArea::OnLastLine, add("OnLastLine"));
        QObject::connect(canvas, &RemoteScribbleArea::CloseNextLine, add("CloseNextLine"));
        QObject::connect(canvas, &RemoteScribbleArea::OnNextLine, add("OnNextLine"));
        QObject::connect(canvas, &RemoteScribbleArea::cleanEraserHidden, add("cleanEraserHidden"));
    }

    void press(const QPoint &p)
    {
        sendMouse(canvas, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    }
    void move(const QPoint &p)
    {
        // A move has no button that caused it, so the left button appears only among the held
        // ones.
        sendMouse(canvas, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    void release(const QPoint &p)
    {
        // Held buttons describe the state after the event, so the released button is no longer
        // among them.
        sendMouse(canvas, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    // A horizontal stroke from x0 to x1 on row y, in steps of 10 pixels.
    void stroke(int x0, int x1, int y)
    {
        press({x0, y});
        const int step = x1 > x0 ? 10 : -10;
        // From 20 to 120 the moves go to 30, 40 and so on up to 120, so the release repeats the
        // last point. With a negative step the loop runs leftwards and stops at x1 in the same
        // way.
        for (int x = x0 + step; step > 0 ? x <= x1 : x >= x1; x += step) {
            move({x, y});
        }
        release({x1, y});
    }

    // Pixels of a horizontal 5 px stroke on row y that its pen covers fully
    // (the pen's edge runs at y - 2.5 and y + 2.5), away from the caps.
    static std::vector<QPoint> covered(int x0, int x1, int y)
    {
        std::vector<QPoint> points;
        // For a stroke from 50 to 250 on row 100 this gives x = 55, 58 ... 244 on rows 99 to 101.
        // Every third column is enough to find a gap without testing each pixel.
        for (int x = x0 + 5; x < x1 - 5; x += 3) {
            for (int row = y - 1; row <= y + 1; ++row) {
                points.emplace_back(x, row);
            }
        }
        return points;
    }

    std::unique_ptr<QWidget> m_host;
    RemoteScribbleArea *canvas = nullptr;
    // Tests clear this just before the step whose signals they compare; otherwise it holds
    // everything since SetUp.
    QStringList emitted;
};

TEST_F(ScribbleAreaTest, ImagesHaveTheCanvasSizeAndMarginAndGrowBy128)
{
    // The margin is 128 pixels each way: 400 + 128 = 528 and 300 + 128 = 428.
    EXPECT_EQ(canvas->liveImage().size(), QSize(528, 428));
    EXPECT_EQ(canvas->committedImage().size(), QSize(528, 428));
    EXPECT_EQ(canvas->liveImage().pixel(0, 0), kClear);
    EXPECT_EQ(canvas->committedImage().pixel(527, 427), kClear);

    stroke(20, 120, 40);
    canvas->resize(500, 300); // still within the margin: no growth
    EXPECT_EQ(canvas->liveImage().size(), QSize(528, 428));
    canvas->resize(600, 300); // wider than the image: the height stays at 428
    // Growth adds the margin to the new size, 600 + 128 = 728, and each dimension is judged by
    // itself: 300 still fits into 428.
    EXPECT_EQ(canvas->liveImage().size(), QSize(728, 428));
    EXPECT_EQ(canvas->committedImage().size(), QSize(728, 428));
    // What was drawn survives the growth, and the new pixels are clear.
    EXPECT_EQ(canvas->committedImage().pixel(60, 40), kRed.rgba());
    // x = 700 lies beyond the old width of 528, so this pixel exists only since the growth.
    EXPECT_EQ(canvas->committedImage().pixel(700, 40), kClear);
    canvas->resize(300, 200); // smaller: nothing shrinks
    EXPECT_EQ(canvas->committedImage().size(), QSize(728, 428));
}

TEST_F(ScribbleAreaTest, OpaqueStrokeCoversItsPixelsExactlyAndNothingBeyond)
{
    stroke(50, 250, 100);

    ASSERT_TRUE(canvas->showCommitted());
    const QImage &image = canvas->committedImage();
    for (const QPoint &p : covered(50, 250, 100)) {
        // ASSERT ends the test at the first wrong pixel instead of reporting hundreds of them.
        ASSERT_EQ(image.pixel(p), qRgba(255, 0, 0, 255)) << p.x() << "," << p.y();
    }
    // Beyond width / 2 + 2 from the line, above and below, and past the caps.
    for (int x = 40; x < 260; x += 7) {
        // The pen is 5 wide, so the limit is 5 / 2 + 2 = 4.5, and row 95 is the first whole row
        // past it.
        EXPECT_EQ(image.pixel(x, 100 - 5), kClear) << x;
        EXPECT_EQ(image.pixel(x, 100 + 5), kClear) << x;
    }
    EXPECT_EQ(image.pixel(50 - 5, 100), kClear);
    EXPECT_EQ(image.pixel(250 + 5, 100), kClear);
    EXPECT_EQ(canvas->undoList().size(), 1u);
    EXPECT_EQ(canvas->undoList().front().color, kRed);
    EXPECT_EQ(canvas->undoList().front().width, 5);
    // The log was not cleared before the stroke, so this also shows that the press adds none of
    // the recorded signals. The first name tells that the redo list is empty, the second that
    // there is something to undo.
    EXPECT_EQ(emitted, QStringList({"CloseNextLine", "OnLastLine"}));
}

TEST_F(ScribbleAreaTest, MoveWithinTwoPixelsDrawsNothingAndKeepsTheLastPoint)
{
    press({100, 100});
    // Mouse input is kept under the source name "localhost", beside the records of remote sources.
    const DrawSourceState *local = canvas->source(QStringLiteral("localhost"));
    ASSERT_NE(local, nullptr);
    // QImage shares its data until one side is painted on, so this copy keeps the old pixels when
    // the canvas draws.
    const QImage before = canvas->liveImage();

    move({104, 104}); // midpoint (102, 102): 2 pixels from the last point
    EXPECT_EQ(local->last, QPoint(100, 100));
    // The single element is the starting point set by the press; a rejected move adds no curve.
    EXPECT_EQ(local->path->elementCount(), 1);
    EXPECT_EQ(canvas->liveImage(), before);

    move({105, 100}); // midpoint (103, 100) rounds half up: 3 from (100, 100)
    // The record takes the pointer position itself, while the path ends at the midpoint. The next
    // midpoint is therefore measured from 105, not from 103.
    EXPECT_EQ(local->last, QPoint(105, 100));
    EXPECT_EQ(local->path->currentPosition(), QPointF(103, 100));
    EXPECT_NE(canvas->liveImage(), before);
    EXPECT_TRUE(local->moving);
    // Until the release the live image is the one on show, because the committed image does not
    // have the stroke yet.
    EXPECT_FALSE(canvas->showCommitted());
}

TEST_F(ScribbleAreaTest, UndoGivesBackTheImageBeforeTheStrokeAndRedoTheStroke)
{
    canvas->setPenColor(QColor(18, 68, 235));
    stroke(50, 250, 60);
    // Holds the first stroke only: the state that one undo has to bring back.
    const QImage beforeSecond = canvas->committedImage();
    canvas->setPenColor(kRed);
    stroke(50, 250, 150);
    ASSERT_EQ(canvas->undoList().size(), 2u);

    emitted.clear();
    canvas->deleteLastLine();
    // After the undo each list holds one entry, so both directions are announced as available.
    EXPECT_EQ(emitted, QStringList({"OnNextLine", "OnLastLine"}));
    EXPECT_EQ(canvas->undoList().size(), 1u);
    EXPECT_EQ(canvas->redoList().size(), 1u);
    for (const QPoint &p : covered(50, 250, 150)) {
        ASSERT_EQ(canvas->committedImage().pixel(p), beforeSecond.pixel(p));
    }
    // The first stroke must come through the undo unharmed, in its own colour and not in the pen's
    // current one.
    for (const QPoint &p : covered(50, 250, 60)) {
        ASSERT_EQ(canvas->committedImage().pixel(p), qRgba(18, 68, 235, 255));
    }

    emitted.clear();
    canvas->AddNextLine();
    EXPECT_EQ(emitted, QStringList({"CloseNextLine", "OnLastLine"}));
    EXPECT_TRUE(canvas->redoList().empty());
    for (const QPoint &p : covered(50, 250, 150)) {
        ASSERT_EQ(canvas->committedImage().pixel(p), kRed.rgba());
    }

    // Undo of everything leaves the clear image; undo of nothing stays there.
    canvas->deleteLastLine();
    // The second undo empties the undo list, so the third call below has nothing left to take.
    canvas->deleteLastLine();
    emitted.clear();
    canvas->deleteLastLine();
    // An undo without an entry still announces both states: two strokes can be redone and none
    // undone.
    EXPECT_EQ(emitted, QStringList({"OnNextLine", "CloseLastLine"}));
    EXPECT_EQ(canvas->redoList().size(), 2u);
    for (const QPoint &p : covered(50, 250, 60)) {
        ASSERT_EQ(canvas->committedImage().pixel(p), kClear);
    }
}

TEST_F(ScribbleAreaTest, PressAfterUndoEmptiesTheRedoList)
{
    stroke(50, 250, 60);
    canvas->deleteLastLine();
    ASSERT_EQ(canvas->redoList().size(), 1u);

    press({50, 150});
    // Checked between press and release: the redo list goes as soon as a new stroke begins, not
    // when it is filed.
    EXPECT_TRUE(canvas->redoList().empty());
    emitted.clear();
    move({150, 150});
    release({250, 150});
    EXPECT_EQ(emitted, QStringList({"CloseNextLine", "OnLastLine"}));

    // An eraser press does the same.
    canvas->deleteLastLine();
    // The undo refills the redo list, so the eraser press has an entry to drop.
    ASSERT_EQ(canvas->redoList().size(), 1u);
    canvas->SetCanEraserByMouse(true);
    press({50, 150});
    EXPECT_TRUE(canvas->redoList().empty());
}

TEST_F(ScribbleAreaTest, MouseErasingClearsCoveredPixelsAndUndoRestoresThem)
{
    stroke(50, 250, 100);
    canvas->SetCanEraserByMouse(true);
    // Across the stroke at x = 150, from far above to far below.
    press({150, 40});
    for (int y = 50; y <= 160; y += 10) {
        move({150, y});
    }
    emitted.clear();
    release({150, 160});
    EXPECT_EQ(emitted, QStringList({"CloseNextLine", "OnLastLine"}));
    ASSERT_EQ(canvas->undoList().size(), 2u);
    // An erase is filed like a stroke, with kClear as its colour. It has to replace pixels:
    // blended over red, an alpha of 1 in 255 would leave the red almost unchanged.
    EXPECT_EQ(canvas->undoList().back().color, QColor(0, 0, 0, 1));
    EXPECT_EQ(canvas->undoList().back().width, 30);

    // The 30-pixel eraser covers x 135..165 fully around the stroke.
    const QImage erased = canvas->committedImage();
    // Stays 7 pixels inside the eraser's edges at 135 and 165, while rows 97 to 103 take in the
    // full height of the 5-pixel stroke.
    for (int x = 142; x <= 158; ++x) {
        for (int y = 97; y <= 103; ++y) {
            ASSERT_EQ(erased.pixel(x, y), kClear) << x << "," << y;
        }
    }
    EXPECT_EQ(erased.pixel(100, 100), kRed.rgba()); // outside the eraser

    canvas->deleteLastLine();
    for (int x = 142; x <= 158; x += 2) {
        ASSERT_EQ(canvas->committedImage().pixel(x, 100), kRed.rgba()) << x;
    }
    // Redo draws the erase again, replacing the ink.
    canvas->AddNextLine();
    EXPECT_EQ(canvas->committedImage().pixel(150, 100), kClear);
}

TEST_F(ScribbleAreaTest, ClearEmptiesBothListsTurnsTheEraserOffAndShowsThePen)
{
    stroke(50, 250, 60);
    stroke(50, 250, 150);
    // Leaves one entry in each list, so the clear has both to empty.
    canvas->deleteLastLine();
    canvas->SetCanEraserByMouse(true);
    // Created after the eraser was switched on, so it counts only what clearImage emits.
    QSignalSpy cursor(canvas, &RemoteScribbleArea::signalCursor);

    emitted.clear();
    canvas->clearImage();
    EXPECT_EQ(emitted, QStringList({"cleanEraserHidden", "CloseNextLine", "CloseLastLine"}));
    EXPECT_TRUE(canvas->undoList().empty());
    EXPECT_TRUE(canvas->redoList().empty());
    EXPECT_FALSE(canvas->eraseByMouse());
    ASSERT_EQ(cursor.count(), 1);
    EXPECT_FALSE(cursor.at(0).at(0).toBool());
    // 32 x 32 is the pen's pointer at this screen width; the eraser's would be 40 x 40.
    EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(32, 32));
    for (const QImage *image : {&canvas->liveImage(), &canvas->committedImage()}) {
        EXPECT_EQ(image->pixel(150, 60), kClear);
        EXPECT_EQ(image->pixel(150, 150), kClear);
    }
    // The source records stay.
    EXPECT_NE(canvas->source(QStringLiteral("localhost")), nullptr);
}

TEST_F(ScribbleAreaTest, ReleaseWhileDrawingIsDisabledClearsHidesAndAsksForTheBall)
{
    GlobalVarStorage::instance()->globalVar()->values->annotatorPen = 1;
    // Hidden first, so that its being visible below can only come from the release.
    DrawSuspendBall::instance()->hide();
    stroke(50, 250, 60);
    canvas->setCanDraw(false);
    QSignalSpy hidden(canvas, &RemoteScribbleArea::signalHideDrawWindow);

    // No press comes before it and it is the right button: with drawing disabled, this release
    // alone triggers the clean-up.
    sendMouse(canvas, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(canvas->undoList().empty());
    EXPECT_EQ(canvas->committedImage().pixel(150, 60), kClear);
    EXPECT_TRUE(DrawSuspendBall::instance()->isVisible());
    // The ball is shared by the whole process, so it must not stay on screen for the next test.
    DrawSuspendBall::instance()->hide();

    // Presses and moves do nothing while disabled.
    press({50, 150});
    move({150, 150});
    // The record exists from the stroke drawn before disabling, so the pointer is not null here.
    EXPECT_FALSE(canvas->source(QStringLiteral("localhost"))->moving);
}

TEST_F(ScribbleAreaTest, TwoSourcesDrawApartAndCommitOnlyAfterTheLastRelease)
{
    const QString a = QStringLiteral("10.0.0.2");
    const QString b = QStringLiteral("10.0.0.3");
    canvas->DrawPrepare(DrawPen{QColor(18, 68, 235), 4}, a);
    canvas->DrawPrepare(DrawPen{QColor(81, 225, 10), 6}, b);
    canvas->drawEvent(DrawEvent{DrawPress, {50, 60}}, a);
    canvas->drawEvent(DrawEvent{DrawPress, {50, 150}}, b);
    // The moves alternate between the sources, so a last point or path shared by the two would
    // join the rows.
    for (int x = 60; x <= 250; x += 10) {
        canvas->drawEvent(DrawEvent{DrawMove, {x, 60}}, a);
        canvas->drawEvent(DrawEvent{DrawMove, {x, 150}}, b);
    }
    canvas->drawEvent(DrawEvent{DrawRelease, {250, 60}}, a);
    // Source b is still drawing, so the first release must not switch the view to the committed
    // image.
    EXPECT_FALSE(canvas->showCommitted());
    EXPECT_TRUE(canvas->source(b)->moving);
    canvas->drawEvent(DrawEvent{DrawRelease, {250, 150}}, b);
    EXPECT_TRUE(canvas->showCommitted());

    ASSERT_EQ(canvas->undoList().size(), 2u);
    EXPECT_EQ(canvas->undoList().at(0).color, QColor(18, 68, 235));
    EXPECT_EQ(canvas->undoList().at(0).width, 4);
    EXPECT_EQ(canvas->undoList().at(1).color, QColor(81, 225, 10));
    EXPECT_EQ(canvas->undoList().at(1).width, 6);
    EXPECT_EQ(canvas->committedImage().pixel(150, 60), qRgba(18, 68, 235, 255));
    EXPECT_EQ(canvas->committedImage().pixel(150, 150), qRgba(81, 225, 10, 255));
    // Row 105 lies midway between rows 60 and 150; ink here would mean that the strokes had been
    // connected.
    EXPECT_EQ(canvas->committedImage().pixel(150, 105), kClear);

    // Unknown types, and sources without a record or a path, change nothing.
    canvas->drawEvent(DrawEvent{6, {10, 10}}, a);
    canvas->drawEvent(DrawEvent{}, a);
    canvas->drawEvent(DrawEvent{DrawMove, {10, 10}}, QStringLiteral("nobody"));
    // Creates a record without a path, since no press follows; the release must cope with that and
    // file nothing.
    canvas->DrawPrepare(DrawPen{kRed, 3}, QStringLiteral("prepared"));
    canvas->drawEvent(DrawEvent{DrawRelease, {10, 10}}, QStringLiteral("prepared"));
    EXPECT_EQ(canvas->undoList().size(), 2u);
}

TEST_F(ScribbleAreaTest, SourceWithoutPrepareTakesTheLocalPenAndForeignEraseFilesNoEntry)
{
    canvas->setPenColor(QColor(235, 30, 235));
    // No DrawPrepare is sent for the remote source, so this width and the colour above are what
    // its stroke must take.
    canvas->penWidth = 7;
    const QString remote = QStringLiteral("remote");
    canvas->drawEvent(DrawEvent{DrawPress, {50, 100}}, remote);
    canvas->drawEvent(DrawEvent{DrawMove, {150, 100}}, remote);
    canvas->drawEvent(DrawEvent{DrawRelease, {250, 100}}, remote);
    ASSERT_EQ(canvas->undoList().size(), 1u);
    EXPECT_EQ(canvas->undoList().front().color, QColor(235, 30, 235));
    EXPECT_EQ(canvas->undoList().front().width, 7);

    // Erasing from another source while the mouse does not erase: the pixels
    // go, the closing segment with them, and no entry is filed.
    canvas->drawEvent(DrawEvent{EraserPress, {150, 60}}, remote);
    canvas->drawEvent(DrawEvent{EraserMove, {150, 80}}, remote);
    // Only this closing segment reaches the ink. The move to y = 80 covers down to 80 + 15 = 95,
    // while the stroke on row 100 starts at 97.5.
    canvas->drawEvent(DrawEvent{EraserRelease, {150, 140}}, remote);
    EXPECT_EQ(canvas->undoList().size(), 1u);
    EXPECT_EQ(canvas->committedImage().pixel(150, 100), kClear);
    EXPECT_EQ(canvas->committedImage().pixel(150, 130), kClear);
}

TEST_F(ScribbleAreaTest, HalfTransparentPenDoesNotBuildUpOnTheLiveImage)
{
    canvas->setPenColor(QColor(255, 0, 0, 128));
    canvas->penWidth = 12;
    // Back and forth over the same row: the segments overlap many times.
    press({50, 100});
    for (int pass = 0; pass < 3; ++pass) {
        for (int x = 60; x <= 250; x += 10) {
            // The middle pass runs backwards: x = 60 gives 240 and x = 250 gives 50, so the row is
            // covered three times.
            move({pass % 2 ? 300 - x : x, 100});
        }
    }
    ASSERT_FALSE(canvas->showCommitted());
    for (int x = 80; x <= 220; x += 10) {
        const QRgb pixel = canvas->liveImage().pixel(x, 100);
        // A second blend of the same colour would raise the alpha from 128 to about 192, so 128
        // shows that each pixel was inked once.
        ASSERT_EQ(qAlpha(pixel), 128) << x;
        ASSERT_EQ(qRed(pixel), 255) << x;
    }
}

// The pointer sizes and hot spots expected at one screen width, in pixels.
struct PointerCase {
    int screenWidth;
    int penSide;
    QPoint penHotSpot;
    int eraserSide;
    QPoint eraserHotSpot;
};

class ScribbleAreaPointerTest : public ScribbleAreaTest,
                                public ::testing::WithParamInterface<PointerCase>
{
};

TEST_P(ScribbleAreaPointerTest, PointersFollowTheScreenWidth)
{
    const PointerCase &c = GetParam();
    // Replaces the override from SetUp when the canvas already exists, so the sizes must be worked
    // out when a pointer is set. The height follows as 16:9: 1920 gives 1080 and 3840 gives 2160.
    ScreenMetrics::setOverride(QRect(0, 0, c.screenWidth, c.screenWidth * 9 / 16));
    for (const QColor &colour : {QColor(255, 255, 255), QColor(21, 245, 250), kRed}) {
        canvas->setPenColor(colour);
        EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(c.penSide, c.penSide));
        EXPECT_EQ(canvas->cursor().hotSpot(), c.penHotSpot);
    }
    // The red tip is red where the pen's colour band lies.
    const QImage tip = canvas->cursor().pixmap().toImage();
    // Scales with the image: (16, 14) for a side of 32 and (32, 28) for 64.
    EXPECT_EQ(QColor(tip.pixel(c.penSide / 2, c.penSide * 7 / 16)).red(), 255);

    QSignalSpy cursor(canvas, &RemoteScribbleArea::signalCursor);
    canvas->SetCanEraserByMouse(true);
    EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(c.eraserSide, c.eraserSide));
    EXPECT_EQ(canvas->cursor().hotSpot(), c.eraserHotSpot);
    canvas->uninitCursor();
    // Qt keeps this attribute while a widget has a pointer of its own, so false means that it
    // falls back to its parent's.
    EXPECT_FALSE(canvas->testAttribute(Qt::WA_SetCursor));
    canvas->SetCanEraserByMouse(false);
    // uninitCursor emits no signalCursor; the two come from switching the eraser on and off.
    ASSERT_EQ(cursor.count(), 2);
    EXPECT_TRUE(cursor.at(0).at(0).toBool());
    EXPECT_FALSE(cursor.at(1).at(0).toBool());

    // A colour without a pen-tip image leaves the default pointer.
    canvas->setPenColor(QColor(1, 2, 3));
    EXPECT_FALSE(canvas->testAttribute(Qt::WA_SetCursor));
}

// All sizes and hot spots double with the width, for example (5, 25) to (10, 50).
INSTANTIATE_TEST_SUITE_P(Screens, ScribbleAreaPointerTest,
                         ::testing::Values(PointerCase{1920, 32, {5, 25}, 40, {20, 30}},
                                           PointerCase{3840, 64, {10, 50}, 80, {40, 60}}));

} // namespace
