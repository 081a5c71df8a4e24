// Where the toolbars and drawing windows go and how large they are, for the
// screens the forms were drawn for and for larger, smaller and portrait ones.

#include "annotation/desktopresizesignal.h"
#include "annotation/drawboardtoolbar.h"
#include "annotation/drawdesktoptoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "annotation/drawwindow/drawcontrolsimpledialog.h"
#include "annotation/drawwindow/drawcontrolsimpledialogtool.h"
#include "annotation/drawwindow/openwindow.h"
#include "annotation/drawwindow/remotedesktoptoolbar.h"
#include "annotation/drawwindow/remotedesktopwidget.h"
#include "tests/annotation/annotationtestsupport.h"
#include "tests/uikit/screenoverride.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace
{

// One screen and what DrawPenStyleToolBar must look like on it. The two style strings are searched
// for as exact substrings of the slider's style sheet, so a change of spacing or rule order there
// fails the test even if the look is the same.
struct PenStyleCase {
    QSize screen;
    QSize size;
    QPoint position;
    const char *groove; // width and height rule of the slider's groove
    const char *handleMargin;
    int sliderWidth;
    const char *fontSize;
};

// Scaled lengths are cut to whole pixels, not rounded. On the 1080 wide screen the factor is 1080
// / 1920 = 0.5625, so the height 250 gives 140.6 and is expected as 140, and the groove's 90 gives
// 50.6 and is expected as 50.
const PenStyleCase kPenStyleCases[] = {
    {{1920, 1080},
     {256, 250},
     {1448, 654},
     "width:90px;height:10px;",
     "margin-left:-5px;",
     100,
     "font-size: 12px;"},
    {{3840, 2160},
     {512, 500},
     {2896, 1308},
     "width:180px;height:20px;",
     "margin-left:-10px;",
     200,
     "font-size: 24px;"},
    // Portrait: sizes still follow W / 1920, the height H / 1920, fonts W / 1080.
    {{1080, 1920},
     {144, 140},
     {815, 1494},
     "width:50px;height:5px;",
     "margin-left:-2px;",
     56,
     "font-size: 12px;"},
};

// Expected geometry of a toolbar just after construction and again after the desktop's resize
// signal. There is one size for both moments, because checkCorner expects the signal to leave the
// size alone; the position may differ.
struct CornerCase {
    QSize screen;
    QSize size;
    QPoint position;
    // On the 1080x1920 screen the board toolbar starts at y 1759, which leaves 1920 - 1759 - 39 =
    // 122 below it. After the signal the margin is 91 * 0.5625 = 51, so y becomes 1920 - 39 - 51 =
    // 1830.
    QPoint positionAfterResize;
};

// The board toolbar's and the desktop draw toolbar's corner: after a change
// of the desktop its bottom margin scales with the width.
const CornerCase kBoardCases[] = {
    {{1920, 1080}, {440, 70}, {1448, 919}, {1448, 919}},
    {{2560, 1440}, {586, 93}, {1931, 1225}, {1932, 1226}},
    {{1080, 1920}, {247, 39}, {815, 1759}, {815, 1830}},
};

} // namespace

TEST(ToolBarGeometry, PenStyleToolBar)
{
    for (const PenStyleCase &c : kPenStyleCases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        // Set before the toolbar is built, because size and position are checked straight after
        // the constructor, with no show or resize in between.
        ScreenOverride screen(c.screen.width(), c.screen.height());
        DrawPenStyleToolBar toolBar(nullptr);
        EXPECT_EQ(toolBar.size(), c.size);
        EXPECT_EQ(toolBar.pos(), c.position);
        EXPECT_TRUE(toolBar.isHidden());
        const QString sliderStyle = toolBar.findChild<QSlider *>("horizontalSlider")->styleSheet();
        EXPECT_TRUE(sliderStyle.contains(QLatin1String(c.groove))) << qPrintable(sliderStyle);
        EXPECT_TRUE(sliderStyle.contains(QLatin1String(c.handleMargin)));
        EXPECT_EQ(toolBar.findChild<QWidget *>("widget_slider")->maximumWidth(), c.sliderWidth);
        for (const char *label : {"label_rgba", "label_rgba_value"}) {
            EXPECT_TRUE(toolBar.findChild<QLabel *>(label)->styleSheet().contains(
                QLatin1String(c.fontSize)))
                << label;
        }
        // The mask takes out the bits that hold the window type, so the comparison covers the
        // hints alone. It is an equality, so an extra hint fails as well as a missing one.
        EXPECT_EQ(toolBar.windowFlags() & ~Qt::WindowType_Mask,
                  Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint);
    }
}

// Builds a toolbar on the given screen, checks it, then sends the resize signal with the screen
// unchanged and checks it again. Any difference between the two positions therefore comes from how
// the toolbar computes its place, not from a new screen size. The type must be constructible from
// a null pointer.
template <typename ToolBar> void checkCorner(const CornerCase &c)
{
    SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
    ScreenOverride screen(c.screen.width(), c.screen.height());
    ToolBar toolBar(nullptr);
    EXPECT_EQ(toolBar.size(), c.size);
    EXPECT_EQ(toolBar.pos(), c.position);
    emit DesktopResizeSignal::instance()->resized(0);
    EXPECT_EQ(toolBar.size(), c.size);
    EXPECT_EQ(toolBar.pos(), c.positionAfterResize);
}

TEST(ToolBarGeometry, BoardAndDesktopToolBarsFollowTheDesktop)
{
    for (const CornerCase &c : kBoardCases) {
        checkCorner<DrawBoardToolBar>(c);
        checkCorner<DrawDesktopToolBar>(c);
    }
}

// Unlike checkCorner, this changes the screen under a living toolbar. Everything doubles from 1920
// to 3840: 440x70 becomes 880x140, the right margin 32 becomes 64 and the bottom margin 91 becomes
// 182.
TEST(ToolBarGeometry, BoardToolBarTakesTheNewGeometry)
{
    ScreenOverride screen(1920, 1080);
    DrawBoardToolBar toolBar(nullptr);
    // The new screen must be in place before the signal goes out, since the geometry is checked
    // right after it.
    ScreenMetrics::setOverride(QRect(0, 0, 3840, 2160));
    emit DesktopResizeSignal::instance()->resized(0);
    EXPECT_EQ(toolBar.size(), QSize(880, 140));
    EXPECT_EQ(toolBar.pos(), QPoint(3840 - 880 - 64, 2160 - 140 - 182));
}

// Both position columns hold the same point, since the resize signal must not move this toolbar.
// On the 1366 wide screen the size is cut down like the others: 150 * 1366 / 1920 = 106.7 gives
// 106.
TEST(ToolBarGeometry, EraserToolBarStaysWhereItWasPlaced)
{
    const CornerCase cases[] = {
        {{1920, 1080}, {150, 60}, {1492, 849}, {1492, 849}},
        {{1366, 768}, {106, 42}, {1062, 603}, {1062, 603}},
    };
    for (const CornerCase &c : cases) {
        checkCorner<DrawEraserToolBar>(c);
    }
}

// The strip is a square move handle followed by the context area, so the context starts at x equal
// to the strip's height. The 1366 wide screen expects the same sizes as 1920: the strip does not
// shrink below its drawn size. At 3840 each length is expected on its own, and 99 + 399 is one
// less than the width 499.
TEST(ToolBarGeometry, CompactPenStripAndPicker)
{
    struct Case {
        int screenWidth;
        int width;
        int height;
        int contextWidth;
        int pickerHeight;
    } const cases[] = {
        {1920, 250, 50, 200, 58}, {1366, 250, 50, 200, 58}, {3840, 499, 99, 399, 115}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenWidth);
        ScreenOverride screen(c.screenWidth, 1080);
        DrawControlSimpleDialog strip(nullptr);
        EXPECT_EQ(strip.size(), QSize(c.width, c.height));
        EXPECT_EQ(strip.findChild<QWidget *>("widget_move")->size(), QSize(c.height, c.height));
        QWidget *context = strip.findChild<QWidget *>("widget_context");
        EXPECT_EQ(context->geometry(), QRect(c.height, 0, c.contextWidth, c.height));
        // The picker has a widget_context of its own, so it is looked up by type and its child is
        // then searched from the picker, not from the strip.
        auto *picker = strip.findChild<DrawControlSimpleDialogTool *>();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisible()) << "shown at zero height from the start";
        // The picker is closed by having no height, not by being hidden. Its inner widget keeps
        // the full height meanwhile, as the next check shows.
        EXPECT_EQ(picker->size(), QSize(c.width, 0));
        EXPECT_EQ(picker->findChild<QWidget *>("widget_context")->size(),
                  QSize(c.width, c.pickerHeight));
    }
}

// The side is fixed by equal minimum and maximum sizes. It does not shrink in proportion on small
// screens: 52 * 1366 / 1920 would be 36, but 44 is expected.
TEST(ToolBarGeometry, OpenButtonSide)
{
    const std::pair<int, int> cases[] = {{1920, 52}, {3840, 105}, {1366, 44}};
    for (const auto &c : cases) {
        ScreenOverride screen(c.first, 1080);
        OpenWindow window(nullptr);
        EXPECT_EQ(window.minimumSize(), QSize(c.second, c.second)) << c.first;
        EXPECT_EQ(window.maximumSize(), QSize(c.second, c.second)) << c.first;
    }
}

TEST(ToolBarGeometry, DesktopViewAndItsToolBar)
{
    struct Case {
        QSize screen;
        QSize size;
        QRect handle;
        QSize toolBar;
        // The hidden x equals the view's width, which puts the toolbar just past the right edge;
        // the shown x is the view's width less the toolbar's, 80 - 75 = 5. Both share a y that
        // centres the toolbar, (250 - 268) / 2 = -9, so it is taller than the view on the smaller
        // screens.
        QPoint hidden;
        QPoint shown;
        const char *logged; // nullptr: nothing logged
    } const cases[] = {
        {{1920, 1080}, {80, 250}, {35, 76, 45, 99}, {75, 268}, {80, -9}, {5, -9}, nullptr},
        {{3840, 2160},
         {160, 500},
         {70, 151, 90, 198},
         {150, 400},
         {160, 50},
         {10, 50},
         "draw scale: 2"},
        {{1366, 768}, {80, 250}, {35, 76, 45, 99}, {75, 268}, {80, -9}, {5, -9}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        ScreenOverride screen(c.screen.width(), c.screen.height());
        // Starts before the view is built, so that lines logged by the constructor and by the
        // first show are both caught.
        LogCapture log;
        RemoteDesktopWidget view(nullptr);
        EXPECT_TRUE(view.isHidden());
        view.showWindow(true); // the resize event comes with the first show
        ASSERT_TRUE(view.isVisible());
        EXPECT_EQ(view.size(), c.size);
        EXPECT_EQ(view.pos(), QPoint(c.screen.width() - c.size.width(),
                                     c.screen.height() / 2 - c.size.height() / 2));
        // The handle has no name to search for, so the first push button directly under the view
        // is taken. Searching deeper could return a button that belongs to the toolbar.
        auto *handle = view.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->geometry(), c.handle);
        auto *toolBar = view.findChild<RemoteDesktopToolBar *>();
        EXPECT_EQ(toolBar->size(), c.toolBar);
        EXPECT_EQ(view.hiddenPosition(), c.hidden);
        EXPECT_EQ(view.shownPosition(), c.shown);
        EXPECT_EQ(toolBar->pos(), c.shown) << "rests hidden at the shown position";
        EXPECT_TRUE(toolBar->isHidden());
        if (c.logged) {
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().first().startsWith(QLatin1String("DEBUG")));
            EXPECT_TRUE(log.lines().first().contains(QLatin1String(c.logged)))
                << qPrintable(log.lines().first());
        } else {
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
}
