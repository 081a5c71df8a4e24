// The settings panel offscreen: clicks to codes, the values it shows and its
// sizes on several screens.

#include "settings/settingsmenuwidget.h"

#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "tests/settings/stylesheetimages.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

// Sends synthesized mouse and key events to children of a real SettingsMenuWidget, found by object
// name, and reads the integer codes from signalMenuActionTriggered through a QSignalSpy. What the
// panel shows is tested the other way round: a test stores a setting or client name, calls
// refreshState() and then reads texts, style sheets and sizes. The fixture pins the screen to 1920
// by 1080, where the scale is 1.0, because fixed pixel sizes such as 302 by 359 hold only there.
// The object names are part of the contract, since renaming a child makes its lookup fail.
class SettingsMenuTest : public ::testing::Test
{
protected:
    void SetUp() override { ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080)); }
    // The override outlives the panel, so it is cleared to keep it from reaching later tests in
    // the same process.
    void TearDown() override { ScreenMetrics::clearOverride(); }

    // Sends one mouse event; true when the panel consumed it.
    static bool send(QWidget *target, QEvent::Type type, Qt::MouseButton button)
    {
        QMouseEvent event(type, QPointF(1, 1), button, button, {});
        QApplication::sendEvent(target, &event);
        // QApplication offers an ignored mouse event to each parent in turn, so this tells whether
        // the target or an ancestor took it, not just the target.
        return event.isAccepted();
    }
};

} // namespace

// Labels and buttons inside a row must give the same code as the row itself, so a click on a child
// may be neither swallowed nor counted twice. For example widget_device, label_title_1 and
// pushButton_2 each give one signal with code 1.
TEST_F(SettingsMenuTest, LeftReleasesOnRowsAndTheCloseMarkGiveTheirCodes)
{
    SettingsMenuWidget panel;
    QSignalSpy spy(&panel, &SettingsMenuWidget::signalMenuActionTriggered);
    struct Case {
        const char *widget;
        int code;
    } cases[] = {
        {"label_close_placeholder", 0},
        {"widget_device", 1},
        {"label_title_1", 1},
        {"label_subtitle_1", 1},
        {"label_shortcut_title_9", 1},
        {"pushButton_2", 1},
        {"widget_mirror", 2},
        {"widget_3", 2},
        {"label_2", 2},
        {"label", 2},
        {"label_icon_2", 2},
        {"widget_shortcut", 3},
        {"label_shortcut_arrow_4", 3},
        {"label_subtitle_3", 3},
        {"pushButton", 4},
        {"label_title_4", 4},
        {"widget_getlog", 5},
        {"label_shortcut_arrow_3", 5},
        {"widget_about", 6},
        {"label_shortcut_arrow_2", 6},
        {"label_subtitle_6", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.widget);
        auto *target = panel.findChild<QWidget *>(QLatin1String(c.widget));
        ASSERT_TRUE(target);
        // The panel and the spy serve every case, so without this the count of 1 below would
        // include earlier clicks.
        spy.clear();
        EXPECT_TRUE(send(target, QEvent::MouseButtonRelease, Qt::LeftButton));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.first().first().toInt(), c.code);
    }
}

// Only a left release on an item counts. The events refused here must also stay unaccepted, which
// is what the false results of send() check. The header title belongs to no row, so even a left
// release on it has no code.
TEST_F(SettingsMenuTest, OtherButtonsPressesAndTheHeaderGiveNothingAndPassOn)
{
    SettingsMenuWidget panel;
    QSignalSpy spy(&panel, &SettingsMenuWidget::signalMenuActionTriggered);
    auto *title = panel.findChild<QLabel *>(QStringLiteral("label_title_1"));
    EXPECT_FALSE(send(title, QEvent::MouseButtonRelease, Qt::RightButton));
    EXPECT_FALSE(send(title, QEvent::MouseButtonRelease, Qt::MiddleButton));
    EXPECT_FALSE(send(title, QEvent::MouseButtonPress, Qt::LeftButton));
    auto *header = panel.findChild<QLabel *>(QStringLiteral("label_setting_title"));
    EXPECT_FALSE(send(header, QEvent::MouseButtonRelease, Qt::LeftButton));
    EXPECT_TRUE(spy.isEmpty());
}

// Keys on the focused item: Space, Return and the keypad's Enter give its
// row's code (the close mark's for the close mark), held keys repeating and
// chords give nothing, and Escape anywhere is the close mark's code.
TEST_F(SettingsMenuTest, KeysOnTheFocusedItemGiveItsCode)
{
    SettingsMenuWidget panel;
    panel.showPanel();
    // A widget has focus only while its window is active, so without this the hasFocus() check in
    // the loop would fail.
    QApplication::setActiveWindow(&panel);
    QSignalSpy spy(&panel, &SettingsMenuWidget::signalMenuActionTriggered);
    struct Case {
        const char *item;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int code; // -1: none
    } cases[] = {
        {"widget_device", Qt::Key_Space, Qt::NoModifier, false, 1},
        {"pushButton_2", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"widget_mirror", Qt::Key_Enter, Qt::KeypadModifier, false, 2},
        {"widget_3", Qt::Key_Space, Qt::NoModifier, false, 2},
        {"widget_shortcut", Qt::Key_Return, Qt::NoModifier, false, 3},
        {"widget_castaudio", Qt::Key_Space, Qt::NoModifier, false, 4},
        {"pushButton", Qt::Key_Space, Qt::NoModifier, false, 4},
        {"widget_getlog", Qt::Key_Return, Qt::NoModifier, false, 5},
        {"widget_about", Qt::Key_Space, Qt::NoModifier, false, 6},
        {"label_close_placeholder", Qt::Key_Return, Qt::NoModifier, false, 0},
        {"widget_about", Qt::Key_Space, Qt::NoModifier, true, -1},
        {"widget_about", Qt::Key_Return, Qt::ControlModifier, false, -1},
        {"widget_about", Qt::Key_A, Qt::NoModifier, false, -1},
        {"widget_device", Qt::Key_Escape, Qt::NoModifier, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.key));
        auto *item = panel.findChild<QWidget *>(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        item->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasFocus());
        spy.clear();
        // The last argument marks a held key's repeat. The modifiers need care: the keypad's Enter
        // arrives with KeypadModifier and must still work, while Return with Control must not.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        QApplication::sendEvent(item, &press);
        // A case with code -1 expects silence: the repeat, the chord and an ordinary letter.
        // Escape gives 0 even though widget_device, whose own code is 1, has the focus.
        if (c.code < 0) {
            EXPECT_TRUE(spy.isEmpty());
        } else {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.first().first().toInt(), c.code);
        }
    }
    // The switch reads the setting, not a toggle of its own.
    SettingsFiles::writeSetting(QStringLiteral("virtual_audio_enable"), QStringLiteral("0"));
    panel.refreshState();
    auto *toggle = panel.findChild<QPushButton *>(QStringLiteral("pushButton"));
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    spy.clear();
    // This flips the checked state without a mouse or key event. Code 4 goes out once, but nothing
    // here acts on it, so the setting is still "0" and the switch has to return to off.
    toggle->toggle();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().first().toInt(), 4);
    EXPECT_FALSE(toggle->isChecked());
}

// One panel goes through all the cases, so refreshState() has to change what is already shown. The
// unset case fixes the defaults: with neither key present, both settings show the same as "1".
TEST_F(SettingsMenuTest, InvitationAndCastAudioFollowTheSettings)
{
    struct Case {
        const char *value; // nullptr: unset
        const char *pill;
        const char *toggle;
    } cases[] = {
        {"0", "Notify Me", "TogOff.png"},
        {"1", "Auto-Always", "TogOpen.png"},
        {nullptr, "Auto-Always", "TogOpen.png"},
    };
    SettingsMenuWidget panel;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        for (const char *key : {"invate_cast_auto_accept", "virtual_audio_enable"}) {
            if (c.value) {
                SettingsFiles::writeSetting(QLatin1String(key), QLatin1String(c.value));
            } else {
                // The temporary QSettings is destroyed at the end of the statement, which writes
                // the removal to the file before refreshState() runs.
                QSettings(settingsIniPath(), QSettings::IniFormat).remove(QLatin1String(key));
            }
        }
        panel.refreshState();
        EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("label_2"))->text(),
                  QLatin1String(c.pill));
        // The face shown is recognised by its picture's file name in the button's style sheet.
        EXPECT_TRUE(panel.findChild<QPushButton *>(QStringLiteral("pushButton"))
                        ->styleSheet()
                        .contains(QLatin1String(c.toggle)));
    }
}

TEST_F(SettingsMenuTest, EveryPictureItNamesIsDrawn)
{
    SettingsMenuWidget panel;
    // A set, because the two passes name mostly the same pictures and each should count once.
    QSet<QString> paths;
    // Both faces of the switch.
    for (const char *value : {"0", "1"}) {
        SettingsFiles::writeSetting(QStringLiteral("virtual_audio_enable"), QLatin1String(value));
        panel.refreshState();
        paths += styleSheetImages(panel);
    }
    // The ground, the close mark, six icons, the edit pen, the pill's arrow, two switch faces.
    EXPECT_EQ(paths.size(), 12);
    // The count alone would accept a path that leads to no picture, so each one is checked too.
    for (const QString &path : paths) {
        EXPECT_TRUE(isDrawnPicture(path)) << qPrintable(path);
    }
}

TEST_F(SettingsMenuTest, TheNameFitsAndAWideOneWidensThePanel)
{
    // With no name stored, the new panel shows "Room" at the label's base width of 98.
    CastSettings::setClientName(QString());
    SettingsMenuWidget panel;
    auto *name = panel.findChild<QLabel *>(QStringLiteral("label_shortcut_title_9"));
    EXPECT_EQ(name->text(), QStringLiteral("Room"));
    EXPECT_EQ(panel.size(), QSize(302, 359));
    EXPECT_EQ(name->width(), 98);

    const QString wide = QStringLiteral("A receiver name that is far too wide");
    CastSettings::setClientName(wide);
    panel.refreshState();
    // The label needs the text's width plus 8 pixels. If the text measured 210, the label would be
    // 218 wide and the panel 302 + 218 - 98 = 422, with its height unchanged.
    const int need = 8 + QFontMetrics(name->font()).horizontalAdvance(wide);
    // Guards the test itself: with a font so narrow that the text fitted into 98 pixels, the sums
    // below would prove nothing.
    ASSERT_GT(need, 98);
    EXPECT_EQ(name->width(), need);
    EXPECT_EQ(panel.size(), QSize(302 + need - 98, 359));

    // An empty name keeps the text shown.
    CastSettings::setClientName(QString());
    panel.refreshState();
    EXPECT_EQ(name->text(), wide);
    CastSettings::setClientName(QStringLiteral("Lab"));
    panel.refreshState();
    // The extra width is not kept: a short name brings the panel back to its base size.
    EXPECT_EQ(panel.size(), QSize(302, 359));
}

TEST_F(SettingsMenuTest, SizesFollowTheScreen)
{
    // A short name keeps the label at its base width, so the panel's size depends on the scale
    // alone.
    CastSettings::setClientName(QStringLiteral("Lab"));
    // The portrait screen has the same scale as the landscape one, so turning a screen does not
    // resize the panel. At 3840 by 2160 everything doubles: 302 by 359 becomes 604 by 718, the
    // switch 104 by 56 and the title font 36 pixels.
    struct Case {
        QRect screen;
        double scale;
        QSize size;
    } cases[] = {
        {{0, 0, 1920, 1080}, 1.0, {302, 359}},
        {{0, 0, 1080, 1920}, 1.0, {302, 359}},
        {{0, 0, 3840, 2160}, 2.0, {604, 718}},
    };
    for (const Case &c : cases) {
        // Set before the panel is made, so that its constructor already sees this screen.
        ScreenMetrics::setOverride(c.screen);
        SettingsMenuWidget panel;
        EXPECT_DOUBLE_EQ(panel.scale(), c.scale);
        EXPECT_EQ(panel.size(), c.size);
        EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("pushButton"))->size(),
                  QSize(int(52 * c.scale), int(28 * c.scale)));
        EXPECT_EQ(
            panel.findChild<QLabel *>(QStringLiteral("label_setting_title"))->font().pixelSize(),
            int(18 * c.scale));
        // Constructing the panel must not show it; the tests that need it visible call
        // showPanel().
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(panel.windowModality(), Qt::ApplicationModal);
    }
    // A picture of the panel, to be looked at.
    const QString dir = qEnvironmentVariable("KIVRUN_PICTURE_DIR");
    // Skipped unless the variable names a folder, so ordinary runs write no picture.
    if (!dir.isEmpty()) {
        // The loop above ended on the 3840 by 2160 screen, which would double the picture's size.
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        QDir().mkpath(dir);
        SettingsMenuWidget panel;
        panel.showPanel();
        panel.grab().save(dir + QStringLiteral("/settingsmenu.png"));
    }
}
