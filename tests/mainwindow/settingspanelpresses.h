#pragma once

// Each item of the settings panel pressed in the whole window, one after the
// other, with what the press must do checked: the rows and the Edit button
// open the rename, shortcut and about dialogs or the invitation menu, the
// switch and its row turn the cast audio over, Get Logs opens the log fetch,
// the close mark closes. How an item is pressed (keys, the accessible
// action) and how a dialog is dismissed is the driver's.

#include "core/mainwindowsettings.h"
#include "mainwindow/forms/dialogabout.h"
#include "mainwindow/forms/dialogchangename.h"
#include "mainwindow/ovelaclientmain.h"
#include "session/audioutils.h"
#include "settings/dialogshortcut.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/waituntil.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

class SettingsPanelDriver
{
public:
    virtual ~SettingsPanelDriver() = default;
    // Opens the panel; true once it shows and takes the keys.
    virtual bool open() = 0;
    // Presses the item a screen reader reads by `name`.
    virtual bool press(const QString &name) = 0;
    // Picks the menu's item of this text.
    virtual bool choose(QMenu *menu, const QString &item) = 0;
    // Closes a dialog (or the menu) the press opened; true once it is gone.
    virtual bool dismiss(QWidget *shown) = 0;
};

namespace SettingsPanelPresses
{

inline QString invitationMode()
{
    return MainWindowSettings::getInvateCastAutoAccept() != 0 ? QStringLiteral("Auto-Always")
                                                              : QStringLiteral("Notify Me");
}

// The switch's checked state as the panel's accessible tree reads it.
inline bool switchReadsOn(SettingsMenuWidget *panel)
{
    auto *button = panel->findChild<QWidget *>(QStringLiteral("pushButton"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    return face && face->state().checkable && face->state().checked;
}

// Presses `name` on a freshly opened panel; the panel is then hidden and
// `dialog` comes up, which the driver closes.
inline void expectOpens(SettingsPanelDriver &driver, SettingsMenuWidget *panel, const QString &name,
                        QWidget *dialog)
{
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(driver.open());
    ASSERT_TRUE(driver.press(name));
    EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); }, 5000)) << "nothing opened";
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 5000));
    if (dialog->isVisible()) {
        EXPECT_TRUE(driver.dismiss(dialog));
    }
}

// `logFolderOpenings` counts the window's openings of the log folder so far.
inline void checkEveryPress(OvelaClientMain &window, SettingsPanelDriver &driver,
                            const std::function<int()> &logFolderOpenings)
{
    SettingsMenuWidget *panel = window.settingsMenu();
    ASSERT_NE(panel, nullptr);

    expectOpens(driver, panel, QStringLiteral("Device Name"), &window.changeNameDialog());
    expectOpens(driver, panel, QStringLiteral("Edit"), &window.changeNameDialog());
    expectOpens(driver, panel, QStringLiteral("Shortcut Keys"), &window.shortcutDialog());
    expectOpens(driver, panel, QStringLiteral("About"), &window.aboutDialog());

    // The row and its drop-down open the invitation menu at the pill; its
    // other mode picked there is stored and read back by the drop-down.
    for (const QString &invitations : {QStringLiteral("Mirroring Invitations"), QString()}) {
        const QString name = invitations.isEmpty() ? invitationMode() : invitations;
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(driver.open());
        const QString before = invitationMode();
        const QString other = before == QLatin1String("Auto-Always")
                                  ? QStringLiteral("Notify Me")
                                  : QStringLiteral("Auto-Always");
        ASSERT_TRUE(driver.press(name));
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
            5000))
            << "no invitation menu";
        if (invitations.isEmpty()) {
            ASSERT_TRUE(driver.choose(menu, other));
            EXPECT_TRUE(waitUntil([&] { return invitationMode() == other; }, 5000));
            EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
        } else {
            EXPECT_TRUE(driver.dismiss(menu));
            EXPECT_EQ(invitationMode(), before);
        }
        EXPECT_TRUE(panel->isVisible()) << "the menu took the panel with it";
        ASSERT_TRUE(driver.dismiss(panel));
    }

    // The row and the switch turn the cast audio over, the panel stays and
    // the switch reads the new state.
    for (const char *name : {"Riri Ruzir", "Share Audio"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(driver.open());
        const bool was = isVirtualAudioEnabled() != 0;
        EXPECT_EQ(switchReadsOn(panel), was);
        ASSERT_TRUE(driver.press(QLatin1String(name)));
        EXPECT_TRUE(waitUntil([&] { return (isVirtualAudioEnabled() != 0) != was; }, 5000));
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(waitUntil([&] { return switchReadsOn(panel) != was; }, 5000));
        ASSERT_TRUE(driver.dismiss(panel));
    }

    // Get Logs hides the panel and starts the log fetch with its dialog.
    {
        SCOPED_TRACE("Get Logs");
        ASSERT_TRUE(driver.open());
        const QWidgetList shown = QApplication::topLevelWidgets();
        const QSet<QWidget *> before(shown.begin(), shown.end());
        const int openings = logFolderOpenings();
        ASSERT_TRUE(driver.press(QStringLiteral("Get Logs")));
        EXPECT_TRUE(waitUntil([&] { return logFolderOpenings() == openings + 1; }, 5000));
        EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 5000));
        QWidget *fetch = nullptr;
        waitUntil(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (!before.contains(w) && w->isVisible() && w->inherits("DialogLoading")) {
                        fetch = w;
                    }
                }
                return fetch != nullptr;
            },
            3000);
        // The fetch's own dialog is not the panel's (its Escape is tested
        // with the prompts): it is given up here as its Cancel does.
        if (fetch) {
            QMetaObject::invokeMethod(fetch, "reject");
            EXPECT_TRUE(waitUntil([&] { return !fetch->isVisible(); }, 5000));
        }
    }

    ASSERT_TRUE(driver.open());
    ASSERT_TRUE(driver.press(QStringLiteral("Close")));
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 5000));
}

} // namespace SettingsPanelPresses
