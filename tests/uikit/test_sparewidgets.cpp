// The spare kit widgets: the IPv4 editor, the frameless helper, the animated
// stack, the spinners, the keyboard-only line edit and the icon font.

#include "tests/uikit/screenoverride.h"
#include "uikit/circleloadingprogressbar.h"
#include "uikit/customlineedit.h"
#include "uikit/iconhelper.h"
#include "uikit/ipctrl.h"
#include "uikit/lineedit.h"
#include "uikit/loadingrotatewidget.h"
#include "uikit/ncframelesshelper.h"
#include "uikit/qanimationstackedwidget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QRubberBand>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Types keys one by one into whichever field has the focus, running the
// event loop after each: the editor's own connection is queued. '<' is
// Backspace, '>' Right, '{' Left.
void typeStream(const char *keys)
{
    for (const char *k = keys; *k; ++k) {
        // The target is looked up again for each key because a key may have moved the focus to
        // another field. A null target ends this helper only: an ASSERT in a called function
        // returns from that function, so the calling test goes on to its own checks.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        switch (*k) {
        case '<':
            QTest::keyClick(target, Qt::Key_Backspace);
            break;
        case '>':
            QTest::keyClick(target, Qt::Key_Right);
            break;
        // Left moves the cursor within the text; from the start of a field it goes to the end of
        // the one before, as "1.2{{" in KeyStreams shows.
        case '{':
            QTest::keyClick(target, Qt::Key_Left);
            break;
        default:
            QTest::keyClick(target, *k);
            break;
        }
        QCoreApplication::processEvents();
    }
}

// Returns -1 when none of the four fields has the focus, so a lost focus shows up in KeyStreams as
// a wrong index.
int focusedField(const IPCtrl &editor)
{
    for (int i = 0; i < 4; ++i) {
        if (editor.field(i)->hasFocus()) {
            return i;
        }
    }
    return -1;
}

QStringList fieldTexts(const IPCtrl &editor)
{
    QStringList texts;
    for (int i = 0; i < 4; ++i) {
        texts << editor.field(i)->text();
    }
    return texts;
}

} // namespace

TEST(IPCtrl, KeyStreams)
{
    // The focus member is the index of the field left with the focus, and cursor is the position
    // inside that field. The text member is the editor's whole address, which is the literal word
    // NULL as long as a field is empty.
    struct Case {
        const char *keys;
        QStringList fields;
        int focus;
        int cursor;
        const char *text;
    };
    const Case cases[] = {
        {"192.168.0.1", {"192", "168", "0", "1"}, 3, 1, "192.168.0.1"},
        {"100", {"100", "", "", ""}, 1, 0, "NULL"},
        {"0", {"0", "", "", ""}, 1, 0, "NULL"},
        {"00", {"0", "0", "", ""}, 2, 0, "NULL"},
        {"256", {"25", "", "", ""}, 0, 2, "NULL"},
        {"10.0.0.255", {"10", "0", "0", "255"}, 3, 3, "10.0.0.255"},
        {"1,2,3,4", {"1", "2", "3", "4"}, 3, 1, "1.2.3.4"},
        // A dot, or Right at the end, in the fourth field stays there.
        {"1.2.3.4.>", {"1", "2", "3", "4"}, 3, 1, "1.2.3.4"},
        // A dot in an empty field does not move on.
        {"..", {"", "", "", ""}, 0, 0, "NULL"},
        // Backspace in an empty third field goes to the end of the second.
        {"1.23.<", {"1", "23", "", ""}, 1, 2, "NULL"},
        // Backspace deletes within a field, and from its start goes back.
        {"1.23<", {"1", "2", "", ""}, 1, 1, "NULL"},
        {"1.2{", {"1", "2", "", ""}, 1, 0, "NULL"},
        {"1.2{{", {"1", "2", "", ""}, 0, 1, "NULL"},
        {"12>", {"12", "", "", ""}, 1, 0, "NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        IPCtrl editor;
        editor.show();
        // The window must be active before typing, because QApplication::focusWidget() returns
        // null while no window of the application has the keyboard focus, and typeStream would
        // stop at its first key.
        QApplication::setActiveWindow(&editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        editor.clear();
        // The expected results are all traced from the first field, so a different start would
        // make every later mismatch misleading.
        ASSERT_EQ(focusedField(editor), 0);
        typeStream(c.keys);
        EXPECT_EQ(fieldTexts(editor), c.fields);
        EXPECT_EQ(focusedField(editor), c.focus);
        // Guards the lookup below, as -1 is no field index.
        if (c.focus >= 0) {
            EXPECT_EQ(editor.field(c.focus)->cursorPosition(), c.cursor);
        }
        EXPECT_EQ(editor.text(), QLatin1String(c.text));
    }
}

// The rejected texts must be Invalid and not merely Intermediate. QLineEdit refuses an edit that
// its validator calls Invalid but lets an Intermediate one stand, so this is what keeps 256 from
// ever being typed.
TEST(IPCtrl, FieldsTakeOnlyOctets)
{
    IPCtrl editor;
    const QValidator *validator = editor.field(2)->validator();
    ASSERT_NE(validator, nullptr);
    for (const char *good : {"0", "9", "99", "199", "249", "255"}) {
        // validate() takes the text and the position by non-const reference and may change both,
        // so each sample gets fresh variables.
        QString text = QLatin1String(good);
        int pos = 0;
        EXPECT_EQ(validator->validate(text, pos), QValidator::Acceptable) << good;
    }
    for (const char *bad : {"256", "01", "-1", " 1", "1a", "300", "1000"}) {
        QString text = QLatin1String(bad);
        int pos = 0;
        EXPECT_EQ(validator->validate(text, pos), QValidator::Invalid) << bad;
    }
    EXPECT_FALSE(editor.field(0)->hasFrame());
    EXPECT_EQ(editor.frameShadow(), QFrame::Sunken);
}

namespace
{

// Mouse events as the window system delivers them to a top-level widget.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global,
               Qt::MouseButton button = Qt::LeftButton)
{
    // This is the set of buttons held after the event: none after a release, the given one for a
    // press or a move. Passing Qt::NoButton with a move therefore gives plain hovering, while the
    // default gives a drag.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The local position is worked out from the widget's place at the moment of sending. During a
    // drag the widget may have moved since the last event, so only the global points stay
    // comparable. A move names no button of its own, as Qt expects.
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Points are global. One move goes straight to the end point, and sendEvent() delivers each event
// before returning, so the result can be checked without running the event loop.
void drag(QWidget *widget, const QPoint &from, const QPoint &to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from);
    sendMouse(widget, QEvent::MouseMove, to);
    sendMouse(widget, QEvent::MouseButtonRelease, to);
}

// The tests count on these numbers: the widget covers x 100 to 299 and y 100 to 249, and without a
// window frame its frameGeometry() equals its geometry. The minimum of 180 by 120 leaves only 20
// pixels of width and 30 of height to shrink by.
std::unique_ptr<QWidget> topLevel()
{
    auto widget = std::make_unique<QWidget>();
    widget->setWindowFlags(Qt::FramelessWindowHint);
    widget->setGeometry(100, 100, 200, 150);
    widget->setMinimumSize(180, 120);
    widget->show();
    return widget;
}

} // namespace

TEST(NcFramelessHelper, EdgeTest)
{
    const QRect frame(100, 100, 200, 150); // right 299, bottom 249
    struct Case {
        QPoint at;
        const char *edges; // l, r, t, b
    };
    // Both limits of a band belong to it. With a border of 8 the left band is 100 to 108, so 109
    // and 99 are outside. The right band is counted from 300, that is 100 + 200 and one more than
    // QRect::right(), so 292 to 300 are in while 291 and 301 are out. The bottom works the same
    // way around 250.
    const Case cases[] = {
        {{108, 170}, "l"},  {{109, 170}, ""},   {{100, 170}, "l"},  {{99, 170}, ""},
        {{292, 170}, "r"},  {{291, 170}, ""},   {{300, 170}, "r"},  {{301, 170}, ""},
        {{200, 108}, "t"},  {{200, 109}, ""},   {{200, 242}, "b"},  {{200, 250}, "b"},
        {{100, 100}, "lt"}, {{299, 249}, "rb"}, {{100, 249}, "lb"}, {{299, 100}, "rt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.at.x()).arg(c.at.y()).toStdString());
        const auto test = NcFramelessHelper::testEdges(frame, c.at, 8);
        QString edges;
        // The letters are added in the fixed order l, r, t, b, so the corner strings in the table
        // must be written in that order too.
        edges += test.left ? "l" : "";
        edges += test.right ? "r" : "";
        edges += test.top ? "t" : "";
        edges += test.bottom ? "b" : "";
        EXPECT_EQ(edges, QLatin1String(c.edges));
        EXPECT_EQ(test.onEdge(), *c.edges != '\0');
    }
}

TEST(NcFramelessHelper, PressOnAnEdgeResizesInsideMoves)
{
    // The press points below are chosen for a border of 8. The width is a static setting and not
    // one of a single helper, so it is checked before it is relied on.
    ASSERT_EQ(NcFramelessHelper::edgeWidth(), 8);
    struct Case {
        const char *name;
        QPoint from;
        QPoint to;
        QRect result;
    };
    // A resize puts the edge at the pointer instead of shifting it by the distance dragged:
    // pressing at 108 and moving to 90 gives a left edge of 90 and a width of 210, where a shift
    // by -18 would give 82. A move does shift by the distance, so 109 to 119 and 170 to 180 turn
    // 100,100 into 110,110. For the minimum, a left edge at 130 would leave a width of 170, below
    // 180, and the old rectangle stays.
    const Case cases[] = {
        {"left + 8 resizes", {108, 170}, {90, 170}, {90, 100, 210, 150}},
        {"left + 9 moves", {109, 170}, {119, 180}, {110, 110, 200, 150}},
        {"bottom-right corner", {299, 249}, {319, 269}, {100, 100, 220, 170}},
        {"top edge", {200, 100}, {200, 80}, {100, 80, 200, 170}},
        // Below the minimum width the dragged edge goes back to its start.
        {"left edge past the minimum", {100, 170}, {130, 170}, {100, 100, 200, 150}},
        {"right edge past the minimum", {299, 170}, {260, 170}, {100, 100, 200, 150}},
        {"top edge past the minimum", {200, 100}, {200, 140}, {100, 100, 200, 150}},
        // A rectangle turned inside out is ignored.
        {"left past the right", {100, 170}, {400, 170}, {100, 100, 200, 150}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new widget and helper for each case keep one drag from shifting the start of the next.
        // The helper is declared last and so is destroyed while its widget still exists.
        auto widget = topLevel();
        NcFramelessHelper helper;
        helper.watchWidget(widget.get());
        drag(widget.get(), c.from, c.to);
        EXPECT_EQ(widget->frameGeometry(), c.result);
    }
}

TEST(NcFramelessHelper, SwitchesAndOutlines)
{
    auto first = topLevel();
    auto second = topLevel();
    NcFramelessHelper helper;
    helper.watchWidget(first.get());
    helper.watchWidget(second.get());
    EXPECT_EQ(helper.rubberBand(first.get()), nullptr);
    helper.setMoveOutline(true);
    EXPECT_NE(helper.rubberBand(first.get()), nullptr);
    EXPECT_NE(helper.rubberBand(second.get()), nullptr);
    // The resize outline goes on before the move outline goes off, so one of them is on at every
    // moment. The band has to survive that, as either outline needs it; only when both are off
    // does it go away.
    helper.setResizeOutline(true);
    helper.setMoveOutline(false);
    EXPECT_NE(helper.rubberBand(first.get()), nullptr);

    // With the resize outline the band follows the drag; the widget takes
    // the band's geometry at the release.
    sendMouse(first.get(), QEvent::MouseButtonPress, {299, 170});
    sendMouse(first.get(), QEvent::MouseMove, {339, 170});
    EXPECT_EQ(first->frameGeometry(), QRect(100, 100, 200, 150));
    // The right edge follows the pointer to x 339, and 100 to 339 inclusive is 240 pixels.
    EXPECT_EQ(helper.rubberBand(first.get())->geometry(), QRect(100, 100, 240, 150));
    sendMouse(first.get(), QEvent::MouseButtonRelease, {339, 170});
    EXPECT_EQ(first->frameGeometry(), QRect(100, 100, 240, 150));
    EXPECT_FALSE(helper.rubberBand(first.get())->isVisible());

    helper.setResizeOutline(false);
    EXPECT_EQ(helper.rubberBand(first.get()), nullptr);
    EXPECT_EQ(helper.rubberBand(second.get()), nullptr);

    // The second widget has not been dragged so far and still stands at 100,100. The press at
    // 200,170 is away from its edges, so it would start a move.
    helper.setMoveEnabled(false);
    drag(second.get(), {200, 170}, {250, 200});
    EXPECT_EQ(second->frameGeometry(), QRect(100, 100, 200, 150));
    // The two switches are separate: an edge press needs this one off as well to do nothing.
    helper.setResizeEnabled(false);
    drag(second.get(), {299, 170}, {350, 170});
    EXPECT_EQ(second->frameGeometry(), QRect(100, 100, 200, 150));

    // A negative width is refused and the old one stays. Since the setting is static, an accepted
    // value would also carry over into later tests.
    NcFramelessHelper::setEdgeWidth(-1);
    EXPECT_EQ(NcFramelessHelper::edgeWidth(), 8);
}

TEST(NcFramelessHelper, PointerShowsTheEdge)
{
    auto widget = topLevel();
    NcFramelessHelper helper;
    helper.watchWidget(widget.get());
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {{{100, 100}, Qt::SizeFDiagCursor}, {{299, 100}, Qt::SizeBDiagCursor},
                          {{100, 170}, Qt::SizeHorCursor},   {{200, 249}, Qt::SizeVerCursor},
                          {{200, 170}, Qt::ArrowCursor},     {{299, 249}, Qt::SizeFDiagCursor}};
    for (const Case &c : cases) {
        sendMouse(widget.get(), QEvent::MouseMove, c.at, Qt::NoButton);
        EXPECT_EQ(widget->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    // Leaving gives the widget its own pointer back.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget.get(), &leave);
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

    // A maximised widget shows no resize pointers.
    widget->setWindowState(Qt::WindowMaximized);
    // Without this check the arrow expected below would prove nothing, as a widget with resize
    // pointers switched on might have been tested at a wrong spot.
    ASSERT_TRUE(widget->isMaximized());
    // The corner is read after maximising, because the old corner at 100,100 need no longer lie on
    // the edge.
    const QPoint edge = widget->frameGeometry().topLeft();
    sendMouse(widget.get(), QEvent::MouseMove, edge, Qt::NoButton);
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
}

TEST(NcFramelessHelper, WatchingTwiceAndUnwatching)
{
    auto widget = topLevel();
    NcFramelessHelper helper;
    helper.watchWidget(widget.get());
    helper.watchWidget(widget.get());
    // Watching twice must not double the effect: a drag by 10,10 moves the corner from 100,100 to
    // 110,110 and no further.
    drag(widget.get(), {200, 170}, {210, 180});
    EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(110, 110));
    helper.unwatchWidget(widget.get());
    EXPECT_FALSE(helper.isWatching(widget.get()));
    // Mouse tracking is what makes Qt send moves with no button held, which the edge pointers
    // need. Unwatching has to turn it off again.
    EXPECT_FALSE(widget->hasMouseTracking());
    // A helper still at work would take the corner to 170,160.
    drag(widget.get(), {200, 170}, {260, 220});
    EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(110, 110));
}

TEST(NcFramelessHelper, WidgetDestroyedFirstIsForgotten)
{
    auto helper = std::make_unique<NcFramelessHelper>();
    auto widget = topLevel();
    // Kept only as an address to ask about; the object behind it is gone after the reset below.
    const QWidget *gone = widget.get();
    helper->setMoveOutline(true);
    helper->watchWidget(widget.get());
    widget.reset();
    EXPECT_FALSE(helper->isWatching(gone));
    // Neither a switch nor the helper's end touches the deleted widget.
    helper->setMoveOutline(false);
    helper->setResizeOutline(true);
    // The helper is destroyed after the widget it watched, the reverse of the other tests. Getting
    // past this line without a crash is the check.
    helper.reset();
    SUCCEED();
}

namespace
{

// The stack becomes the parent of each page and deletes it, so the labels are not freed here. The
// first page added becomes the current one; with no pages the current index is -1.
std::unique_ptr<QAnimationStackedWidget> stackOf(int pages)
{
    auto stack = std::make_unique<QAnimationStackedWidget>();
    stack->resize(200, 100);
    for (int i = 0; i < pages; ++i) {
        auto *page = new QLabel(QString::number(i));
        page->setAutoFillBackground(true);
        stack->addWidget(page);
    }
    return stack;
}

// Runs the event loop, which the slide needs in order to advance, and gives up with false after
// five seconds.
bool waitForSlide(QAnimationStackedWidget &stack)
{
    return QTest::qWaitFor([&] { return !stack.isAnimating(); }, 5000);
}

// Unlike drag(), this takes positions local to the widget. No move is sent, so a swipe is judged
// from its press and release alone.
void swipe(QWidget *widget, int fromX, int toX)
{
    const QPoint from = widget->mapToGlobal(QPoint(fromX, 50));
    const QPoint to = widget->mapToGlobal(QPoint(toX, 50));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(fromX, 50), QPointF(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(toX, 50), QPointF(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

TEST(QAnimationStackedWidget, NextWithoutPagesDoesNothing)
{
    auto stack = stackOf(0);
    stack->show();
    stack->next();
    EXPECT_FALSE(stack->isAnimating());
    stack->ChangeCurrentIndex(0);
    EXPECT_FALSE(stack->isAnimating());
    EXPECT_EQ(stack->currentIndex(), -1);
}

TEST(QAnimationStackedWidget, SlidesToTheFollowingPage)
{
    auto stack = stackOf(2);
    stack->show();
    // Starting on the last of two pages makes next() wrap round to page 0.
    stack->setCurrentIndex(1);
    stack->next();
    EXPECT_TRUE(stack->isAnimating());
    // The page being left is hidden while the slide runs; the stack paints the pages itself until
    // the new one is shown.
    EXPECT_FALSE(stack->widget(1)->isVisible());
    stack->repaint(); // paints both pages while the slide runs
    // A second next() during the slide is ignored.
    stack->next();
    ASSERT_TRUE(waitForSlide(*stack));
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_TRUE(stack->widget(0)->isVisible());
    // After the slide it works again.
    stack->next();
    ASSERT_TRUE(waitForSlide(*stack));
    EXPECT_EQ(stack->currentIndex(), 1);

    // The given page becomes current at once, and a slide to the page after it follows. The index
    // is therefore 0 straight after the call and 1 once the slide has ended, so the first check
    // must come before the wait.
    stack->ChangeCurrentIndex(0);
    EXPECT_EQ(stack->currentIndex(), 0);
    ASSERT_TRUE(waitForSlide(*stack));
    EXPECT_EQ(stack->currentIndex(), 1);
}

TEST(QAnimationStackedWidget, SwipesTurnPagesAtOnce)
{
    struct Case {
        const char *name;
        int pages;
        int start;
        int fromX;
        int toX;
        int result;
    };
    // A swipe needs more than five pixels: 50 to 56 turns the page and 50 to 55 does not. Swipes
    // do not wrap, so the last page stays on a left swipe, although next() would go on to page 0.
    // Going back works from pages 1 and 2 but not from page 3, even with five pages.
    const Case cases[] = {
        {"right swipe goes back", 3, 1, 50, 56, 0},
        {"five pixels do nothing", 3, 1, 50, 55, 1},
        {"left swipe goes on", 3, 1, 56, 50, 2},
        {"left swipe past the last page stays", 3, 2, 100, 20, 2},
        {"right swipe from page 3 does not go back", 5, 3, 20, 100, 3},
        {"right swipe on page 2 goes back", 5, 2, 20, 100, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stack = stackOf(c.pages);
        stack->setIntervalChange(10000);
        stack->setCurrentIndex(c.start);
        swipe(stack.get(), c.fromX, c.toX);
        EXPECT_EQ(stack->currentIndex(), c.result);
        // A swipe sets the index without a slide, which is why the index can be read above without
        // waitForSlide().
        EXPECT_FALSE(stack->isAnimating());
    }
}

TEST(LoadingRotateWidget, TwelveStepsMakeAFullTurn)
{
    LoadingRotateWidget spinner;
    spinner.resize(40, 40);
    // Found by its object name, so renaming the timer in the widget makes this null.
    auto *timer = spinner.findChild<QTimer *>("rotateTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 80);

    // The event loop is not run anywhere in this test, so the active timer cannot add a turn
    // between two images.
    const QImage start = spinner.grab().toImage();
    // At angle 0 the arc runs from twelve o'clock counter-clockwise to four
    // o'clock: the left and bottom are drawn, three o'clock lies in the gap.
    const QColor top = start.pixelColor(20, 2);
    EXPECT_GT(top.alpha(), 100);
    EXPECT_GT(top.blue(), 200);
    EXPECT_GT(start.pixelColor(2, 20).alpha(), 100);
    EXPECT_GT(start.pixelColor(20, 37).alpha(), 100);
    EXPECT_EQ(start.pixelColor(37, 20).alpha(), 0);
    EXPECT_EQ(start.pixelColor(20, 20).alpha(), 0);

    // The slot is looked up by name and, on the same thread, runs before the call returns. If the
    // name no longer matched, nothing would turn and the comparison below would fail.
    QMetaObject::invokeMethod(&spinner, "step");
    const QImage turned = spinner.grab().toImage();
    EXPECT_NE(turned, start);
    // Counts from 1 because one step has already been made: 1 + 11 = 12, after which the image
    // must equal the first pixel for pixel.
    for (int i = 1; i < 12; ++i) {
        QMetaObject::invokeMethod(&spinner, "step");
    }
    EXPECT_EQ(spinner.grab().toImage(), start);
}

TEST(LoadingRotateWidget, TinyWidgetDrawsNothing)
{
    // At these sizes no room is left for an arc, and each pixel must stay fully transparent.
    for (int side : {4, 3, 1}) {
        LoadingRotateWidget spinner;
        spinner.resize(side, side);
        const QImage image = spinner.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << side << " " << x << "," << y;
            }
        }
    }
}

TEST(LineEdit, OnlyTheKeyboardEdits)
{
    LineEdit edit;
    // A read-only QLineEdit takes no typed text by itself, so the edits below come from the
    // class's own key handling. The flag must still be set at the end.
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.alignment(), Qt::AlignCenter);
    QSignalSpy backspaces(&edit, &LineEdit::keyBackSpace);
    QTest::keyClicks(&edit, "abc");
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
    EXPECT_EQ(backspaces.count(), 1);
    // Left puts the cursor between a and b, so Delete removes the b. Delete must not emit
    // keyBackSpace, and the count stays at 1.
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("a"));
    EXPECT_EQ(backspaces.count(), 1);
    EXPECT_TRUE(edit.isReadOnly());
}

TEST(SpareKit, LoaderIconFontAndPlainLineEdit)
{
    CircleLoadingProgressBar bar;
    auto *animation = bar.findChild<QLabel *>("label_animation");
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->movie(), nullptr);
    // False if the animation's image could not be found or read, which a non-null movie alone
    // would not reveal.
    EXPECT_TRUE(animation->movie()->isValid());
    EXPECT_EQ(animation->movie()->state(), QMovie::Running);
    auto *caption = bar.findChild<QLabel *>("label_text");
    ASSERT_NE(caption, nullptr);
    bar.setText("Wait");
    EXPECT_EQ(caption->text(), QStringLiteral("Wait"));

    IconHelper icons;
    // An assertion, since the family checks below mean nothing if the font did not load.
    ASSERT_TRUE(icons.hasIconFont());
    EXPECT_EQ(icons.iconFont().family(), QStringLiteral("FontAwesome"));
    QLabel label;
    icons.setIcon(&label, QChar(0xf26c), 18);
    EXPECT_EQ(label.text(), QString(QChar(0xf26c)));
    EXPECT_EQ(label.font().family(), QStringLiteral("FontAwesome"));
    EXPECT_EQ(label.font().pointSize(), 18);
    QPushButton button;
    icons.setIcon(&button, QChar(0xf00d), 12);
    EXPECT_EQ(button.font().pointSize(), 12);
    EXPECT_EQ(button.text(), QString(QChar(0xf00d)));

    CustomLineEdit plain;
    // The name comes from the class's own meta-object; without Q_OBJECT in the class this would
    // report its base class.
    EXPECT_STREQ(plain.metaObject()->className(), "CustomLineEdit");
}

// Outside any namespace: the resource's own clean-up and init functions.
TEST(IconHelper, MissingFontKeepsTheDefault)
{
    // The helper has to be built while the resource is unregistered, because it looks for the font
    // on construction: hasIconFont() stays false even after the resource is back. Registering it
    // again right away lets other tests find the font.
    Q_CLEANUP_RESOURCE(font);
    IconHelper icons;
    Q_INIT_RESOURCE(font);
    EXPECT_FALSE(icons.hasIconFont());
    EXPECT_EQ(icons.iconFont(), QFont());
    QLabel label;
    icons.setIcon(&label, QChar(0xf26c), 18);
    // Without the icon font the label keeps the default family, but its text is still set to the
    // icon's character.
    EXPECT_EQ(label.font().family(), QFont().family());
    EXPECT_EQ(label.text(), QString(QChar(0xf26c)));
}
