// What the toolbars emit for each click and what their public operations do
// to the buttons' looks.

#include "annotation/drawboardtoolbar.h"
#include "annotation/drawdesktoptoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "tests/uikit/screenoverride.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace
{

// Finds a button by its object name in the form. A missing name is reported with a non-fatal
// check, as gtest's fatal ones cannot be used in a function that returns a value. Callers use the
// result at once, so the name must exist.
QPushButton *button(QWidget &parent, const char *name)
{
    auto *found = parent.findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Sends a real press and release, so the button's own toggling and its clicked signal both happen,
// which setChecked would not do.
void click(QWidget &parent, const char *name)
{
    QTest::mouseClick(button(parent, name), Qt::LeftButton);
}

// The colour carried by the signal at the given index, counted from the spy's last clear(). The
// index must be below the spy's count.
QColor colorAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<QColor>();
}

// A pen style toolbar on a 1920x1080 screen with spies on both of its signals. Members are built
// in the order they are declared, and that order matters: the screen before the toolbar that reads
// it, and the toolbar before the spies and child pointers that refer to it.
class PenStyleToolBarTest : public testing::Test
{
protected:
    ScreenOverride m_screen{1920, 1080};
    DrawPenStyleToolBar m_toolBar{nullptr};
    QSignalSpy m_colors{&m_toolBar, &DrawPenStyleToolBar::draw_style_color};
    QSignalSpy m_widths{&m_toolBar, &DrawPenStyleToolBar::draw_style_width};
    QSlider *m_slider = m_toolBar.findChild<QSlider *>("horizontalSlider");
    QLabel *m_percent = m_toolBar.findChild<QLabel *>("label_rgba_value");
};

} // namespace

TEST_F(PenStyleToolBarTest, StartsAtFullOpacityWithTheFormsChoices)
{
    EXPECT_EQ(m_percent->text(), QStringLiteral("100%"));
    EXPECT_EQ(m_slider->value(), 255);
    EXPECT_TRUE(button(m_toolBar, "btn_color_6")->isChecked());
    EXPECT_TRUE(button(m_toolBar, "btn_width_2")->isChecked());
    EXPECT_EQ(m_colors.count(), 0) << "building the form emits nothing";
}

// The percentage is value * 100 / 255 cut to a whole number: 128 gives 50.2 and shows 50%, 254
// gives 99.6 and shows 99%, so 100% appears at 255 alone. The colour is the blue of button 2,
// although the form shows button 6 as checked.
TEST_F(PenStyleToolBarTest, SliderSetsTheAlphaAndThePercentage)
{
    const struct {
        int value;
        const char *percent;
    } cases[] = {{0, "0%"}, {128, "50%"}, {254, "99%"}, {255, "100%"}};
    for (const auto &c : cases) {
        m_colors.clear();
        // QSlider reports nothing when it is set to the value it already has. Moving it to the far
        // end first guarantees that the step under test is a real change; the clear() after it
        // drops the signal this move causes.
        m_slider->setValue(c.value == 255 ? 0 : 255); // make the next one a change
        m_colors.clear();
        m_slider->setValue(c.value);
        ASSERT_EQ(m_colors.count(), 1) << c.value;
        EXPECT_EQ(colorAt(m_colors, 0), QColor(18, 68, 235, c.value)) << "blue until chosen";
        EXPECT_EQ(m_percent->text(), QLatin1String(c.percent));
    }
}

// Moving the slider emits colours too, so the first part reads the last signal and the second part
// clears the spy before clicking. After 200, 150 and 100 the click must give one signal with alpha
// 100, not one for every earlier slider move.
TEST_F(PenStyleToolBarTest, ColourClickEmitsOnceWithTheLatestOpacity)
{
    m_slider->setValue(0);
    click(m_toolBar, "btn_color_3");
    EXPECT_EQ(colorAt(m_colors, m_colors.count() - 1), QColor(255, 254, 0, 0));

    for (int value : {200, 150, 100}) {
        m_slider->setValue(value);
    }
    m_colors.clear();
    click(m_toolBar, "btn_color_8");
    ASSERT_EQ(m_colors.count(), 1);
    EXPECT_EQ(colorAt(m_colors, 0), QColor(235, 30, 235, 100));
    EXPECT_TRUE(button(m_toolBar, "btn_color_8")->isChecked());
    EXPECT_FALSE(button(m_toolBar, "btn_color_6")->isChecked()) << "the group is exclusive";
}

// Buttons are numbered from 1 and the arrays from 0, so btn_color_3 belongs to presets[2]. The
// presets have no alpha given, which means 255, and QColor compares alpha as well, so this also
// checks that an untouched slider gives full opacity.
TEST_F(PenStyleToolBarTest, EveryColourAndWidthButton)
{
    const QColor presets[] = {{255, 255, 255}, {18, 68, 235}, {255, 254, 0},  {81, 225, 10},
                              {0, 0, 0},       {255, 0, 0},   {21, 245, 250}, {235, 30, 235}};
    for (int i = 0; i < 8; ++i) {
        m_colors.clear();
        click(m_toolBar, qPrintable(QStringLiteral("btn_color_%1").arg(i + 1)));
        ASSERT_EQ(m_colors.count(), 1) << i;
        EXPECT_EQ(colorAt(m_colors, 0), presets[i]);
    }
    const int widths[] = {5, 8, 11};
    for (int i = 0; i < 3; ++i) {
        m_widths.clear();
        click(m_toolBar, qPrintable(QStringLiteral("btn_width_%1").arg(i + 1)));
        ASSERT_EQ(m_widths.count(), 1) << i;
        EXPECT_EQ(m_widths.at(0).at(0).toInt(), widths[i]);
    }
}

// Both buttons are already checked when the form opens, and clicking the checked button of an
// exclusive group does not change its state. Two signals for two clicks therefore need the toolbar
// to react to the click itself and not to a change of the checked state.
TEST_F(PenStyleToolBarTest, ClickingTheCheckedButtonEmitsAgain)
{
    click(m_toolBar, "btn_color_6");
    click(m_toolBar, "btn_color_6");
    click(m_toolBar, "btn_width_2");
    click(m_toolBar, "btn_width_2");
    EXPECT_EQ(m_colors.count(), 2);
    EXPECT_EQ(m_widths.count(), 2);
    EXPECT_TRUE(button(m_toolBar, "btn_color_6")->isChecked());
    EXPECT_TRUE(button(m_toolBar, "btn_width_2")->isChecked());
}

// A colour set from outside is emitted with its own alpha, 200, while the slider stays at 255, so
// the two disagree for a while. Moving the slider to 40 keeps the red, green and blue parts and
// replaces the alpha, giving (10, 20, 30, 40).
TEST_F(PenStyleToolBarTest, StyleColourKeepsItsAlphaUntilTheSliderMoves)
{
    m_toolBar.setStyleColor(QColor(10, 20, 30, 200));
    ASSERT_EQ(m_colors.count(), 1);
    EXPECT_EQ(colorAt(m_colors, 0).alpha(), 200);
    EXPECT_EQ(m_slider->value(), 255);
    EXPECT_TRUE(button(m_toolBar, "btn_color_6")->isChecked()) << "no button changes";

    m_slider->setValue(40);
    EXPECT_EQ(colorAt(m_colors, 1), QColor(10, 20, 30, 40));
    // A colour button after setStyleColor uses the slider's opacity again.
    click(m_toolBar, "btn_color_1");
    EXPECT_EQ(colorAt(m_colors, 2), QColor(255, 255, 255, 40));

    // 42 is none of the three button widths; it is passed on as it is, not moved to the nearest
    // one.
    m_toolBar.setStyleWidth(42);
    ASSERT_EQ(m_widths.count(), 1);
    EXPECT_EQ(m_widths.at(0).at(0).toInt(), 42);
}

TEST(PenStyleToolBar, OpacityLabelReadsFromTheEnglishCatalogue)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
    // Must come before the toolbar is built, so that its texts are looked up in this catalogue
    // during construction. It is removed before the check so that it cannot reach other tests; the
    // label keeps the text it already has.
    QCoreApplication::installTranslator(&english);
    DrawPenStyleToolBar toolBar(nullptr);
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(toolBar.findChild<QLabel *>("label_rgba")->text(), QStringLiteral("Opacity"));
}

namespace
{

// A board toolbar on a 1920x1080 screen. The overlay is declared before the toolbar that gets its
// address, so the toolbar is destroyed first and never outlives the widget it points to.
class BoardToolBarTest : public testing::Test
{
protected:
    QString style(const char *name) { return button(m_toolBar, name)->styleSheet(); }
    bool checked(const char *name) { return button(m_toolBar, name)->isChecked(); }

    ScreenOverride m_screen{1920, 1080};
    QWidget m_overlay;
    DrawBoardToolBar m_toolBar{&m_overlay};
};

} // namespace

// Checks the order inside a click as well as its result: the listed buttons must already be
// unchecked when the signal goes out, so that a receiver sees the final state. Every case starts
// with all four buttons checked, because the toolbar is shared by the cases and the previous one
// left some of them unchecked.
TEST_F(BoardToolBarTest, EachClickUnchecksItsListThenEmits)
{
    using Emitted = void (DrawBoardToolBar::*)();
    const struct Case {
        const char *clicked;
        std::vector<const char *> unchecked;
        std::vector<const char *> kept; // checked before and after
    } cases[] = {
        {"btn_clear", {"btn_next", "btn_last", "btn_save"}, {"btn_open"}},
        {"btn_last", {"btn_next", "btn_save"}, {"btn_open"}},
        {"btn_next", {"btn_last", "btn_save"}, {"btn_open"}},
        {"btn_save", {"btn_next", "btn_last"}, {"btn_open"}},
        {"btn_close", {"btn_next", "btn_last", "btn_open", "btn_save"}, {}},
        {"btn_open", {"btn_next", "btn_last", "btn_save"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clicked);
        // Done before the spies exist, so nothing emitted by this setup could be counted.
        // btn_clear is not among them; its state is not part of this test.
        for (const char *name : {"btn_open", "btn_last", "btn_next", "btn_save"}) {
            button(m_toolBar, name)->setChecked(true);
        }
        QSignalSpy open(&m_toolBar, &DrawBoardToolBar::signal_btn_open_clicked);
        QSignalSpy clear(&m_toolBar, &DrawBoardToolBar::signal_btn_clear_clicked);
        QSignalSpy last(&m_toolBar, &DrawBoardToolBar::signal_btn_last_clicked);
        QSignalSpy next(&m_toolBar, &DrawBoardToolBar::signal_btn_next_clicked);
        QSignalSpy save(&m_toolBar, &DrawBoardToolBar::signal_btn_save_clicked);
        QSignalSpy close(&m_toolBar, &DrawBoardToolBar::signal_btn_close_clicked);
        // Which buttons are still checked when the signal arrives.
        QStringList checkedAtSignal;
        // Runs inside the emit, which is a direct call on this thread, and so sees the buttons
        // exactly as a receiver would.
        const auto record = [&] {
            for (const char *name : {"btn_open", "btn_last", "btn_next", "btn_save"}) {
                if (checked(name)) {
                    checkedAtSignal << QLatin1String(name);
                }
            }
        };
        const Emitted plain[] = {
            &DrawBoardToolBar::signal_btn_clear_clicked, &DrawBoardToolBar::signal_btn_last_clicked,
            &DrawBoardToolBar::signal_btn_next_clicked, &DrawBoardToolBar::signal_btn_save_clicked};
        std::vector<QMetaObject::Connection> connections;
        for (Emitted signal : plain) {
            connections.push_back(QObject::connect(&m_toolBar, signal, record));
        }
        // The open signal carries the pen's new state as a bool and so does not fit the
        // parameterless type used for the array above.
        connections.push_back(
            QObject::connect(&m_toolBar, &DrawBoardToolBar::signal_btn_open_clicked, record));
        connections.push_back(
            QObject::connect(&m_toolBar, &DrawBoardToolBar::signal_btn_close_clicked, record));

        click(m_toolBar, c.clicked);
        // The sum over all six spies shows that one signal went out and no other came with it.
        const int total = open.count() + clear.count() + last.count() + next.count() +
                          save.count() + close.count();
        EXPECT_EQ(total, 1);
        for (const char *name : c.unchecked) {
            EXPECT_FALSE(checkedAtSignal.contains(QLatin1String(name))) << name;
            EXPECT_FALSE(checked(name)) << name;
        }
        for (const char *name : c.kept) {
            EXPECT_TRUE(checkedAtSignal.contains(QLatin1String(name))) << name;
        }
        // The toolbar lives longer than one pass of the loop, but record refers to this pass's
        // checkedAtSignal. A connection left behind would write to a destroyed list at the next
        // click.
        for (const auto &connection : connections) {
            QObject::disconnect(connection);
        }
    }
}

// The pen starts unchecked, so the first click reports true and the second false.
TEST_F(BoardToolBarTest, PenTogglesAndTellsWhichWay)
{
    QSignalSpy open(&m_toolBar, &DrawBoardToolBar::signal_btn_open_clicked);
    click(m_toolBar, "btn_open");
    click(m_toolBar, "btn_open");
    ASSERT_EQ(open.count(), 2);
    EXPECT_TRUE(open.at(0).at(0).toBool());
    EXPECT_FALSE(open.at(1).at(0).toBool());
}

// The argument is true for the eraser and false for the pen. The change is made from outside, so
// the open signal must stay quiet; otherwise whoever calls this would be told of its own change as
// if the pen had been clicked.
TEST_F(BoardToolBarTest, CursorChangeSwitchesPenAndEraserSilently)
{
    QSignalSpy open(&m_toolBar, &DrawBoardToolBar::signal_btn_open_clicked);
    m_toolBar.drawCursorChange(false);
    EXPECT_TRUE(checked("btn_open"));
    // The two image names are spelled differently, erser here and eraser for the lit one, and they
    // have to match the style sheet letter for letter.
    EXPECT_TRUE(style("btn_clear").contains(QLatin1String("btn_erser_center.png")));
    m_toolBar.drawCursorChange(true);
    EXPECT_FALSE(checked("btn_open"));
    EXPECT_TRUE(style("btn_clear").contains(QLatin1String("btn_eraser_center_on.png")));
    EXPECT_EQ(open.count(), 0);

    // Undo does not touch the pen.
    QSignalSpy last(&m_toolBar, &DrawBoardToolBar::signal_btn_last_clicked);
    click(m_toolBar, "btn_last");
    EXPECT_EQ(last.count(), 1);
    EXPECT_FALSE(checked("btn_open"));
}

// Closing unchecks the buttons and stops them from staying checked, but does not disable them: a
// click still sends its signal once. Receivers must therefore cope with undo, redo and clear
// arriving in the closed state. Opening lets a click check the eraser again.
TEST_F(BoardToolBarTest, ClosedButtonsStillEmitButNeverShowChecked)
{
    button(m_toolBar, "btn_last")->setChecked(true);
    m_toolBar.eraserAndLastAndNextClose();
    EXPECT_FALSE(checked("btn_last"));
    QSignalSpy last(&m_toolBar, &DrawBoardToolBar::signal_btn_last_clicked);
    QSignalSpy next(&m_toolBar, &DrawBoardToolBar::signal_btn_next_clicked);
    QSignalSpy clear(&m_toolBar, &DrawBoardToolBar::signal_btn_clear_clicked);
    for (const char *name : {"btn_last", "btn_next", "btn_clear"}) {
        click(m_toolBar, name);
        EXPECT_FALSE(checked(name)) << name;
    }
    EXPECT_EQ(last.count(), 1);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(clear.count(), 1);

    m_toolBar.eraserAndLastAndNextOpen();
    click(m_toolBar, "btn_clear");
    EXPECT_TRUE(checked("btn_clear"));
}

// The icon changes for an exact preset at full opacity. Red at alpha 128, red with blue off by
// one, and an invalid colour all leave the style as it was. The number in the image name is that
// of the matching colour button: red is btn_color_6 and gives btn_pen_color6.png.
TEST_F(BoardToolBarTest, PenImageFollowsOnlyOpaquePresets)
{
    const QString before = style("btn_open");
    m_toolBar.setPenColorIcon(QColor(255, 0, 0, 128));
    m_toolBar.setPenColorIcon(QColor(255, 0, 1));
    m_toolBar.setPenColorIcon(QColor());
    EXPECT_EQ(style("btn_open"), before);

    m_toolBar.setPenColorIcon(QColor(255, 0, 0));
    EXPECT_TRUE(style("btn_open").contains(QLatin1String("btn_pen_color6.png")));
    EXPECT_TRUE(style("btn_open").contains(QLatin1String("QPushButton:checked")));
    EXPECT_TRUE(style("btn_open").contains(QLatin1String("btn_pen_color6_on.png")));
    m_toolBar.setPenColorIcon(QColor(255, 255, 255));
    EXPECT_TRUE(style("btn_open").contains(QLatin1String("btn_pen_color1.png")));
}

// The lit look of undo and redo is a style rule that the on and close calls put in and take out,
// so the checks search the style text. For undo the whole start of the hover rule is compared,
// without spaces, so reformatting that style sheet breaks the test.
TEST_F(BoardToolBarTest, UndoRedoAndCloseLooks)
{
    m_toolBar.onLastLine();
    EXPECT_TRUE(style("btn_last")
                    .contains(QLatin1String("hover{border-image:url(:/res/"
                                            "icon_slices/btn_last_on.png)")));
    m_toolBar.closeLastLine();
    EXPECT_FALSE(style("btn_last").contains(QLatin1String("btn_last_on.png")));
    m_toolBar.onNextLine();
    EXPECT_TRUE(style("btn_next").contains(QLatin1String("btn_next_on.png")));
    m_toolBar.closeNextLine();
    EXPECT_FALSE(style("btn_next").contains(QLatin1String("btn_next_on.png")));

    click(m_toolBar, "btn_close");
    EXPECT_FALSE(style("btn_close").contains(QLatin1String("btn_close_on.png")))
        << "the click drops the hover look";
    m_toolBar.resetCloseButton();
    EXPECT_TRUE(style("btn_close").contains(QLatin1String("btn_close_on.png")));
}

// Draw and close must hide the toolbar before they emit, so that a receiver no longer finds it on
// the screen; save leaves it visible.
TEST(DesktopDrawToolBar, DrawAndCloseHideFirstSaveDoesNot)
{
    ScreenOverride screen(1920, 1080);
    DrawDesktopToolBar toolBar(nullptr);
    EXPECT_TRUE(toolBar.isHidden());
    QSignalSpy draw(&toolBar, &DrawDesktopToolBar::signal_desktop_open_draw);
    QSignalSpy close(&toolBar, &DrawDesktopToolBar::signal_desktop_close);
    QSignalSpy save(&toolBar, &DrawDesktopToolBar::signal_desktop_save);
    bool hiddenAtSignal = false;
    const auto record = [&] { hiddenAtSignal = toolBar.isHidden(); };
    QObject::connect(&toolBar, &DrawDesktopToolBar::signal_desktop_open_draw, record);
    QObject::connect(&toolBar, &DrawDesktopToolBar::signal_desktop_close, record);
    QObject::connect(&toolBar, &DrawDesktopToolBar::signal_desktop_save, record);

    for (const char *name : {"draw_btn", "close_btn"}) {
        // The click before this hid the toolbar, so it has to be shown again, and the flag reset,
        // for the next button to prove anything.
        toolBar.show();
        hiddenAtSignal = false;
        click(toolBar, name);
        EXPECT_TRUE(hiddenAtSignal) << name;
    }
    toolBar.show();
    // The flag is still true from the close click, so finding it false afterwards shows that the
    // save signal arrived and that the toolbar was visible at that moment.
    click(toolBar, "save_btn");
    EXPECT_FALSE(hiddenAtSignal);
    EXPECT_TRUE(toolBar.isVisible());
    EXPECT_EQ(draw.count(), 1);
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(save.count(), 1);

    for (const char *name : {"clear_btn", "pushButton", "pushButton_2"}) {
        click(toolBar, name);
    }
    EXPECT_EQ(draw.count() + close.count() + save.count(), 3) << "dead buttons emit nothing";
    EXPECT_TRUE(toolBar.isVisible());
}

// The whole style sheet is compared, not a part of it, so a second rule such as one for the
// checked state would fail. Alpha 254 is already enough for a preset colour to be ignored.
TEST(DesktopDrawToolBar, PenImageHasOneRule)
{
    ScreenOverride screen(1920, 1080);
    DrawDesktopToolBar toolBar(nullptr);
    QPushButton *draw = button(toolBar, "draw_btn");
    const QString before = draw->styleSheet();
    toolBar.setPenColorIcon(QColor(18, 68, 235, 254));
    EXPECT_EQ(draw->styleSheet(), before);
    toolBar.setPenColorIcon(QColor(235, 30, 235));
    EXPECT_EQ(draw->styleSheet(),
              QStringLiteral("QPushButton{border-image:url(:/res/icon_slices/btn_pen_color8.png);"
                             "border-radius:0;}"));
}

// The steps build on each other, and the spy is never cleared: two clicks and one direct call make
// three clean signals. The count is still three after the reset, which shows that the reset
// unchecks the button without emitting.
TEST(EraserToolBar, CleanTogglesClearEmitsResetIsSilent)
{
    ScreenOverride screen(1920, 1080);
    QWidget overlay;
    DrawEraserToolBar toolBar(&overlay);
    QPushButton *clean = button(toolBar, "btn_eraser_clean");
    QSignalSpy cleanSpy(&toolBar, &DrawEraserToolBar::signal_draw_clean);
    QSignalSpy clearSpy(&toolBar, &DrawEraserToolBar::signal_draw_clear);

    click(toolBar, "btn_eraser_clean");
    click(toolBar, "btn_eraser_clean");
    ASSERT_EQ(cleanSpy.count(), 2);
    EXPECT_TRUE(cleanSpy.at(0).at(0).toBool());
    EXPECT_FALSE(cleanSpy.at(1).at(0).toBool());
    EXPECT_FALSE(clean->isChecked());

    // Called directly, as code would do it without a mouse. The button is unchecked at this point,
    // so the call itself has to check it as well as emit true.
    toolBar.on_btn_eraser_clean_clicked(true);
    EXPECT_TRUE(clean->isChecked());
    EXPECT_TRUE(cleanSpy.at(2).at(0).toBool());

    click(toolBar, "btn_eraser_clear");
    EXPECT_EQ(clearSpy.count(), 1);
    EXPECT_TRUE(clean->isChecked()) << "clearing leaves erasing on";

    toolBar.resetEraserButton();
    EXPECT_FALSE(clean->isChecked());
    EXPECT_EQ(cleanSpy.count(), 3);

    const QPoint where(12, 34);
    toolBar.showAt(&where);
    EXPECT_EQ(toolBar.pos(), where);
    EXPECT_FALSE(toolBar.isHidden());
    // Hidden again so that the next showAt has something to do. With a null pointer it shows the
    // toolbar at the place it had before, here still (12, 34).
    toolBar.hide();
    toolBar.showAt(nullptr);
    EXPECT_EQ(toolBar.pos(), where);
    EXPECT_FALSE(toolBar.isHidden());
}
