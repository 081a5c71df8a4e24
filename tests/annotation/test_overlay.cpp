// The overlay window, the floating ball and board saving on the offscreen
// platform: what each annotatorPen value opens and closes, the toolbar
// buttons, the text commands, the ball's geometry and gestures, and the
// board picture through a save dialog that the test answers.

#include "annotation/boardsave.h"
#include "annotation/drawboardtoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "annotation/drawsuspendball.h"
#include "annotation/remotedrawwindow.h"
#include "annotation/remotescribblearea.h"
#include "core/screenmetrics.h"
#include "platform/globalvarstorage.h"
#include "platform/screencapture.h"
#include "platform/windowtopmost.h"
#include "tests/annotation/annotationtestsupport.h"
#include "tests/support/mouseclick.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace
{

// A screen of one colour, of the size asked for.
class SolidScreenCapture : public ScreenCapture
{
public:
    // Fills width * height pixels of four bytes with no gap between rows, so the caller's buffer
    // must hold that much. The value 0x00336699 is red 0x33, green 0x66 and blue 0x99, which the
    // JPEG test further down looks for in the saved picture.
    bool grabRect(const QRect &rect, uint8_t *dst) override
    {
        auto *pixels = reinterpret_cast<uint32_t *>(dst);
        std::fill(pixels, pixels + size_t(rect.width()) * size_t(rect.height()), 0x00336699u);
        return true;
    }
    // The other two ways of grabbing report failure, so a picture can come from grabRect alone.
    bool grabRectInPlace(const QRect &, const uint8_t **, int *) override { return false; }
    bool grabWindow(HWND, QSize *, std::vector<uint8_t> *, WindowSource *) override
    {
        return false;
    }
};

// A reference into storage that outlives a single test. A value changed through it stays changed,
// which is why the fixture sets annotatorPen both before and after each test.
GlobalVar &globalVar()
{
    return *GlobalVarStorage::instance()->globalVar();
}

// Answers the save dialog: records each call and what the overlay and the
// ball showed meanwhile, then returns `answer`, or keeps the dialog open
// (its answer in `held`) while `hold` is set.
struct DialogAnswer {
    // One call of the dialog, with the two visibilities as they were at that moment. They cannot
    // be checked afterwards, since the windows are shown again once the dialog is answered.
    struct Call {
        QWidget *parent;
        QString caption;
        QString proposed;
        QString filter;
        bool boardVisible;
        bool ballVisible;
    };
    // The path handed back as the person's choice; empty stands for a cancelled dialog.
    QString answer;
    std::vector<Call> calls;
    // Stays null in tests without an overlay, and boardVisible is then recorded as false.
    DrawBoardToolBar *board = nullptr;
    bool hold = false;
    // Unanswered dialogs in the order they opened: held[0] belongs to calls[0] as long as hold was
    // set from the start. The test answers one by calling it with a path.
    std::vector<BoardSave::Answer> held;
};

// Replaces the screen, the screen grabber and the save dialog, so that windows and saves run
// without a real display or a person. The replacements are global, so TearDown must take each one
// out again.
class AnnotationWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before any window of the test is built, because the overlay and the ball take
        // their geometry from these measures.
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        ScreenCapture::setFactory([] { return std::make_unique<SolidScreenCapture>(); });
        globalVar().values->annotatorPen = 1;
        // The lambda holds a pointer to this fixture, which gtest destroys after the test.
        // TearDown therefore has to remove it.
        BoardSave::setSaveDialog([this](QWidget *parent, const QString &caption,
                                        const QString &proposed, const QString &filter,
                                        const BoardSave::Answer &answer) {
            // Recorded before the answer is given, since answering brings the hidden windows back.
            dialog.calls.push_back({parent, caption, proposed, filter,
                                    dialog.board && dialog.board->isVisible(),
                                    DrawSuspendBall::instance()->isVisible()});
            if (dialog.hold) {
                dialog.held.push_back(answer);
                return;
            }
            answer(dialog.answer);
        });
        // This ball is one object for the whole process, so an earlier test may have left it
        // visible.
        DrawSuspendBall::instance()->hide();
    }
    void TearDown() override
    {
        BoardSave::setSaveDialog({});
        BoardSave::setClock({});
        ScreenCapture::setFactory({});
        ScreenMetrics::clearOverride();
        globalVar().values->annotatorPen = 1;
        DrawSuspendBall::instance()->hide();
    }

    DialogAnswer dialog;
};

class OverlayTest : public AnnotationWindowTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the overlay is built over the 1920x1080 screen that it sets.
        AnnotationWindowTest::SetUp();
        overlay = std::make_unique<RemoteDrawWindow>();
        canvas = overlay->canvas();
        // The overlay owns these children. The plain pointers are valid until TearDown resets it.
        board = overlay->findChild<DrawBoardToolBar *>();
        eraser = overlay->findChild<DrawEraserToolBar *>();
        penStyle = overlay->findChild<DrawPenStyleToolBar *>();
        dialog.board = board;
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the three
        // pointers without checking them.
        ASSERT_TRUE(board && eraser && penStyle);
    }
    void TearDown() override
    {
        // The overlay goes while the screen and dialog replacements are still in place; the base
        // then removes them.
        overlay.reset();
        AnnotationWindowTest::TearDown();
    }

    // Looks a button up by its object name and returns null when the board has none of that name.
    QPushButton *button(const char *name) const
    {
        return board->findChild<QPushButton *>(QLatin1String(name));
    }
    // A stroke along row 100 from x 100 to 300. The last argument is the set of buttons held after
    // the event, so the release passes none. The point (200, 100) lies in the middle of the stroke
    // and is used to tell whether ink is there.
    void drawStroke()
    {
        sendMouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseButtonRelease, {300, 100}, Qt::LeftButton, Qt::NoButton);
    }

    std::unique_ptr<RemoteDrawWindow> overlay;
    RemoteScribbleArea *canvas = nullptr;
    DrawBoardToolBar *board = nullptr;
    DrawEraserToolBar *eraser = nullptr;
    DrawPenStyleToolBar *penStyle = nullptr;
};

TEST_F(OverlayTest, StartsHiddenOverThePrimaryScreenWithItsHandleFiled)
{
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(board->isHidden());
    EXPECT_TRUE(eraser->isHidden());
    EXPECT_FALSE(canvas->canDraw());
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(overlay->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(overlay->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(globalVar().maps->windowHandle(RemoteDrawWindow::kWindowHandleId),
              HWND(overlay->winId()));
    EXPECT_EQ(overlay->centralWidget(), canvas);
}

TEST_F(OverlayTest, PenOneOpensWithTheBoardAndClosesFromItsCloseButton)
{
    // Blue pen, erasing on and ball visible are each the opposite of what opening should leave.
    // Without them the checks below could pass on an overlay that resets nothing.
    canvas->setPenColor(QColor(18, 68, 235));
    canvas->SetCanEraserByMouse(true);
    DrawSuspendBall::instance()->show();

    overlay->LocalShowDrawBoard(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(board->isVisible());
    EXPECT_TRUE(eraser->isHidden());
    EXPECT_FALSE(DrawSuspendBall::instance()->isVisible());
    EXPECT_TRUE(canvas->canDraw());
    EXPECT_FALSE(canvas->eraseByMouse());
    EXPECT_EQ(canvas->penColor(), QColor(255, 0, 0, 255));
    EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);

    drawStroke();
    ASSERT_EQ(canvas->undoList().size(), 1u);
    ASSERT_TRUE(clickWithMouse(button("btn_close")));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(board->isHidden());
    EXPECT_TRUE(penStyle->isHidden());
    EXPECT_FALSE(canvas->canDraw());
    // The close step drops the pointer; the clear after it puts the pen
    // back for the next opening.
    EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
    EXPECT_TRUE(canvas->undoList().empty());
    // The value is black with an alpha of 1 out of 255, not 0: a cleared canvas is almost but not
    // fully transparent. The point is the middle of the stroke drawn above.
    EXPECT_EQ(canvas->committedImage().pixel(200, 100), 0x01000000u);
    EXPECT_TRUE(DrawSuspendBall::instance()->isVisible());
}

TEST_F(OverlayTest, PenZeroShowsOnlyTheCanvasAndTheBallStaysHidden)
{
    globalVar().values->annotatorPen = 0;
    // Set up before the opening, so the count of 1 at the end covers the whole round, opening and
    // closing together.
    QSignalSpy allHidden(DrawSuspendBall::instance(), &DrawSuspendBall::allTollBarHidden);
    overlay->LocalShowDrawBoard(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(board->isHidden());
    EXPECT_FALSE(canvas->canDraw());
    EXPECT_FALSE(canvas->testAttribute(Qt::WA_SetCursor));

    // With drawing off, a click on the canvas closes the overlay instead of leaving ink.
    sendMouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(DrawSuspendBall::instance()->isVisible());
    EXPECT_EQ(allHidden.count(), 1);
}

TEST_F(OverlayTest, OtherPenValuesChangeNoToolbarAndTheBallComesBack)
{
    globalVar().values->annotatorPen = 2;
    // Opening with pen 1 sets red, so a blue that survives shows that this branch leaves the pen
    // alone.
    canvas->setPenColor(QColor(18, 68, 235));
    overlay->LocalShowDrawBoard(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(board->isHidden());
    EXPECT_FALSE(canvas->canDraw());
    EXPECT_EQ(canvas->penColor(), QColor(18, 68, 235)); // not set to red

    // A release without a press before it is enough to close the overlay while drawing is off.
    sendMouse(canvas, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(DrawSuspendBall::instance()->isVisible());

    // Closing by the slot changes no toolbar either.
    overlay->LocalShowDrawBoard(true);
    overlay->LocalShowDrawBoard(false);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(board->isHidden());
}

TEST_F(OverlayTest, EraserButtonShowsTheEraserAndTheSecondPressOnlyHidesIt)
{
    overlay->LocalShowDrawBoard(true);
    // Despite its name, btn_clear drives the eraser. The first press shows the eraser toolbar and
    // turns erasing on; the second hides the toolbar and leaves erasing on.
    ASSERT_TRUE(clickWithMouse(button("btn_clear")));
    EXPECT_TRUE(eraser->isVisible());
    EXPECT_TRUE(canvas->eraseByMouse());
    EXPECT_TRUE(penStyle->isHidden());
    ASSERT_TRUE(clickWithMouse(button("btn_clear")));
    EXPECT_TRUE(eraser->isHidden());
    EXPECT_TRUE(canvas->eraseByMouse());

    // The pen button turns erasing off and shows the pen style toolbar.
    ASSERT_TRUE(clickWithMouse(button("btn_open")));
    EXPECT_TRUE(penStyle->isVisible());
    EXPECT_FALSE(canvas->eraseByMouse());
    // A press on the canvas hides it again.
    sendMouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(penStyle->isHidden());
}

TEST_F(OverlayTest, PenStyleChoicesReachTheCanvas)
{
    overlay->LocalShowDrawBoard(true);
    // The values are set on the toolbar and read from the canvas, so this checks the connection
    // between the two that the overlay makes.
    penStyle->setStyleColor(QColor(81, 225, 10));
    EXPECT_EQ(canvas->penColor(), QColor(81, 225, 10));
    penStyle->setStyleWidth(8);
    EXPECT_EQ(canvas->penWidth, 8);
}

TEST_F(OverlayTest, TwoSavesOpenTwoDialogsAndTheBoardComesBackAfterEach)
{
    overlay->LocalShowDrawBoard(true);
    dialog.answer.clear(); // cancelled: nothing written
    for (int save = 1; save <= 2; ++save) {
        ASSERT_TRUE(clickWithMouse(button("btn_save")));
        // The board disappears within the click, while the dialog opens later from the event loop.
        // That gap is why the dialog has to be waited for.
        EXPECT_TRUE(board->isHidden());
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(dialog.calls.size()) == save; }, 5000));
        // The replacement dialog answers inside its own call, so the board is back by the time the
        // call is counted.
        EXPECT_TRUE(board->isVisible());
    }
    for (const DialogAnswer::Call &call : dialog.calls) {
        EXPECT_EQ(call.parent, overlay.get());
        EXPECT_FALSE(call.boardVisible); // not in the picture
        EXPECT_EQ(call.caption, QStringLiteral("OvelaBoard"));
        EXPECT_EQ(call.filter, QStringLiteral("jpg File (*.jpg)"));
        EXPECT_TRUE(call.proposed.startsWith(BoardSave::defaultBoardFolder()));
    }
    EXPECT_TRUE(eraser->isHidden());
    EXPECT_TRUE(penStyle->isHidden());
    EXPECT_TRUE(QDir(BoardSave::defaultBoardFolder()).exists());
    // A cancelled save may create the folder but must leave no file in it.
    EXPECT_TRUE(QDir(BoardSave::defaultBoardFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(OverlayTest, DrawPointTextScalesFromTheRemoteSpace)
{
    QSignalSpy points(overlay.get(), &RemoteDrawWindow::Signal_draw_point);
    // The fields are type, x and y. The 1920x1080 screen is 1.5 times the remote space of
    // 1280x720, so 640 becomes 960 and 360 becomes 540.
    overlay->ClientDrawPoint(QStringLiteral("2 640 360"), QStringLiteral("peer"));
    ASSERT_EQ(points.count(), 1);
    const auto event = points.at(0).at(0).value<DrawEvent>();
    EXPECT_EQ(event.type, DrawMove);
    EXPECT_EQ(event.pos, QPoint(960, 540));
    EXPECT_EQ(points.at(0).at(1).toString(), QStringLiteral("peer"));

    // Fields that do not parse read 0; wrong part counts are ignored.
    overlay->ClientDrawPoint(QStringLiteral("0 x 720"), QStringLiteral("peer"));
    ASSERT_EQ(points.count(), 2);
    EXPECT_EQ(points.at(1).at(0).value<DrawEvent>().pos, QPoint(0, 1080));
    // These split into one, two, four and four parts. In the last one the doubled space makes an
    // empty part of its own.
    for (const char *text : {"", "2 640", "2 640 360 1", "2  640 360"}) {
        overlay->ClientDrawPoint(QString::fromLatin1(text), QStringLiteral("peer"));
    }
    EXPECT_EQ(points.count(), 2);
}

TEST_F(OverlayTest, PenStyleTextSetsTheSourcePenAndQueuesShowingTheWindow)
{
    const QString peer = QStringLiteral("peer");
    // The first field is the colour as one decimal number: 16711680 is 0xFF0000, red. The second
    // is the width.
    overlay->ClientSetPenStyle(QStringLiteral("16711680 8"), peer);
    const DrawSourceState *state = canvas->source(peer);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->color, QColor(255, 0, 0, 255));
    EXPECT_EQ(state->width, 8);
    EXPECT_TRUE(overlay->isHidden()); // queued, not yet run
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isVisible(); }, 5000));

    // The pen then draws through the point commands.
    overlay->ClientDrawPoint(QStringLiteral("0 100 100"), peer);
    overlay->ClientDrawPoint(QStringLiteral("2 200 100"), peer);
    overlay->ClientDrawPoint(QStringLiteral("1 300 100"), peer);
    ASSERT_EQ(canvas->undoList().size(), 1u);
    EXPECT_EQ(canvas->undoList().front().width, 8);

    // A single field is ignored and creates no source. A third one does no harm, unlike in the
    // point text, which needs exactly three parts; 65280 is 0x00FF00, green.
    overlay->ClientSetPenStyle(QStringLiteral("255"), QStringLiteral("other"));
    EXPECT_EQ(canvas->source(QStringLiteral("other")), nullptr);
    overlay->ClientSetPenStyle(QStringLiteral("65280 3 extra"), QStringLiteral("other"));
    ASSERT_NE(canvas->source(QStringLiteral("other")), nullptr);
    EXPECT_EQ(canvas->source(QStringLiteral("other"))->color, QColor(0, 255, 0));
}

TEST_F(OverlayTest, ClientShowWindowShowsOrClearsAndKeepsTheBallOnTop)
{
    QSignalSpy cleared(overlay.get(), &RemoteDrawWindow::Signal_draw_clear);
    overlay->ClientShowWindow(true);
    EXPECT_TRUE(overlay->isVisible());
    // The desktop draw toolbar is hidden: the board stays as it was.
    EXPECT_TRUE(board->isHidden());
    EXPECT_EQ(cleared.count(), 0);

    drawStroke(); // drawing is off: the release closes the overlay
    EXPECT_TRUE(overlay->isHidden());
    // The overlay is already hidden here, yet the request to hide still sends the clear signal.
    overlay->ClientShowWindow(false);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(overlay->isHidden());

    // Without a window system there is nothing to raise; still 0.
    EXPECT_EQ(setWindowTopmost(HWND(DrawSuspendBall::instance()->winId())), 0);
}

// The ball of its own, on a screen of the given size.
class BallTest : public AnnotationWindowTest
{
protected:
    // The size must be set before the ball is built, as the ball takes its geometry from it. A
    // ball made earlier keeps its own: the small one below is still 60 pixels wide after the large
    // one exists. These balls are separate from the shared instance.
    std::unique_ptr<DrawSuspendBall> makeBall(const QSize &screen)
    {
        ScreenMetrics::setOverride(QRect(QPoint(0, 0), screen));
        return std::make_unique<DrawSuspendBall>();
    }
    // A mouse event at a screen position; the local position follows the
    // ball's place at that moment.
    static void send(DrawSuspendBall *ball, QEvent::Type type, const QPoint &global,
                     Qt::MouseButton button, Qt::MouseButtons held)
    {
        // With the ball at (1860, 930), a press at (1890, 960) has the local position (30, 30).
        // sendEvent delivers at once, so the ball's place can be checked on the next statement.
        QMouseEvent event(type, QPointF(global - ball->pos()), QPointF(global), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(ball, &event);
    }
};

TEST_F(BallTest, SitsAtTheRightEdgeSizedByTheScreenWidth)
{
    const auto small = makeBall({1920, 1080});
    // The side is 60 on a 1920 wide screen, so x is 1920 - 60 = 1860. At twice the width the side
    // is 120 and x is 3840 - 120 = 3720.
    EXPECT_EQ(small->geometry(), QRect(1860, 930, 60, 60));
    EXPECT_FALSE(small->isVisible());
    const auto large = makeBall({3840, 2160});
    EXPECT_EQ(large->geometry(), QRect(3720, 1860, 120, 120));
    EXPECT_TRUE(large->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(large->testAttribute(Qt::WA_TranslucentBackground));

    // The pen button's face fills it: a blue disc with a white pen, and
    // clear corners.
    small->show();
    const QImage face = small->grab().toImage();
    ASSERT_EQ(face.size(), QSize(60, 60));
    // This point is 20 pixels left of the centre, on the disc but beside the pen.
    const QColor disc = face.pixelColor(10, 30);
    EXPECT_GT(disc.blue(), 200) << disc.name().toStdString();
    EXPECT_LT(disc.red(), 80);
    EXPECT_EQ(face.pixelColor(0, 0).alpha(), 0);
    small->hide();
}

TEST_F(BallTest, ClickOpensTheOverlayAndDragSlidesAlongTheEdge)
{
    const auto ball = makeBall({1920, 1080});
    ball->show();
    QSignalSpy open(ball.get(), &DrawSuspendBall::signalLocalShowDraw);

    // 10 pixels of travel is still a click.
    send(ball.get(), QEvent::MouseButtonPress, {1890, 960}, Qt::LeftButton, Qt::LeftButton);
    send(ball.get(), QEvent::MouseMove, {1880, 950}, Qt::NoButton, Qt::LeftButton);
    send(ball.get(), QEvent::MouseButtonRelease, {1880, 950}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(open.count(), 1);
    EXPECT_TRUE(open.at(0).at(0).toBool());
    EXPECT_FALSE(ball->isVisible());

    // 11 pixels moves it, only vertically, and opens nothing.
    ball->show();
    ball->move(1860, 930);
    send(ball.get(), QEvent::MouseButtonPress, {1890, 960}, Qt::LeftButton, Qt::LeftButton);
    // The pointer goes 20 left and 11 up. The ball follows in y alone: 930 - 11 = 919, with x
    // still 1860.
    send(ball.get(), QEvent::MouseMove, {1870, 949}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(ball->pos(), QPoint(1860, 919));
    send(ball.get(), QEvent::MouseButtonRelease, {1870, 949}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(open.count(), 1);
    EXPECT_TRUE(ball->isVisible());

    // Clamped at the top and at H - 60 * H / 1080.
    send(ball.get(), QEvent::MouseButtonPress, {1890, 949}, Qt::LeftButton, Qt::LeftButton);
    send(ball.get(), QEvent::MouseMove, {100, -500}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(ball->pos(), QPoint(1860, 0));
    send(ball.get(), QEvent::MouseMove, {100, 5000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(ball->pos(), QPoint(1860, 1020));
    send(ball.get(), QEvent::MouseButtonRelease, {100, 5000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(open.count(), 1);
}

TEST_F(BallTest, PenZeroKeepsTheBallHiddenAndHidesTheTools)
{
    const auto ball = makeBall({1920, 1080});
    QSignalSpy allHidden(ball.get(), &DrawSuspendBall::allTollBarHidden);
    globalVar().values->annotatorPen = 0;
    // With pen 0 the argument makes no difference: true and false both hide the ball and send the
    // signal once.
    ball->setBallVisible(true);
    EXPECT_FALSE(ball->isVisible());
    EXPECT_EQ(allHidden.count(), 1);
    // Shown directly, past setBallVisible, so that there is something for the next call to hide.
    ball->show();
    ball->setBallVisible(false);
    EXPECT_FALSE(ball->isVisible());
    EXPECT_EQ(allHidden.count(), 2);

    // With another pen value the argument decides and no signal is sent, so the count stays at 2.
    globalVar().values->annotatorPen = 2;
    ball->setBallVisible(true);
    EXPECT_TRUE(ball->isVisible());
    ball->setBallVisible(false);
    EXPECT_FALSE(ball->isVisible());
    EXPECT_EQ(allHidden.count(), 2);
}

TEST_F(BallTest, SavesWithinOneSecondProposeOneNameAndCancelWritesNothing)
{
    const auto ball = makeBall({1920, 1080});
    ball->show();
    int tick = 0;
    BoardSave::setClock([&tick] {
        // 15:45:02.100, then 15:45:02.900: the same second.
        return QDateTime(QDate(2024, 1, 31), QTime(15, 45, 2, 100 + 800 * (tick++ % 2)));
    });
    dialog.answer.clear();
    for (int save = 1; save <= 2; ++save) {
        // Called by name through the meta object. The call returns false if no such slot exists,
        // so a renamed slot fails here.
        ASSERT_TRUE(QMetaObject::invokeMethod(ball.get(), "slot_desktop_save"));
        EXPECT_FALSE(ball->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(dialog.calls.size()) == save; }, 5000));
        EXPECT_TRUE(ball->isVisible()); // restored after a cancel too
    }
    // The name holds the date and the time to the second: 31 January 2024, 15:45:02 gives
    // 20240131_154502. It is joined straight to the folder, which therefore has to end in a
    // separator.
    const QString expected =
        BoardSave::defaultBoardFolder() + QStringLiteral("OvelaBoard_20240131_154502.jpg");
    EXPECT_EQ(dialog.calls.at(0).proposed, expected);
    EXPECT_EQ(dialog.calls.at(1).proposed, expected);
    EXPECT_EQ(dialog.calls.at(0).parent, ball.get());
    EXPECT_FALSE(dialog.calls.at(0).ballVisible);
    EXPECT_EQ(ball->boardNames().boardFileName, QStringLiteral("OvelaBoard_20240131_154502.jpg"));
    EXPECT_FALSE(QFile::exists(expected));
    // The default folder must lie inside the test's own directory, so that saving in a test cannot
    // touch the user's files.
    EXPECT_TRUE(BoardSave::defaultBoardFolder().startsWith(TestEnvironment::privateRoot()));
}

// A save asked while the last one's dialog is up: its dialog waits for the
// person's answer to that one, and the ball comes back after each.
TEST_F(BallTest, ASaveAskedWhileItsDialogIsUpWaitsForTheAnswer)
{
    const auto ball = makeBall({1920, 1080});
    ball->show();
    // From here the dialogs stay unanswered and their answers collect in held.
    dialog.hold = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(ball.get(), "slot_desktop_save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.calls.size() == 1; }, 5000));
    ASSERT_TRUE(QMetaObject::invokeMethod(ball.get(), "slot_desktop_save"));
    QTest::qWait(300); // past the save's own delay
    EXPECT_EQ(dialog.calls.size(), 1U) << "a second dialog opened over the first";
    EXPECT_FALSE(ball->isVisible());
    // The empty path cancels the first dialog, which lets the waiting second one open.
    dialog.held.at(0)(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.calls.size() == 2; }, 5000));
    dialog.held.at(1)(QString());
    EXPECT_TRUE(ball->isVisible());
    // Time for a third dialog to appear if a request had been counted twice; two saves must give
    // exactly two.
    QTest::qWait(300);
    EXPECT_EQ(dialog.calls.size(), 2U);
}

TEST_F(BallTest, ChosenPathGetsAJpegOfTheScreenAndAnUnwritableOneIsLogged)
{
    const auto ball = makeBall({1920, 1080});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    dialog.answer = folder.filePath(QStringLiteral("board.jpg"));
    // Called directly, without the slot and its delay. The file is read right after the call, so
    // the save must be finished when it returns.
    BoardSave::save(ball.get());
    QImageReader reader(dialog.answer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage picture = reader.read();
    ASSERT_EQ(picture.size(), QSize(1920, 1080));
    const QColor centre = picture.pixelColor(960, 540);
    // JPEG is lossy, so each channel may be off by 4: red 0x33 is 51, and 47 to 55 passes.
    EXPECT_NEAR(centre.red(), 0x33, 4);
    EXPECT_NEAR(centre.green(), 0x66, 4);
    EXPECT_NEAR(centre.blue(), 0x99, 4);

    // Below a regular file nothing can be written: said in the log.
    QFile blocker(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialog.answer = folder.filePath(QStringLiteral("plain/board.jpg"));
    // Made after the first save, so the lines checked below come from the failing one.
    LogCapture log;
    BoardSave::save(ball.get());
    EXPECT_FALSE(QFile::exists(dialog.answer));
    bool logged = false;
    for (const QString &line : log.lines()) {
        // One line must both be a warning and name the path; the two found on separate lines do
        // not count.
        logged =
            logged || (line.startsWith(QStringLiteral("WARN")) && line.contains(dialog.answer));
    }
    EXPECT_TRUE(logged) << log.lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
