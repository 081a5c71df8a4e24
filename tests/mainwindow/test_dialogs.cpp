// The casting bar, the volume popup and the rename, tip and about dialogs on
// the offscreen platform: their sizes on the screens their numbers are given
// for, and what each press, drag and call does.

#include "core/castsettings.h"
#include "mainwindow/forms/dialogabout.h"
#include "mainwindow/forms/dialogchangename.h"
#include "mainwindow/forms/dialogtips.h"
#include "mainwindow/forms/mirrorbar.h"
#include "mainwindow/forms/widget_voice.h"
#include "tests/mainwindow/settingsfixture.h"
#include "tests/support/mouseclick.h"
#include "tests/uikit/screenoverride.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

// Looks a child up by object name and type, at any depth. A miss is recorded as a non-fatal
// failure and null comes back, yet most callers use the result at once, so the names here have to
// match the object names in the forms.
template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Gives -1 for a missing widget. QFont also answers -1 when its size was set in points, so a match
// with a table value shows that the size was set in pixels.
int pixelSize(QObject *parent, const char *name)
{
    QWidget *widget = child<QWidget>(parent, name);
    return widget ? widget->font().pixelSize() : -1;
}

// Sends a press straight to `target`; true when it was accepted, which a
// widget that got it itself does not do (QWidget ignores presses).
bool press(QWidget *target, Qt::MouseButton button, QPoint global = QPoint(10, 10))
{
    // The local point stays at (2, 2) whatever the global one is. A drag that works from global
    // positions can therefore be steered by `global` alone.
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(global), button, button,
                      Qt::NoModifier);
    // QApplication hands an ignored press on to the parent widgets up to the window. False
    // therefore means that neither the target nor a widget around it accepted the press.
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

void mouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, QPoint global)
{
    // On a release the button is named but no longer counted as held, as Qt reports it. For other
    // types the held set is just `button`, so a move with Qt::NoButton is a move with nothing
    // pressed.
    QMouseEvent event(type, QPointF(2, 2), QPointF(global), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

using Emitted = std::vector<std::pair<int, bool>>;

// Turns the spied signals into plain pairs in the order they were emitted, so one comparison
// checks count, order and arguments together.
Emitted emitted(const QSignalSpy &spy)
{
    Emitted result;
    for (const QList<QVariant> &arguments : spy) {
        // The status goes through its enum type to an int, which lets the tables below give it as
        // a number: {2, false} is status 2 with a false flag.
        result.emplace_back(int(qvariant_cast<MirrorBarStatus>(arguments.at(0))),
                            arguments.at(1).toBool());
    }
    return result;
}

} // namespace

// The scale is 1 at 1920x1080 and fractions are cut off. At 1366 wide it is about 0.711: 556 gives
// 395, an icon of 14 gives 9 and text of 11 gives 7. The portrait screen keeps the full 556
// although it is only 1080 wide, so the width alone does not set the scale.
TEST(MirrorBarSize, ScalesWithThePrimaryScreenAndSitsTopCentre)
{
    struct Case {
        int screenWidth, screenHeight;
        QSize bar;
        int x;
        int icon, dot;
        QSize handle;
        int fold, textPixels;
    } cases[] = {
        {1080, 1920, {556, 40}, 262, 14, 6, {20, 28}, 26, 11},
        {3840, 2160, {1112, 80}, 1364, 28, 12, {40, 56}, 52, 22},
        {1366, 768, {395, 28}, 485, 9, 4, {14, 19}, 18, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << "x" << c.screenHeight);
        // Must come before the bar, which has its final size and place as soon as it is
        // constructed. Being declared first, it also outlives the bar in each round.
        ScreenOverride screen(c.screenWidth, c.screenHeight);
        MirrorBar bar;
        EXPECT_EQ(bar.size(), c.bar);
        // Centred with whole-number division: (3840 - 1112) / 2 = 1364, and (1366 - 395) / 2 = 485
        // with the half dropped.
        EXPECT_EQ(bar.pos(), QPoint(c.x, 0));
        for (const char *icon : {"label_icon_13", "label_icon_14", "label_icon_15", "label_icon_16",
                                 "label_icon_18"}) {
            EXPECT_EQ(child<QLabel>(&bar, icon)->size(), QSize(c.icon, c.icon)) << icon;
        }
        // This one is left out of the loop above because it is a smaller dot, 6 pixels at scale 1
        // against 14 for the icons.
        EXPECT_EQ(child<QLabel>(&bar, "label_icon_17")->size(), QSize(c.dot, c.dot));
        EXPECT_EQ(child<QPushButton>(&bar, "pushButton")->size(), c.handle);
        EXPECT_EQ(child<QPushButton>(&bar, "pushButton_fold")->size(), QSize(c.fold, c.fold));
        for (const char *text : {"label_text_13", "label_text_14", "label_text_15", "label_text_16",
                                 "label_text_17", "label_text_18"}) {
            EXPECT_EQ(pixelSize(&bar, text), c.textPixels) << text;
        }
        EXPECT_TRUE(bar.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(bar.windowType(), Qt::Window);
    }
}

// A press only emits a request; the look changes through the setters. Full screen pressed twice
// therefore reports {3, false} twice, since no setter ran in between. The source item is the
// exception: the bar keeps its own toggle for it, which starts with true on a new bar.
TEST(MirrorBarPresses, EachItemReportsItsRequestAndNeverChangesTheLook)
{
    ScreenOverride screen(1920, 1080);
    struct Case {
        const char *name;
        std::vector<const char *> presses;
        bool pausedLook, fullScreenLook, audioLook;
        // Pairs of status number and flag. Pause and resume are two statuses, 0 and 1, chosen by
        // the paused look, while full screen and audio keep one status each and carry the current
        // look in the flag.
        Emitted expected;
    } cases[] = {
        {"source alternates",
         {"widget_main_4", "widget_main_4", "widget_main_4"},
         false,
         false,
         false,
         {{4, true}, {4, false}, {4, true}}},
        {"full screen twice",
         {"widget_main_5", "widget_main_5"},
         false,
         false,
         false,
         {{3, false}, {3, false}}},
        {"full screen look", {"widget_main_5"}, false, true, false, {{3, true}}},
        {"pause", {"widget_main_3"}, false, false, false, {{0, false}}},
        {"resume", {"widget_main_3"}, true, false, false, {{1, true}}},
        {"stop", {"widget_main_2"}, false, false, false, {{2, false}}},
        {"audio shared", {"widget_main_7"}, false, false, true, {{5, true}}},
        {"audio off", {"widget_main_7"}, false, false, false, {{5, false}}},
        {"time item", {"widget_main_6"}, false, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MirrorBar bar;
        bar.setPausedState(c.pausedLook);
        bar.setFullScreenState(c.fullScreenLook);
        bar.setAudioState(c.audioLook);
        // Read after the setters and before the presses, so the last check compares against the
        // look the case asked for.
        const QString pauseText = child<QLabel>(&bar, "label_text_14")->text();
        // Attached after the setters, so only what the presses emit is counted.
        QSignalSpy spy(&bar, &MirrorBar::signalMirrorBarStatus);
        for (const char *item : c.presses) {
            // The time item has to accept its press too, although it emits nothing.
            EXPECT_TRUE(press(child<QWidget>(&bar, item), Qt::LeftButton)) << item;
        }
        EXPECT_EQ(emitted(spy), c.expected);
        EXPECT_EQ(child<QLabel>(&bar, "label_text_14")->text(), pauseText);
    }
}

// Covers two plain items and the drag handle. The press must stay unaccepted all the way up, so
// the bar itself may not take it either.
TEST(MirrorBarPresses, RightPressIsNotConsumed)
{
    MirrorBar bar;
    QSignalSpy spy(&bar, &MirrorBar::signalMirrorBarStatus);
    for (const char *item : {"widget_main_2", "widget_main_4", "pushButton"}) {
        EXPECT_FALSE(press(child<QWidget>(&bar, item), Qt::RightButton)) << item;
    }
    EXPECT_EQ(spy.count(), 0);
}

TEST(MirrorBarLooks, SettersSwapIconsTextsAndHighlights)
{
    MirrorBar bar;
    bar.setPausedState(true);
    EXPECT_EQ(child<QLabel>(&bar, "label_text_14")->text(), QStringLiteral("Paused"));
    // Icons are set through style sheets, so the image is recognised by a part of its path in the
    // sheet and not by a pixmap.
    EXPECT_TRUE(child<QLabel>(&bar, "label_icon_14")->styleSheet().contains("Bar/Vector.png"));
    EXPECT_TRUE(
        child<QWidget>(&bar, "widget_main_3")->styleSheet().contains("rgba(9, 0, 49, 204)"));
    bar.setPausedState(false);
    EXPECT_EQ(child<QLabel>(&bar, "label_text_14")->text(), QStringLiteral("Pause"));
    // Leaving the paused look clears the item's own sheet completely; a leftover rule would fail
    // here.
    EXPECT_TRUE(child<QWidget>(&bar, "widget_main_3")->styleSheet().isEmpty());

    bar.setFullScreenState(true);
    EXPECT_EQ(child<QLabel>(&bar, "label_text_16")->text(), QStringLiteral("Exit Full Screen"));
    bar.setFullScreenState(false);
    EXPECT_EQ(child<QLabel>(&bar, "label_text_16")->text(), QStringLiteral("Full Screen"));

    bar.setAudioState(false);
    EXPECT_TRUE(child<QLabel>(&bar, "label_icon_18")->styleSheet().contains("Volume-Off-Fill"));
    EXPECT_EQ(child<QLabel>(&bar, "label_text_18")->text(), QStringLiteral("Share Audio"));

    bar.setElapsedTime(QStringLiteral("12:05"));
    EXPECT_EQ(child<QLabel>(&bar, "label_text_17")->text(), QStringLiteral("12:05"));
}

// Calls the slots directly, without any button. Stop, mute and full screen emit, with the given
// argument as the flag for the last two, while touch and pin must emit nothing: five calls, three
// signals.
TEST(MirrorBarSlots, OnlyTheFoldButtonIsConnectedByName)
{
    MirrorBar bar;
    QSignalSpy spy(&bar, &MirrorBar::signalMirrorBarStatus);
    bar.on_pushButton_mirror_stop_clicked();
    bar.on_pushButton_mute_clicked(true);
    bar.on_pushButton_fullscreen_clicked(false);
    bar.on_pushButton_touch_clicked(true);
    bar.on_pushButton_pin_clicked(true);
    // The parentheses around the list are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(emitted(spy), (Emitted{{2, false}, {5, true}, {3, false}}));
}

// While dragging, the bar follows the pointer without limit; the release pulls it back between 0
// and the screen width less the bar width, here 1920 - 556 = 1364. Dragged to -40 it really stands
// at -40 until the release puts it at 0.
TEST(MirrorBarDrag, ReleaseClampsTheBarToTheScreen)
{
    ScreenOverride screen(1920, 1080);
    struct Case {
        const char *name;
        int draggedX;
        int releasedX;
    } cases[] = {
        {"past the left edge", -40, 0},
        {"inside", 300, 300},
        {"past the right edge", 1500, 1920 - 556},
        {"flush right", 1920 - 556, 1920 - 556},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MirrorBar bar;
        bar.show();
        QWidget *handle = child<QWidget>(&bar, "pushButton");
        // The pointer takes hold 18 pixels right of the bar's left edge, and the moves below add
        // the same 18. The bar starts at 682, so the grip is at 700; a move to 318 shifts it by
        // -382, to 300.
        const QPoint grip(bar.x() + 18, 12);
        EXPECT_TRUE(press(handle, Qt::LeftButton, grip));
        mouse(handle, QEvent::MouseMove, Qt::LeftButton, QPoint(c.draggedX + 18, 500));
        // The pointer is at y 500 but the bar stays at y 0: only the horizontal part of a drag
        // counts.
        EXPECT_EQ(bar.pos(), QPoint(c.draggedX, 0));
        mouse(handle, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(c.draggedX + 18, 500));
        EXPECT_EQ(bar.pos(), QPoint(c.releasedX, 0));
        // A move after the release no longer drags.
        mouse(handle, QEvent::MouseMove, Qt::NoButton, QPoint(900, 0));
        EXPECT_EQ(bar.pos(), QPoint(c.releasedX, 0));
    }
}

TEST(MirrorBarFold, FoldAndUnfoldKeepTheLeftEdge)
{
    ScreenOverride screen(3840, 2160);
    MirrorBar bar;
    bar.show();
    auto *fold = child<QPushButton>(&bar, "pushButton_fold");
    EXPECT_TRUE(fold->isCheckable());
    // The bar starts at 1364. Centring the folded bar again would put it at (3840 - 272) / 2 =
    // 1784, so an unchanged x shows that folding keeps the left edge.
    const int x = bar.x();
    ASSERT_TRUE(clickWithMouse(fold));
    EXPECT_EQ(bar.size(), QSize(272, 80));
    EXPECT_EQ(bar.x(), x);
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents. The
    // time item must stay, as it is what the folded bar shows.
    for (const char *item :
         {"widget_main_7", "widget_main_5", "widget_main_4", "widget_main_3", "widget_main_2"}) {
        EXPECT_TRUE(child<QWidget>(&bar, item)->isHidden()) << item;
    }
    EXPECT_FALSE(child<QWidget>(&bar, "widget_main_6")->isHidden());
    ASSERT_TRUE(clickWithMouse(fold));
    EXPECT_EQ(bar.size(), QSize(1112, 80));
    EXPECT_EQ(bar.x(), x);
    EXPECT_FALSE(child<QWidget>(&bar, "widget_main_2")->isHidden());
}

// The label's font follows the scale in both directions, 14 * 0.5 = 7, but the window and the
// slider's sheet change only above 1. At 1.5 the window is 84x270 and the handle 18 * 1.5 = 27,
// with a radius of 27 / 2 = 13, cut to a whole number.
TEST(VolumePopupScale, SheetNumbersAboveOneOnly)
{
    struct Case {
        float scale;
        int labelPixels;
        QSize size;
        const char *handleRule; // empty: the design style stays
    } cases[] = {
        {0.5f, 7, {56, 180}, ""},
        {1.0f, 14, {56, 180}, ""},
        {1.5f,
         21,
         {84, 270},
         "QSlider::handle:vertical {height:27px;width:27px;border-radius:13px;border:none;"
         "background:#DC4B29;margin:-12px;}"},
        {2.0f,
         28,
         {112, 360},
         "QSlider::handle:vertical {height:36px;width:36px;border-radius:18px;border:none;"
         "background:#DC4B29;margin:-17px;}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        widget_voice popup;
        // Must be read before setScale, which replaces the sheet for scales above 1.
        const QString designStyle = child<QSlider>(&popup, "slider_voice")->styleSheet();
        popup.setScale(c.scale);
        EXPECT_EQ(pixelSize(&popup, "labelVol"), c.labelPixels);
        EXPECT_EQ(popup.size(), c.size);
        const QString style = child<QSlider>(&popup, "slider_voice")->styleSheet();
        if (*c.handleRule == '\0') {
            EXPECT_EQ(style, designStyle);
        } else {
            // Only the start and the end of the built sheet are compared; the rules between them
            // can change without failing here.
            EXPECT_TRUE(style.startsWith("QSlider::add-page:vertical {background: #DC4B29;"))
                << style.toStdString();
            EXPECT_TRUE(style.endsWith(QLatin1String(c.handleRule))) << style.toStdString();
        }
    }
}

TEST(VolumePopup, SetVolumeReportsOnlyChangesAndClamps)
{
    widget_voice popup;
    auto *slider = child<QSlider>(&popup, "slider_voice");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(popup.windowType(), Qt::Popup);
    QSignalSpy spy(&popup, &widget_voice::sliderMoved);

    // Setting the value the slider already has must be silent, whatever the form's starting value
    // is.
    popup.setVolume(slider->value());
    EXPECT_EQ(spy.count(), 0);

    // The steps build on each other: each needs a clamped value different from the one before, or
    // no signal would come and the count check would fail. 150 ends at 100 and -5 at 0.
    struct Step {
        int given;
        int reported;
    } steps[] = {{60, 60}, {150, 100}, {-5, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.given);
        spy.clear();
        popup.setVolume(step.given);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), step.reported);
        EXPECT_EQ(child<QLabel>(&popup, "labelVol")->text(), QString::number(step.reported));
    }
    spy.clear();
    // The comparison is made on the clamped value: -20 becomes 0, which is no change.
    popup.setVolume(-20); // already at 0
    EXPECT_EQ(spy.count(), 0);
}

class RenameDialog : public ::testing::Test
{
protected:
    // The client name is kept in the settings files, so they are removed before and after each
    // test. The tests that expect an empty name depend on this.
    void SetUp() override { removeSettingsFiles(); }
    void TearDown() override { removeSettingsFiles(); }
};

// The dialog grows more slowly than the screen: 2560 is 4/3 of 1920, but the width goes from 320
// to 419, not 426. New table rows cannot be worked out by plain proportion.
TEST_F(RenameDialog, SizesAndFontsFollowTheScreen)
{
    struct Case {
        int width, height;
        QSize size;
        int namePixels, tipPixels, buttonPixels;
    } cases[] = {
        {1920, 1080, {320, 340}, 18, 14, 16},
        {2560, 1440, {419, 445}, 23, 18, 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ScreenOverride screen(c.width, c.height);
        DialogChangeName dialog;
        EXPECT_EQ(dialog.size(), c.size);
        EXPECT_EQ(pixelSize(&dialog, "label_name"), c.namePixels);
        EXPECT_EQ(pixelSize(&dialog, "lineEdit"), c.namePixels);
        EXPECT_EQ(pixelSize(&dialog, "label_tip"), c.tipPixels);
        EXPECT_EQ(pixelSize(&dialog, "label_empty"), c.tipPixels);
        EXPECT_EQ(pixelSize(&dialog, "btn_ok"), c.buttonPixels);
        EXPECT_EQ(pixelSize(&dialog, "btn_cancel"), c.buttonPixels);
    }
}

TEST_F(RenameDialog, BlankNamesAreRefusedAndNothingIsStored)
{
    CastSettings::setClientName(QStringLiteral("Lab PC"));
    DialogChangeName dialog;
    dialog.loadName();
    auto *edit = child<QLineEdit>(&dialog, "lineEdit");
    auto *error = child<QLabel>(&dialog, "label_empty");
    EXPECT_EQ(edit->text(), QStringLiteral("Lab PC"));
    EXPECT_TRUE(error->isHidden());
    QSignalSpy spy(&dialog, &DialogChangeName::signalNameChange);
    // Shown modal with show(), not run with exec(), so control returns here and the test can go on
    // clicking.
    dialog.setModal(true);
    dialog.show();
    for (const char *blank : {"", "   ", "\t "}) {
        SCOPED_TRACE(blank);
        edit->setText(QLatin1String(blank));
        ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, "btn_ok")));
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(dialog.isVisible());
    }
    // Clearing the field does not bring the error back; typing hides it.
    edit->setText(QStringLiteral("x"));
    EXPECT_TRUE(error->isHidden());
    edit->clear();
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(spy.count(), 0);
    // The earlier name has to survive all three refused presses.
    EXPECT_EQ(CastSettings::getClientName(), QStringLiteral("Lab PC"));
}

TEST_F(RenameDialog, OkStoresTheTrimmedNameAndEmitsOnce)
{
    DialogChangeName dialog;
    dialog.loadName();
    // With no stored name, loadName leaves the field empty and does not offer a substitute.
    EXPECT_TRUE(child<QLineEdit>(&dialog, "lineEdit")->text().isEmpty());
    QSignalSpy spy(&dialog, &DialogChangeName::signalNameChange);
    dialog.show();
    child<QLineEdit>(&dialog, "lineEdit")->setText(QStringLiteral("  Room  12 PC \t"));
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, "btn_ok")));
    EXPECT_EQ(spy.count(), 1);
    // Only the ends are trimmed, the tab included; the two spaces inside the name stay.
    EXPECT_EQ(CastSettings::getClientName(), QStringLiteral("Room  12 PC"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RenameDialog, CancelAndCloseStoreNothing)
{
    // SetUp runs once for the whole test, not per button, so the second round also relies on the
    // first having stored nothing.
    for (const char *button : {"btn_cancel", "btn_close"}) {
        SCOPED_TRACE(button);
        DialogChangeName dialog;
        dialog.loadName();
        QSignalSpy spy(&dialog, &DialogChangeName::signalNameChange);
        dialog.show();
        child<QLineEdit>(&dialog, "lineEdit")->setText(QStringLiteral("Other"));
        ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, button)));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(CastSettings::getClientName().isEmpty());
    }
}

TEST_F(RenameDialog, NoThirtyFirstCharacter)
{
    DialogChangeName dialog;
    dialog.loadName();
    auto *edit = child<QLineEdit>(&dialog, "lineEdit");
    // Sends 31 separate key presses: the first 30 characters stay and the last is dropped.
    QTest::keyClicks(edit, QString(31, QLatin1Char('a')));
    EXPECT_EQ(edit->text(), QString(30, QLatin1Char('a')));
}

// The window never goes below its 357x40 design size, but its contents do: at 1366x768 the icon
// shrinks from 16 to 11 and the text from 12 to 8. At 3840 the contents double while the window
// grows only to 637x71.
TEST(ExclusiveTip, SizesFollowTheScreen)
{
    struct Case {
        int width, height;
        QSize size;
        int icon, textPixels;
    } cases[] = {
        {1920, 1080, {357, 40}, 16, 12},
        {3840, 2160, {637, 71}, 32, 24},
        {1080, 1920, {357, 40}, 16, 12},
        {1366, 768, {357, 40}, 11, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ScreenOverride screen(c.width, c.height);
        DialogTips tip;
        EXPECT_EQ(tip.size(), c.size);
        EXPECT_EQ(child<QLabel>(&tip, "label")->size(), QSize(c.icon, c.icon));
        EXPECT_EQ(pixelSize(&tip, "label_loading"), c.textPixels);
    }
}

TEST(ExclusiveTip, ShowsItsTextAsPlainTextModally)
{
    DialogTips tip;
    tip.setTipText(QStringLiteral("<b>Room 5</b> holds the screen"));
    auto *text = child<QLabel>(&tip, "label_loading");
    EXPECT_EQ(text->text(), QStringLiteral("<b>Room 5</b> holds the screen"));
    // The check that matters for markup: text() gives back the raw string in any format, and only
    // PlainText keeps the tags from being rendered.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    tip.showModal();
    EXPECT_TRUE(tip.isVisible());
    EXPECT_TRUE(tip.isModal());
    tip.hide();
    // The same dialog object has to be usable again after it was hidden.
    tip.showModal();
    EXPECT_TRUE(tip.isVisible());
}

// As with the rename dialog, growth stays behind the screen's: at twice the width the dialog is
// 776 wide, not 800.
TEST(AboutDialog, SizesAndFontsFollowTheScreen)
{
    struct Case {
        int width, height;
        QSize size;
        int title, name, small;
    } cases[] = {
        {1920, 1080, {400, 430}, 16, 18, 12},
        {2560, 1440, {524, 563}, 21, 23, 15},
        {3840, 2160, {776, 835}, 31, 35, 23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ScreenOverride screen(c.width, c.height);
        DialogAbout about;
        EXPECT_EQ(about.size(), c.size);
        EXPECT_EQ(pixelSize(&about, "label_title"), c.title);
        EXPECT_EQ(pixelSize(&about, "label_ovela"), c.name);
        for (const char *small : {"label_ver", "btn_update", "btn_policy", "btn_protocol",
                                  "label_bottom", "label_bottom_2"}) {
            EXPECT_EQ(pixelSize(&about, small), c.small) << small;
        }
    }
}

TEST(AboutDialog, UpdateEmitsAndStaysOpenCloseRejects)
{
    DialogAbout about;
    // The version is written out here, so this line has to change together with the text the
    // dialog shows.
    EXPECT_EQ(child<QLabel>(&about, "label_ver")->text(), QStringLiteral("Ver:4.6.1027"));
    EXPECT_TRUE(child<QWidget>(&about, "btn_policy")->isHidden());
    EXPECT_TRUE(child<QWidget>(&about, "btn_protocol")->isHidden());
    EXPECT_TRUE(child<QWidget>(&about, "label_line")->isHidden());
    auto *link = child<QLabel>(&about, "label_bottom");
    EXPECT_TRUE(link->text().startsWith(QLatin1String("<a href=")));
    // With this off, QLabel does not open the link itself but emits linkActivated, which leaves
    // the handling to the program.
    EXPECT_FALSE(link->openExternalLinks());
    EXPECT_FALSE(child<QLabel>(&about, "label_bottom_2")->text().isEmpty());

    QSignalSpy spy(&about, &DialogAbout::updateClickSignal);
    about.show();
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&about, "btn_update")));
    // A second click must emit again: the button neither closes the dialog nor turns itself off
    // after the first.
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&about, "btn_update")));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(about.isVisible());
    // As the default button, Close is what Enter presses in this dialog.
    EXPECT_TRUE(child<QPushButton>(&about, "btn_close")->isDefault());
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&about, "btn_close")));
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Rejected);
}
