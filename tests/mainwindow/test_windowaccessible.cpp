// The whole window as a screen reader meets it: walked from the window's own
// accessible interface (and the settings panel's, a window of its own), each
// control a person clicks is a button (a share-mode tab a page tab) with its
// name and a press action, each press does what the click does (during a
// cast to the fake receiver too), and the chooser's list items carry their
// windows' titles.

#include "tests/mainwindow/castingfixture.h"

#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/mainwindowsettings.h"
#include "settings/settingsmenuwidget.h"
#include "tests/mainwindow/settingspanelpresses.h"
#include "tests/support/accessibletree.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QApplication>
#include <QGuiApplication>

namespace
{

using AccessibleTree::findShown;
using AccessibleTree::press;

class WindowAccessibleTest : public CastingFixture
{
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs the private X server";
        }
        others =
            showWindows({"Alpha report", "Beta slides"}, QPoint(1200, 80), 320, QSize(400, 250));
        ASSERT_TRUE(waitUntilExposed(others));
    }
    void TearDown() override
    {
        CastingFixture::TearDown();
        others.clear();
    }

    QAccessibleInterface *windowFace()
    {
        return QAccessible::queryAccessibleInterface(window.get());
    }
    // Presses the shown button of that name through the tree; false, with a
    // failure, when there is none or it cannot be pressed.
    bool pressButton(const QString &name)
    {
        QAccessibleInterface *face = findShown(windowFace(), QAccessible::Button, name);
        return face && press(face);
    }
    // The same for an on/off item, a check box.
    bool pressToggle(const QString &name)
    {
        QAccessibleInterface *face = findShown(windowFace(), QAccessible::CheckBox, name);
        return face && press(face);
    }
    // The same for a share-mode tab.
    bool pressTab(const QString &name)
    {
        QAccessibleInterface *face = findShown(windowFace(), QAccessible::PageTab, name);
        return face && press(face);
    }
    // The list among the window's interfaces that lists the window of this
    // title; null when none does.
    QAccessibleInterface *listShowing(const QString &title)
    {
        for (QAccessibleInterface *face : AccessibleTree::descendants(windowFace())) {
            if (face->role() == QAccessible::List &&
                AccessibleTree::itemNames(face).contains(title)) {
                return face;
            }
        }
        return nullptr;
    }

    AccessibleTree::ScreenReaderOn screenReader;
    std::vector<std::unique_ptr<QWidget>> others;
};

} // namespace

// Every control of the window's pages that a person clicks, found in the
// tree by role and name, with a press action, and each pressed through the
// tree: the cards, the tabs, the back link and the select page's Share Audio
// do what a click does, the chooser's items are its windows' titles, and
// the TV mirror page's Full Screen and Stop Mirroring act on the mirror.
TEST_F(WindowAccessibleTest, PageControlsAreButtonsThatPressAsClicksDo)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());

    // Each name, its role and the controls that carry it (other views may
    // carry the name too, the receiver view's toolbar a Back of its own).
    const struct {
        const char *name;
        QAccessible::Role role;
        QStringList controls;
    } buttons[] = {
        {"Share your screen to the panel", QAccessible::Button, {"widget_12"}},
        {"Mirror the panel to this device", QAccessible::Button, {"widget_17"}},
        {"Back", QAccessible::Button, {"widget_47"}},
        {"Edit Name", QAccessible::Button, {"lp_edit_placeholder_wrap_4"}},
        {"Window", QAccessible::PageTab, {"widget_1"}},
        {"Display", QAccessible::PageTab, {"widget_2"}},
        {"Extend Display", QAccessible::PageTab, {"widget_3"}},
        {"Share Audio",
         QAccessible::CheckBox,
         {"actionShareAudioButton", "actionShareAudioButton_2"}},
        {"Full Screen",
         QAccessible::Button,
         {"actionFullScreenButton", "actionFullScreenButton_2"}},
        {"Switch Source", QAccessible::Button, {"actionSwitchSourceButton"}},
        {"Pause Sharing", QAccessible::Button, {"actionPauseSharingButton"}},
        {"Stop Sharing", QAccessible::Button, {"actionStopSharingButton"}},
        {"Stop Mirroring", QAccessible::Button, {"actionStopSharingButton_2"}},
    };
    for (const auto &button : buttons) {
        SCOPED_TRACE(button.name);
        QStringList objects;
        for (QAccessibleInterface *face :
             AccessibleTree::findAll(windowFace(), button.role, QLatin1String(button.name))) {
            objects << face->object()->objectName();
            EXPECT_TRUE(AccessibleTree::hasPressAction(face)) << objects.last().toStdString();
        }
        for (const QString &control : button.controls) {
            EXPECT_TRUE(objects.contains(control))
                << control.toStdString() << " not among " << objects.join(' ').toStdString();
        }
    }

    ASSERT_TRUE(pressButton(QStringLiteral("Share your screen to the panel")));
    ASSERT_EQ(page(), form().page_select);
    ASSERT_TRUE(pressTab(QStringLiteral("Window")));
    EXPECT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Window);
    QAccessibleInterface *list = nullptr;
    const bool listed = waitUntil([&] {
        list = listShowing(QStringLiteral("Alpha report"));
        return list && AccessibleTree::itemNames(list).contains(QStringLiteral("Beta slides"));
    });
    if (!listed) {
        for (QAccessibleInterface *face : AccessibleTree::descendants(windowFace())) {
            if (face->role() == QAccessible::List) {
                ADD_FAILURE() << "list " << face->object()->objectName().toStdString() << ": "
                              << AccessibleTree::itemNames(face).join(" | ").toStdString();
            }
        }
    }
    ASSERT_TRUE(listed) << "the chooser's items do not carry the windows' titles";
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Windows to share"));

    ASSERT_TRUE(pressTab(QStringLiteral("Extend Display")));
    EXPECT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Extend);
    ASSERT_TRUE(pressTab(QStringLiteral("Display")));
    EXPECT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Display);
    EXPECT_TRUE(
        findShown(windowFace(), QAccessible::PageTab, QStringLiteral("Display"))->state().selected);

    // The select page's Share Audio, read as checked or not, turns the
    // cast's sound on and off.
    TabChooseWidget *audio = form().actionShareAudioButton_2;
    const bool wasOn = audio->isChecked();
    QAccessibleInterface *audioFace =
        findShown(windowFace(), QAccessible::CheckBox, QStringLiteral("Share Audio"));
    ASSERT_NE(audioFace, nullptr);
    EXPECT_EQ(audioFace->object(), audio);
    EXPECT_TRUE(audioFace->state().checkable);
    EXPECT_EQ(audioFace->state().checked, wasOn);
    ASSERT_TRUE(press(audioFace));
    EXPECT_EQ(audio->isChecked(), !wasOn);
    EXPECT_EQ(audioFace->state().checked, !wasOn);
    EXPECT_EQ(CastSettings::getCastVolume() > 0, !wasOn);
    ASSERT_TRUE(press(audioFace));
    EXPECT_EQ(audio->isChecked(), wasOn);

    ASSERT_TRUE(pressButton(QStringLiteral("Back")));
    EXPECT_EQ(page(), form().page_connected);

    // The mirror card opens the TV mirror on a recording view; the mirror
    // page's Full Screen puts that running view up full screen and back, its
    // Stop Mirroring stops the view.
    RecordingView view;
    window->setPreviewControl(&view);
    receiver.moderator().pushLine(R"({"mirrorMode":2})");
    ASSERT_TRUE(
        waitUntil([&] { return window->receiverState().mirrorMode == MirrorMode::ViewOnly; }));
    ASSERT_TRUE(pressButton(QStringLiteral("Mirror the panel to this device")));
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_mirror_preview; }));
    EXPECT_EQ(view.started.size(), 1);
    ASSERT_FALSE(view.fullScreen);
    ASSERT_TRUE(pressButton(QStringLiteral("Full Screen")));
    EXPECT_TRUE(view.fullScreen);
    ASSERT_TRUE(pressButton(QStringLiteral("Full Screen")));
    EXPECT_FALSE(view.fullScreen);
    ASSERT_TRUE(pressButton(QStringLiteral("Stop Mirroring")));
    EXPECT_EQ(view.stops, 1);
    EXPECT_FALSE(view.previewing);
}

// During a cast to the fake receiver, each live-preview control pressed
// through the tree: Pause Sharing pauses the cast and is then read as Resume
// Sharing, the pencil opens the rename dialog, Full Screen asks the window
// for the receiver's full screen, Share Audio turns the sound off and on,
// Stop Sharing ends the cast at the receiver; in a second cast Switch Source
// opens the select page.
TEST_F(WindowAccessibleTest, LivePreviewPressesReachTheReceiver)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();

    ASSERT_TRUE(pressButton(QStringLiteral("Pause Sharing")));
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    ASSERT_TRUE(pressButton(QStringLiteral("Resume Sharing")));
    ASSERT_TRUE(waitUntil([&] { return !cast->isMirrorPaused(); }));

    ASSERT_TRUE(pressButton(QStringLiteral("Edit Name")));
    ASSERT_TRUE(waitUntil([&] { return window->changeNameDialog().isVisible(); }));
    window->changeNameDialog().hide();

    // One receiver casting: the request is answered by the window itself.
    const QString single = QStringLiteral("ignore fullscreen request when only one client");
    const int before = log->count(single);
    ASSERT_TRUE(pressButton(QStringLiteral("Full Screen")));
    EXPECT_EQ(log->count(single), before + 1);

    TabChooseWidget *audio = form().actionShareAudioButton;
    const bool wasOn = audio->isChecked();
    ASSERT_TRUE(pressToggle(QStringLiteral("Share Audio")));
    EXPECT_EQ(audio->isChecked(), !wasOn);
    EXPECT_EQ(CastSettings::getCastVolume() > 0, !wasOn);
    ASSERT_TRUE(pressToggle(QStringLiteral("Share Audio")));
    EXPECT_EQ(audio->isChecked(), wasOn);

    ASSERT_TRUE(pressButton(QStringLiteral("Stop Sharing")));
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->isCasting());

    ASSERT_TRUE(castLive());
    ASSERT_TRUE(pressButton(QStringLiteral("Switch Source")));
    EXPECT_EQ(page(), form().page_select);
}

// The settings panel, a window of its own, walked from its interface: the
// close mark, each row, the invitation drop-down and the row's two buttons
// are buttons, and each pressed through the tree does what its click does
// (the dialogs, the invitation menu and a mode picked in it, the cast audio
// turned over and read back by the switch, the log fetch, the close).
TEST_F(WindowAccessibleTest, SettingsPanelControlsAreButtonsThatPressAsClicksDo)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    SettingsMenuWidget *panel = window->settingsMenu();

    // Opens the panel with the mouse, presses through its tree, picks a
    // menu item through the menu's tree and closes what opened.
    class TreeDriver : public SettingsPanelDriver
    {
    public:
        TreeDriver(QWidget *settingsButton, SettingsMenuWidget *panel)
            : m_button(settingsButton), m_panel(panel)
        {
        }
        bool open() override
        {
            return clickWithMouse(m_button) && waitUntil([this] { return m_panel->isVisible(); });
        }
        bool press(const QString &name) override
        {
            // A button, or the switch, which reads as a check box.
            QAccessibleInterface *panelFace = QAccessible::queryAccessibleInterface(m_panel);
            for (QAccessibleInterface *face : AccessibleTree::descendants(panelFace)) {
                if ((face->role() == QAccessible::Button ||
                     face->role() == QAccessible::CheckBox) &&
                    face->text(QAccessible::Name) == name && !face->state().invisible) {
                    if (face->role() == QAccessible::CheckBox) {
                        // A check box's press is its toggle.
                        QAccessibleActionInterface *actions = face->actionInterface();
                        if (!actions || !actions->actionNames().contains(
                                            QAccessibleActionInterface::toggleAction())) {
                            ADD_FAILURE() << "no toggle action on " << name.toStdString();
                            return false;
                        }
                        actions->doAction(QAccessibleActionInterface::toggleAction());
                        return true;
                    }
                    return AccessibleTree::press(face);
                }
            }
            ADD_FAILURE() << "no shown button named " << name.toStdString();
            return false;
        }
        bool choose(QMenu *menu, const QString &item) override
        {
            QAccessibleInterface *menuFace = QAccessible::queryAccessibleInterface(menu);
            for (QAccessibleInterface *face : AccessibleTree::descendants(menuFace)) {
                if (face->role() == QAccessible::MenuItem &&
                    face->text(QAccessible::Name) == item) {
                    // The item's action leaves the menu open, as Qt does it.
                    const bool pressed = AccessibleTree::press(face);
                    menu->close();
                    return pressed;
                }
            }
            ADD_FAILURE() << "no menu item " << item.toStdString();
            return false;
        }
        bool dismiss(QWidget *shown) override
        {
            if (shown == m_panel) {
                m_panel->hidePanel();
            } else if (auto *dialog = qobject_cast<QDialog *>(shown)) {
                dialog->reject();
            } else {
                shown->close();
            }
            return waitUntil([shown] { return !shown->isVisible(); });
        }

    private:
        QWidget *m_button;
        SettingsMenuWidget *m_panel;
    } driver(form().btn_settings_2, panel);

    ASSERT_TRUE(driver.open());
    QStringList buttons;
    for (QAccessibleInterface *face :
         AccessibleTree::descendants(QAccessible::queryAccessibleInterface(panel))) {
        if (face->role() == QAccessible::Button || face->role() == QAccessible::CheckBox) {
            buttons << face->object()->objectName() + QLatin1Char('=') +
                           face->text(QAccessible::Name);
        }
    }
    SCOPED_TRACE(buttons.join(QLatin1Char(' ')).toStdString());
    ASSERT_TRUE(driver.dismiss(panel));
    SettingsPanelPresses::checkEveryPress(*window, driver, [this] {
        return log->count(QStringLiteral("Opening log file directory"));
    });
}
