// The tray icon, the menus and the settings panel with the whole window on a
// private X server, in the test's own network namespace and home. A real
// tray host (TrayHost) runs on that server as the test's own child, so the
// icon docks as on a desktop and is pressed there with the pointer.

#include "tests/mainwindow/windowfixture.h"

#include "core/inputsettings.h"
#include "core/settingsfiles.h"
#include "core/startupservices.h"
#include "discovery/dialogloading.h"
#include "session/audioutils.h"
#include "settings/desktop_hooks_mouse.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/fakeopener.h"
#include "tests/support/mouseclick.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testrunner.h"
#include "tests/support/trayhost.h"
#include "tests/support/xtestclient.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <X11/keysym.h>

namespace
{

QString s_display;

class TrayMenusTest : public WindowFixture
{
protected:
    void SetUp() override { WindowFixture::SetUp(); }
    void TearDown() override
    {
        OvelaClientMain::setRestartProgram(QString());
        WindowFixture::TearDown();
    }
    QAction *action(const char *name)
    {
        auto *found = window->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QMenu *menu(const char *name) { return window->findChild<QMenu *>(QString::fromLatin1(name)); }
    SettingsMenuWidget *panel() { return window->settingsMenu(); }
    bool panelShown() { return panel()->isVisible(); }
    // As a person opens it: a click on the settings button.
    void openPanel()
    {
        if (!panelShown()) {
            ASSERT_TRUE(clickWithMouse(form().btn_settings_2));
        }
        ASSERT_TRUE(waitUntil([this] { return panelShown(); }));
    }
    // Starts the tray host; the window built after it docks its icon there.
    bool startTray()
    {
        if (s_display.isEmpty()) {
            ADD_FAILURE() << "no private X server";
            return false;
        }
        if (!tray.start(s_display)) {
            ADD_FAILURE() << tray.errorString().toStdString();
            return false;
        }
        return waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    }
    // Presses `button` on the docked icon with the pointer, `clicks` times in
    // a row (two make a double click).
    void pressIcon(unsigned long icon, int button, int clicks = 1)
    {
        const QPoint center = tray.rootGeometry(icon).center();
        pointer.moveTo(center.x(), center.y());
        for (int i = 0; i < clicks; ++i) {
            pointer.click(button);
        }
    }
    // Lets a double-click interval pass, so that the next press starts anew.
    static void pauseBetweenPresses() { QTest::qWait(QApplication::doubleClickInterval() + 150); }
    // Clicks an entry of a shown menu with the pointer.
    void clickEntry(QMenu *shown, QAction *entry)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        const QRect place = shown->actionGeometry(entry);
        ASSERT_FALSE(place.isEmpty()) << entry->text().toStdString();
        const QPoint center = shown->mapToGlobal(place.center());
        pointer.moveTo(center.x(), center.y());
        pointer.click(1);
    }
    QStringList checkedTexts(const char *menuName)
    {
        QStringList texts;
        for (QAction *entry : menu(menuName)->actions()) {
            if (entry->isChecked()) {
                texts << entry->text();
            }
        }
        return texts;
    }

    // Keeps the desktop's file browser out of the log collection of code 5.
    FakeOpener m_files;
    TrayHost tray;
    XTestClient pointer;
};

} // namespace

// Presses on the docked icon: a left click (Trigger) toggles the window; a
// double click (Trigger, then DoubleClick) leaves it shown; a right click
// (Context) shows the tray's menu and leaves the window alone; so does a
// middle click.
TEST_F(TrayMenusTest, TrayActivationTable)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startTray());
    build();
    ASSERT_TRUE(pointer.isOpen());
    const unsigned long icon = tray.dockedIcon();
    ASSERT_NE(icon, 0UL) << "the tray icon was not docked";
    using Reasons = QList<QSystemTrayIcon::ActivationReason>;
    struct Case {
        bool shownBefore;
        int button;
        int clicks;
        Reasons reasons;
        bool shownAfter;
    };
    const Case cases[] = {
        {true, 1, 1, {QSystemTrayIcon::Trigger}, false},
        {false, 1, 1, {QSystemTrayIcon::Trigger}, true},
        {true, 1, 2, {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, true},
        {false, 1, 2, {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, true},
        {true, 3, 1, {QSystemTrayIcon::Context}, true},
        {false, 3, 1, {QSystemTrayIcon::Context}, false},
        {false, 2, 1, {QSystemTrayIcon::MiddleClick}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + "x" + std::to_string(c.clicks) +
                     (c.shownBefore ? " shown" : " hidden"));
        window->setVisible(c.shownBefore);
        pauseBetweenPresses();
        Reasons reasons;
        const QMetaObject::Connection recording =
            QObject::connect(window->trayIcon(), &QSystemTrayIcon::activated,
                             [&reasons](QSystemTrayIcon::ActivationReason r) { reasons << r; });
        pressIcon(icon, c.button, c.clicks);
        const bool arrived = waitUntil([&] { return reasons.size() >= c.reasons.size(); });
        QObject::disconnect(recording);
        ASSERT_TRUE(arrived);
        EXPECT_EQ(reasons, c.reasons);
        EXPECT_EQ(window->isVisible(), c.shownAfter);
        if (c.button == 3) {
            QMenu *trayMenu = menu("mTrayMenu");
            EXPECT_TRUE(waitUntil([trayMenu] { return trayMenu->isVisible(); }));
            pointer.tap(XK_Escape);
            EXPECT_TRUE(waitUntil([trayMenu] { return !trayMenu->isVisible(); }));
        }
    }
}

// The tray's "open" restores a previewing receiver view instead of the
// window; "exit" is the second entry after a separator.
TEST_F(TrayMenusTest, TrayMenuOpenPrefersAPreviewingView)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startTray());
    build();
    ASSERT_TRUE(pointer.isOpen());
    const QList<QAction *> entries = menu("mTrayMenu")->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0), action("mOpenAction"));
    EXPECT_TRUE(entries.at(1)->isSeparator());
    EXPECT_EQ(entries.at(2), action("mExitAction"));

    // "open" pressed as a person does: a right click on the docked icon,
    // then a click on the entry.
    const unsigned long icon = tray.dockedIcon();
    ASSERT_NE(icon, 0UL) << "the tray icon was not docked";
    QMenu *trayMenu = menu("mTrayMenu");
    auto pressOpen = [&] {
        pauseBetweenPresses();
        pressIcon(icon, 3);
        ASSERT_TRUE(waitUntil([trayMenu] { return trayMenu->isVisible(); }));
        clickEntry(trayMenu, action("mOpenAction"));
        ASSERT_TRUE(waitUntil([trayMenu] { return !trayMenu->isVisible(); }));
    };
    RecordingView view;
    window->setPreviewControl(&view);
    window->hide();
    view.previewing = true;
    pressOpen();
    EXPECT_TRUE(waitUntil([&view] { return view.shownNormal == 1; }));
    EXPECT_FALSE(window->isVisible());
    view.previewing = false;
    pressOpen();
    EXPECT_TRUE(waitUntil([this] { return window->isVisible(); }));
    EXPECT_EQ(view.shownNormal, 1);
    window->setPreviewControl(nullptr);
}

// The settings button opens and closes the panel, above the button with its
// right edge on the button's.
TEST_F(TrayMenusTest, SettingsButtonTogglesThePanel)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
    QPushButton *button = form().btn_settings_2;
    ASSERT_TRUE(clickWithMouse(button));
    ASSERT_TRUE(waitUntil([this] { return panelShown(); }));
    const QPoint buttonTopRight = button->mapToGlobal(QPoint(button->width(), 0));
    EXPECT_EQ(panel()->geometry().right() + 1, buttonTopRight.x());
    EXPECT_LT(panel()->geometry().bottom(), buttonTopRight.y());
    ASSERT_TRUE(clickWithMouse(button));
    EXPECT_TRUE(waitUntil([this] { return !panelShown(); }));
}

// A click on each of the panel's items (the close mark, the six rows):
// which action it triggers and whether the panel stays open. A click on the
// header's title, which is no item, does nothing.
TEST_F(TrayMenusTest, PanelCodes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Case {
        int code;
        const char *item;
        const char *action;
        bool panelStays;
    };
    const Case cases[] = {
        {0, "label_close_placeholder", nullptr, false},
        {1, "widget_device", "mDeviceNameAction", false},
        {2, "widget_mirror", nullptr, true},
        {3, "widget_shortcut", "mShortcutAction", false},
        {4, "widget_castaudio", "mVirtualSoundAction", true},
        {5, "widget_getlog", "mGetLogAction", false},
        {6, "widget_about", "mAboutAction", false},
        {-1, "label_setting_title", nullptr, true},
    };
    const char *names[] = {"mDeviceNameAction", "mShortcutAction", "mVirtualSoundAction",
                           "mGetLogAction", "mAboutAction"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        openPanel();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char *name : names) {
            spies.push_back(std::make_unique<QSignalSpy>(action(name), &QAction::triggered));
        }
        const int audioBefore = isVirtualAudioEnabled();
        QWidget *item = panel()->findChild<QWidget *>(QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        ASSERT_TRUE(item->isVisible()) << c.item;
        QSignalSpy codes(panel(), &SettingsMenuWidget::signalMenuActionTriggered);
        ASSERT_TRUE(clickWithMouse(item));
        EXPECT_EQ(codes.count(), c.code < 0 ? 0 : 1);
        if (c.code >= 0 && !codes.isEmpty()) {
            EXPECT_EQ(codes.first().at(0).toInt(), c.code);
        }
        for (size_t i = 0; i < spies.size(); ++i) {
            const bool expected = c.action && qstrcmp(c.action, names[i]) == 0;
            EXPECT_EQ(spies[i]->count(), expected ? 1 : 0) << names[i];
        }
        EXPECT_EQ(panelShown(), c.panelStays);
        if (c.code == 4) {
            EXPECT_EQ(isVirtualAudioEnabled(), audioBefore == 0 ? 1 : 0);
        }
        if (c.code == 2) {
            EXPECT_TRUE(waitUntil([this] { return menu("mInviteCastMenu")->isVisible(); }));
            menu("mInviteCastMenu")->hide();
        }
        if (c.code == 5) {
            EXPECT_TRUE(waitUntil(
                [this] { return log->count(QStringLiteral("Opening log file directory")) == 1; }));
        }
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                widget->hide();
            }
        }
    }
}

// A left press anywhere on the screen, as the desktop-wide mouse hook sees
// it, closes the panel unless it lies within 8 pixels around it. The pointer
// presses each point; the panel is looked at while the button is still
// down, since the press decides.
TEST_F(TrayMenusTest, GlobalPressHitTest)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    desktop_hooks_mouse *hook = desktop_hooks_mouse::instance();
    ASSERT_TRUE(hook->isInstalled() && hook->isStarted()) << "the mouse hook is not running";
    ASSERT_TRUE(pointer.isOpen());
    openPanel();
    const int w = panel()->width();
    const int h = panel()->height();
    struct Case {
        int x;
        int y;
        bool keeps;
    };
    const Case cases[] = {
        {-8, h / 2, true},    {-9, h / 2, false}, {w + 7, h / 2, true}, {w + 8, h / 2, false},
        {w / 2, -8, true},    {w / 2, -9, false}, {w / 2, h + 7, true}, {w / 2, h + 8, false},
        {w / 2, h / 2, true}, {-8, -8, true},     {w + 7, h + 7, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        openPanel();
        pauseBetweenPresses();
        const QPoint global = panel()->mapToGlobal(QPoint(c.x, c.y));
        const bool onPanel = panel()->rect().contains(c.x, c.y);
        QSignalSpy seen(hook, &desktop_hooks_mouse::mousePress);
        QSignalSpy codes(panel(), &SettingsMenuWidget::signalMenuActionTriggered);
        pointer.moveTo(global.x(), global.y());
        pointer.button(1, true);
        ASSERT_TRUE(waitUntil([&seen] { return seen.count() >= 1; }));
        EXPECT_EQ(panelShown(), c.keeps);
        pointer.button(1, false);
        if (onPanel) {
            // Released on a row, the press is that row's click.
            EXPECT_TRUE(waitUntil([&codes] { return codes.count() == 1; }));
        }
        QTest::qWait(50);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                widget->hide();
            }
        }
    }
}

// The stored language and shortcut kind decide the checked entries.
TEST_F(TrayMenusTest, StoredChoicesAreChecked)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    struct Case {
        const char *language;
        int shortcut;
        QStringList languageChecked;
        QString shortcutChecked;
    };
    const Case cases[] = {
        {"de", 1, {}, "Share Screen"},
        {"ru", 6, {"str_language_russian"}, "Share Screen"},
        {"system", -1, {"str_system_default"}, "Share Screen"},
        {"ko", 4, {"str_language_korean"}, "TV Mirror"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        SettingsFiles::writeSetting(QStringLiteral("language"), QString::fromLatin1(c.language));
        SettingsFiles::writeSetting(QStringLiteral("DesktopShortcut"), c.shortcut);
        build();
        EXPECT_EQ(checkedTexts("LanguageContent"), c.languageChecked);
        EXPECT_EQ(checkedTexts("mShortcutMenu"), QStringList{c.shortcutChecked});
        window.reset();
    }
}

// A language change stores its code and checks it even when the new copy
// cannot be started; this copy goes on.
TEST_F(TrayMenusTest, LanguageChangeWhoseRestartFails)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    OvelaClientMain::setRestartProgram(QStringLiteral("/nonexistent/kivrun"));
    QAction *russian = nullptr;
    for (QAction *entry : menu("LanguageContent")->actions()) {
        if (entry->data().toString() == QLatin1String("ru")) {
            russian = entry;
        }
    }
    ASSERT_NE(russian, nullptr);
    russian->trigger();
    EXPECT_EQ(getLanguageSetting(), QStringLiteral("ru"));
    EXPECT_TRUE(russian->isChecked());
    EXPECT_EQ(log->count(QStringLiteral("Failed to start new process"), LogLevel::Error), 1);
    // Called directly, without a language action as sender, it does nothing.
    log->clear();
    window->onLanguageTriggered();
    EXPECT_EQ(log->count(QStringLiteral("Restarting application...")), 0);
}

// "touch_back_enable" 0 leaves touch input off after start, 1 turns it on.
TEST_F(TrayMenusTest, TouchBackSettingAtStart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (int value : {0, 1}) {
        SCOPED_TRACE(value);
        SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), value);
        gTouchAble.store(value == 0);
        build();
        EXPECT_EQ(gTouchAble.load(), value != 0);
        EXPECT_EQ(action("mTouchBackAction")->isChecked(), value == 1);
        window.reset();
    }
}

// While "Retrieving logs…" shows (the receiver accepts the request for its
// archive and says nothing), the window's close button, clicked through the
// X server, and the tray's exit quit as at any other time.
TEST_F(TrayMenusTest, QuitWhileRetrievingLogs)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const bool byTray : {false, true}) {
        SCOPED_TRACE(byTray ? "the tray's exit" : "the window's close button");
        ScriptedHttpServer logs;
        ASSERT_TRUE(logs.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
        logs.setHandler([](const ScriptedRequest &) {
            ScriptedReply reply;
            reply.silent = true;
            return reply;
        });
        ASSERT_TRUE(startTray());
        ASSERT_TRUE(startReceiver());
        build();
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(connectTyped());
        log->clear();
        openPanel();
        ASSERT_TRUE(clickWithMouse(panel()->findChild<QWidget *>(QStringLiteral("widget_getlog"))));
        ASSERT_TRUE(waitUntil([&] { return logs.requests().size() == 1; }));
        DialogLoading *busy = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<DialogLoading *>(top);
                    dialog && dialog->isVisible()) {
                    busy = dialog;
                }
            }
            return busy != nullptr;
        }));
        EXPECT_EQ(busy->findChild<QLabel *>(QStringLiteral("label_loading"))->text(),
                  QStringLiteral("str_loading_receiver_log")); // untranslated here

        if (byTray) {
            const unsigned long icon = tray.dockedIcon();
            ASSERT_NE(icon, 0UL) << "the tray icon was not docked";
            QMenu *trayMenu = menu("mTrayMenu");
            pauseBetweenPresses();
            pressIcon(icon, 3);
            ASSERT_TRUE(waitUntil([trayMenu] { return trayMenu->isVisible(); }));
            clickEntry(trayMenu, action("mExitAction"));
        } else {
            QWidget *close = form().btn_close;
            const QPoint centre = close->mapToGlobal(close->rect().center());
            pointer.moveTo(centre.x(), centre.y());
            pointer.click(1);
        }
        EXPECT_TRUE(waitUntil([this] {
            return log->count(QStringLiteral("Application exit requested"), LogLevel::Info) == 1;
        }));
        window.reset();
        tray.stop();
        receiver.stop();
    }
}

// With a tray host on the screen the tray is available and the icon docks
// in it, with its tool tip and the two-entry menu.
TEST_F(TrayMenusTest, TrayIconDocksWithATrayHost)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startTray());
    build();
    EXPECT_TRUE(window->trayIcon()->isVisible());
    EXPECT_EQ(window->trayIcon()->toolTip(), QStringLiteral("Ovela Client"));
    EXPECT_FALSE(window->trayIcon()->icon().isNull());
    const unsigned long icon = tray.dockedIcon();
    ASSERT_NE(icon, 0UL) << "the tray icon was not docked";
    EXPECT_FALSE(tray.rootGeometry(icon).isEmpty());
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
