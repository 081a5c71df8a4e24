// The desktop view: its menu codes and the order of their effects, the
// shared annotatorPen setting and the two side toolbars' draw button.

#include "annotation/drawwindow/remotedesktoptoolbar.h"
#include "annotation/drawwindow/remotedesktopwidget.h"
#include "annotation/drawwindow/remotedrawtoolbar.h"
#include "platform/globalvarstorage.h"
#include "tests/annotation/annotationtestsupport.h"
#include "tests/uikit/screenoverride.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Returns a reference into the process-wide settings, so tests can read and write the value that
// the view itself looks at.
qint32 &annotatorPen()
{
    return GlobalVarStorage::instance()->globalVar()->values->annotatorPen;
}

// Starts each test with a shown view and annotatorPen at 1, and puts the old setting back
// afterwards.
class DesktopViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedPen = annotatorPen();
        // Must come before showWindow, which reads the setting to decide whether the handle is
        // visible.
        annotatorPen() = 1;
        m_view.showWindow(true);
        // A fatal failure in SetUp keeps the test body from running on a view that is not there.
        ASSERT_TRUE(m_view.isVisible());
    }
    void TearDown() override { annotatorPen() = m_savedPen; }

    QPropertyAnimation *slide() { return runningAnimation(&m_view, "pos"); }

    // Declared before m_view, so the view is built under the override and destroyed before it
    // ends.
    ScreenOverride m_screen{1920, 1080};
    qint32 m_savedPen = 1;
    RemoteDesktopWidget m_view{nullptr};
    RemoteDesktopToolBar *m_toolBar = m_view.findChild<RemoteDesktopToolBar *>();
    // Direct children only, because the tool bar inside the view has push buttons of its own.
    QPushButton *m_handle = m_view.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
};

} // namespace

TEST_F(DesktopViewTest, HandleSlidesTheToolBarInAndCloseSlidesItOut)
{
    ASSERT_TRUE(m_handle->isVisible());
    QTest::mouseClick(m_handle, Qt::LeftButton);
    EXPECT_TRUE(m_toolBar->isVisible());
    EXPECT_FALSE(m_handle->isVisible());
    QPropertyAnimation *in = slide();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->duration(), 200);
    EXPECT_EQ(in->easingCurve().type(), QEasingCurve::Linear);
    // x = 80 is the view's right edge, so the bar starts just outside it. Being 75 wide, it comes
    // to rest at 80 - 75 = 5.
    EXPECT_EQ(in->startValue().toPoint(), QPoint(80, -9));
    driveToEnd(in);
    EXPECT_EQ(m_toolBar->pos(), QPoint(5, -9));

    QTest::mouseClick(m_toolBar->findChild<QPushButton *>("btnClose"), Qt::LeftButton);
    // The first slide has ended, so the search for a running animation finds only the new one.
    QPropertyAnimation *out = slide();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(m_handle->isVisible()) << "the handle waits for the slide to end";
    driveToEnd(out);
    EXPECT_EQ(m_toolBar->pos(), QPoint(80, -9));
    EXPECT_TRUE(m_handle->isVisible());
    EXPECT_TRUE(m_toolBar->isVisible()) << "it rests outside the view, not hidden";
}

TEST_F(DesktopViewTest, MenuCodesAndTheOrderOfTheirEffects)
{
    // The expected list gives the effects in order and ends with the slide state after the call.
    // For code 8 the view is already hidden when showSignal arrives here, and the slide already
    // runs when draw_show(true) is sent.
    const struct Case {
        int code;
        QStringList expected;
    } cases[] = {
        {4, {"sliding out"}},
        {8, {"showSignal(false)", "view hidden", "sliding out", "draw_show(true)", "sliding out"}},
        {16, {"showSignal(true)", "view shown", "draw_show(false)", "at rest"}},
        {32, {"clear", "at rest"}},
        {64, {"at rest"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        m_view.showWindow(true);
        m_view.showToolBar();
        // Brings the bar to its open position before each code. The result of slide() is used
        // unchecked, so showToolBar has to start a slide in each round, also after a code that
        // left the bar at rest.
        driveToEnd(slide());

        QStringList events;
        const auto slideState = [&] {
            events << QLatin1String(slide() ? "sliding out" : "at rest");
        };
        // Connected after the view's own handler of showSignal, so these see
        // the view already shown or hidden.
        const QMetaObject::Connection connections[] = {
            QObject::connect(
                &m_view, &RemoteDesktopWidget::showSignal,
                [&](bool show) {
                    events << QLatin1String(show ? "showSignal(true)" : "showSignal(false)")
                           << QLatin1String(m_view.isVisible() ? "view shown" : "view hidden");
                }),
            QObject::connect(&m_view, &RemoteDesktopWidget::Signal_draw_show,
                             [&](bool show) {
                                 // Adds an entry only when a slide runs at that moment, which
                                 // tells whether the slide starts before or after the signal.
                                 if (slide()) {
                                     events << QStringLiteral("sliding out");
                                 }
                                 events << QLatin1String(show ? "draw_show(true)"
                                                              : "draw_show(false)");
                             }),
            QObject::connect(&m_view, &RemoteDesktopWidget::Signal_draw_clear,
                             [&] { events << QStringLiteral("clear"); }),
        };
        // Starts empty right before the call, so the single line expected below must come from
        // onMenuClicked.
        LogCapture log;
        m_view.onMenuClicked(c.code);
        slideState();
        for (const auto &connection : connections) {
            // The slots refer to `events` and `slideState`, which end with this round; left
            // connected, they would use dead locals in the next one.
            QObject::disconnect(connection);
        }
        EXPECT_EQ(events, c.expected);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(QLatin1String("DEBUG")));
        EXPECT_TRUE(log.lines().first().contains(
            QStringLiteral("DesktopWidget Menu clicked  %1").arg(c.code)))
            << qPrintable(log.lines().first());
        if (QPropertyAnimation *running = slide()) {
            // Ends the slide before the next round, since runningAnimation returns null when two
            // run at once.
            driveToEnd(running);
        }
    }
}

TEST_F(DesktopViewTest, ToolBarButtonsBecomeMenuCodes)
{
    QSignalSpy codes(m_toolBar, &RemoteDesktopToolBar::onMenuClicked);
    QSignalSpy draw(&m_view, &RemoteDesktopWidget::Signal_draw_show);
    QSignalSpy clear(&m_view, &RemoteDesktopWidget::Signal_draw_clear);
    m_view.showToolBar();
    auto *drawButton = m_toolBar->findChild<QPushButton *>("btnDraw");
    QTest::mouseClick(drawButton, Qt::LeftButton);
    // The button toggles, so the same click gives 8 and then 16. QTest sends the event straight to
    // the widget, so it arrives although code 8 has hidden the view.
    QTest::mouseClick(drawButton, Qt::LeftButton);
    QTest::mouseClick(m_toolBar->findChild<QPushButton *>("btnClear"), Qt::LeftButton);
    QTest::mouseClick(m_toolBar->findChild<QPushButton *>("btnClose"), Qt::LeftButton);
    // Fatal, because at() below needs the four entries to exist.
    ASSERT_EQ(codes.count(), 4);
    const int expected[] = {8, 16, 32, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(codes.at(i).at(0).toInt(), expected[i]);
    }
    ASSERT_EQ(draw.count(), 2);
    EXPECT_TRUE(draw.at(0).at(0).toBool());
    EXPECT_FALSE(draw.at(1).at(0).toBool());
    EXPECT_EQ(clear.count(), 1);

    // Another sender of onClicked names no code.
    QSignalSpy none(m_toolBar, &RemoteDesktopToolBar::onMenuClicked);
    QMetaObject::invokeMethod(m_toolBar, "onClicked");
    EXPECT_EQ(none.count(), 0);
}

TEST_F(DesktopViewTest, AnnotatorPenDecidesTheHandle)
{
    // 0 hides the handle and 1 shows it, each from the opposite state. 2 and -1 leave it as it
    // was, and 2 is tried from both states to prove it.
    const struct {
        qint32 pen;
        bool visibleBefore;
        bool visibleAfter;
    } cases[] = {
        {0, true, false}, {1, false, true}, {2, true, true}, {2, false, false}, {-1, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pen);
        annotatorPen() = c.pen;
        m_handle->setVisible(c.visibleBefore);
        m_view.showWindow(true);
        EXPECT_EQ(m_handle->isVisible(), c.visibleAfter);
        EXPECT_TRUE(m_view.isVisible());
        m_view.showWindow(false);
        EXPECT_TRUE(m_view.isHidden());
        // With the view hidden, isVisible() would be false in any case; isVisibleTo() asks whether
        // the handle would appear along with the view.
        EXPECT_EQ(m_handle->isVisibleTo(&m_view), c.visibleAfter);
    }
}

TEST_F(DesktopViewTest, ResizeParksTheToolBarAndRecentresTheView)
{
    m_view.showToolBar();
    driveToEnd(slide());
    ASSERT_TRUE(m_toolBar->isVisible());
    // For the 75 x 268 bar this gives x = 100 - 75 = 25 and y = (300 - 268) / 2 = 16; the hidden
    // position has x = 100, the view's new width.
    m_view.resize(100, 300);
    EXPECT_EQ(m_view.hiddenPosition(), QPoint(100, 16));
    EXPECT_EQ(m_view.shownPosition(), QPoint(25, 16));
    EXPECT_EQ(m_toolBar->pos(), QPoint(25, 16));
    // Unlike closing, which leaves the bar visible outside the view, a resize hides it at its
    // shown position.
    EXPECT_TRUE(m_toolBar->isHidden());
    EXPECT_EQ(m_handle->pos(), QPoint(55, 101));
    // Right edge and vertical middle of the screen: 1920 - 100 = 1820 and (1080 - 300) / 2 = 390.
    EXPECT_EQ(m_view.pos(), QPoint(1820, 390));
}

TEST(SideToolBars, DrawButtonAtEveryShow)
{
    ScreenOverride screen(1920, 1080);
    RemoteDesktopToolBar desktop(nullptr);
    RemoteDrawToolBar draw(nullptr);
    RemoteSideToolBar *const toolBars[] = {&desktop, &draw};
    // The desktop bar comes up with drawing off, the draw bar with drawing on.
    const bool checkedOnShow[] = {false, true};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto *button = toolBars[i]->findChild<QPushButton *>("btnDraw");
        EXPECT_EQ(button->isChecked(), checkedOnShow[i]) << "after construction";
        for (int round = 0; round < 2; ++round) {
            // Set to the wrong state before each show, so the show itself must correct it; the
            // second round proves that this is not limited to the first show.
            button->setChecked(!checkedOnShow[i]);
            toolBars[i]->show();
            EXPECT_EQ(button->isChecked(), checkedOnShow[i]);
            toolBars[i]->hide();
        }
        // Only 8 and 16 touch the button: 32 keeps the state from the last show, and 4 keeps the
        // checked state that 8 has set.
        toolBars[i]->setMenuState(32);
        EXPECT_EQ(button->isChecked(), checkedOnShow[i]);
        toolBars[i]->setMenuState(8);
        EXPECT_TRUE(button->isChecked());
        toolBars[i]->setMenuState(4);
        EXPECT_TRUE(button->isChecked());
        toolBars[i]->setMenuState(16);
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(toolBars[i]->minimumSize(), QSize(75, 268));
        EXPECT_EQ(toolBars[i]->windowTitle(), QStringLiteral("Form"));
    }
    EXPECT_EQ(desktop.objectName(), QStringLiteral("RemoteDesktopToolBar"));
    EXPECT_EQ(draw.objectName(), QStringLiteral("RemoteDrawToolBar"));
}
