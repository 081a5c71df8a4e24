/*
 * Checks the bars around the mirrored picture from outside: their buttons and labels are found by
 * object name, clicked with simulated mouse events or measured, and the integer codes of
 * onMenuClicked are recorded by a signal spy. Table-driven cases cover the toolbar's codes and the
 * sizes the control and status bars take from the screen. Those sizes depend on a screen override
 * shared by the whole process, which has to be set before the bars are built and cleared after
 * each case. Renaming a child widget or changing a code therefore breaks these tests.
 */
#include "receiverview/desktop_preview_controlbar.h"
#include "receiverview/desktop_preview_statusbar.h"
#include "receiverview/desktop_preview_toolbar.h"

#include "core/screenmetrics.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Searches the whole widget tree and matches type as well as name, so a label must be asked for as
// child<QLabel>. It uses EXPECT because ASSERT cannot be used in a function that returns a value;
// a miss is reported by name and null is returned.
template <typename T = QPushButton> T *child(QWidget &parent, const char *name)
{
    T *widget = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

// Keeps the first argument of each emission in order, so comparing lists checks count and sequence
// too; no emission gives an empty list.
QList<int> codes(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &call : spy) {
        out.append(call.at(0).toInt());
    }
    return out;
}

// act drives the bar, emitted is the exact sequence of codes it must cause, and drawChecked is the
// draw button's state afterwards. name becomes part of the test's name, so it must be unique and
// free of spaces.
struct ToolbarCase {
    const char *name;
    std::function<void(desktop_preview_toolbar &)> act;
    QList<int> emitted;
    bool drawChecked;
};

class ToolbarCodes : public ::testing::TestWithParam<ToolbarCase>
{
};

TEST_P(ToolbarCodes, EmitsTheMenuCodes)
{
    desktop_preview_toolbar bar(nullptr);
    bar.show();
    // The spy is attached before act runs, so a code sent by setDrawBtnChecked() would be caught
    // as well as one sent by a click.
    QSignalSpy spy(&bar, &desktop_preview_toolbar::onMenuClicked);
    GetParam().act(bar);
    EXPECT_EQ(codes(spy), GetParam().emitted);
    EXPECT_EQ(child(bar, "btnDraw")->isChecked(), GetParam().drawChecked);
}

// Presses and releases at the widget's centre, so a checkable button toggles as it does for a
// user.
void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(
    Toolbar, ToolbarCodes,
    ::testing::Values(
        ToolbarCase{"EachButton",
                    [](auto &bar) {
                        click(child(bar, "btnBack"));
                        click(child(bar, "btnHome"));
                        click(child(bar, "btnClose"));
                        click(child(bar, "btnClear"));
                    },
                    {1, 2, 4, 32},
                    false},
        ToolbarCase{"DrawOnThenOff",
                    [](auto &bar) {
                        // The first click checks the button and sends 8, the second unchecks it
                        // and sends 16.
                        click(child(bar, "btnDraw"));
                        click(child(bar, "btnDraw"));
                    },
                    {8, 16},
                    false},
        ToolbarCase{"CheckedByTheViewThenClicked",
                    [](auto &bar) {
                        // Checking from code sends nothing, so the click that follows unchecks the
                        // button and 16 is the only code.
                        bar.setDrawBtnChecked(8);
                        click(child(bar, "btnDraw"));
                    },
                    {16},
                    false},
        ToolbarCase{
            "CheckedByTheViewEmitsNothing", [](auto &bar) { bar.setDrawBtnChecked(8); }, {}, true},
        ToolbarCase{"OtherHintLeavesTheButton",
                    [](auto &bar) {
                        bar.setDrawBtnChecked(8);
                        // Only 8 is shown to check the button; 4 must leave it as it was, here
                        // checked and in the next case unchecked.
                        bar.setDrawBtnChecked(4);
                    },
                    {},
                    true},
        ToolbarCase{
            "OtherHintLeavesItUnchecked", [](auto &bar) { bar.setDrawBtnChecked(4); }, {}, false}),
    [](const ::testing::TestParamInfo<ToolbarCase> &info) { return std::string(info.param.name); });

TEST(Toolbar, HiddenBackKeepsTheOthersInOrder)
{
    desktop_preview_toolbar bar(nullptr);
    bar.resize(75, 320);
    bar.show();
    bar.setBackBtnVisiable(false);
    QApplication::processEvents();
    // The lookups fill the members by position. All have the same type, so a swapped pair would
    // still compile and the order checks would compare the wrong buttons.
    struct {
        QPushButton *btnHome, *btnBack, *btnDraw, *btnClear, *btnClose;
    } ui{child(bar, "btnHome"), child(bar, "btnBack"), child(bar, "btnDraw"),
         child(bar, "btnClear"), child(bar, "btnClose")};
    EXPECT_FALSE(ui.btnBack->isVisible());
    const QList<QWidget *> shown = {ui.btnHome, ui.btnDraw, ui.btnClear, ui.btnClose};
    // Starts at 1 because each button is compared with the one above it: Home, Draw, Clear, Close
    // from the top. Back returns between Home and Draw below.
    for (int i = 1; i < shown.size(); ++i) {
        EXPECT_LT(shown[i - 1]->y(), shown[i]->y()) << i;
        EXPECT_TRUE(shown[i]->isVisible());
    }
    bar.setBackBtnVisiable(true);
    // Lets the layout place the buttons again before their positions are read.
    QApplication::processEvents();
    EXPECT_TRUE(ui.btnBack->isVisible());
    EXPECT_LT(ui.btnHome->y(), ui.btnBack->y());
    EXPECT_LT(ui.btnBack->y(), ui.btnDraw->y());
}

TEST(Toolbar, EveryPictureExists)
{
    desktop_preview_toolbar bar(nullptr);
    for (const char *name :
         {":/res/res/icon_home_right_panel.png", ":/res/res/icon_home_right_panel_pressed.png",
          ":/res/res/icon_right_panel_back.png", ":/res/res/icon_right_panel_back_pressed.png",
          ":/res/icon_right_panel_pen.png", ":/res/icon_delete.png",
          ":/res/icon_delete_pressed.png", ":/res/res/icon_arrow_right.png",
          ":/res/res/icon_arrow_right_pressed.png", ":/res/res/icon_arrow_left.png",
          ":/res/menu_normal.png", ":/res/menu_fullscreen.png", ":/res/pencil2.png",
          ":/Norvane/res/Norvane/MirroringRestore.png", ":/Norvane/res/Norvane/MirroringStop.png",
          ":/Norvane/res/Norvane/PurpleEllipse.png", ":/Norvane/res/Norvane/Clock.png"}) {
        // A wrong resource path raises no error, it only leaves the pixmap null, so each path is
        // loaded here.
        EXPECT_FALSE(QPixmap(QString::fromLatin1(name)).isNull()) << name;
    }
}

TEST(ControlBar, RestoreAndStopCodes)
{
    desktop_preview_controlbar bar(nullptr);
    bar.show();
    QSignalSpy spy(&bar, &desktop_preview_controlbar::onMenuClicked);
    click(child(bar, "btn_restore"));
    click(child(bar, "btn_stop"));
    EXPECT_EQ(codes(spy), (QList<int>{64, 128}));
}

struct ScaleCase {
    const char *name;
    QRect screen;
    int button, caption, dot, clock, title, time;
};

class BarScale : public ::testing::TestWithParam<ScaleCase>
{
protected:
    // Runs even when a check has failed, so one case's screen cannot leak into later tests.
    void TearDown() override { ScreenMetrics::clearOverride(); }
};

TEST_P(BarScale, SizesFollowThePrimaryScreen)
{
    const ScaleCase &c = GetParam();
    // Must come before the bars are built: their sizes are read straight after construction,
    // without showing them.
    ScreenMetrics::setOverride(c.screen);
    desktop_preview_controlbar control(nullptr);
    desktop_preview_statusbar status(nullptr);
    EXPECT_EQ(child(control, "btn_restore")->size(), QSize(c.button, c.button));
    EXPECT_EQ(child(control, "btn_stop")->size(), QSize(c.button, c.button));
    EXPECT_EQ(child<QLabel>(control, "label_1")->font().pixelSize(), c.caption);
    EXPECT_EQ(child<QLabel>(control, "label_2")->font().weight(), QFont::Bold);
    EXPECT_EQ(child<QLabel>(status, "label_14")->size(), QSize(c.dot, c.dot));
    EXPECT_EQ(child<QLabel>(status, "lp_elapsed_icon_6")->size(), QSize(c.clock, c.clock));
    EXPECT_EQ(child<QLabel>(status, "lp_sharing_text_4")->font().pixelSize(), c.title);
    EXPECT_EQ(child<QLabel>(status, "lp_sharing_text_4")->font().weight(), QFont::Bold);
    EXPECT_EQ(child<QLabel>(status, "lp_elapsed_text_6")->font().pixelSize(), c.time);
    EXPECT_EQ(child<QLabel>(status, "lp_elapsed_text_6")->font().weight(), QFont::Normal);
}

// The expected values are the full-size ones times the shorter screen side over 1080, rounded
// down. For 1366x768 the scale is about 0.711, so 60 gives 42.7 and becomes 42, 12 becomes 8, 6
// becomes 4 and 13 becomes 9.
INSTANTIATE_TEST_SUITE_P(
    Screens, BarScale,
    ::testing::Values(ScaleCase{"FullHd", QRect(0, 0, 1920, 1080), 60, 12, 6, 13, 13, 12},
                      ScaleCase{"Laptop1366", QRect(0, 0, 1366, 768), 42, 8, 4, 9, 9, 8},
                      // Portrait: the base is 1080, so 1080 wide is scale 1.
                      ScaleCase{"Portrait", QRect(0, 0, 1080, 1920), 60, 12, 6, 13, 13, 12}),
    [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

TEST(StatusBar, EmitsNothing)
{
    desktop_preview_statusbar bar(nullptr);
    QSignalSpy spy(&bar, &desktop_preview_statusbar::onMenuClicked);
    // The slots are called directly and must stay silent; the label text checked below is the one
    // a new bar starts with.
    bar.onClicked();
    bar.on_btnDraw_clicked(true);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(child<QLabel>(bar, "lp_sharing_text_4")->text(), QStringLiteral("Mirroring - 111"));
}

} // namespace
