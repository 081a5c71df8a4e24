// The tray icon, the menus and the settings panel with the whole window on a
// private X server, in the test's own network namespace and home. The test
// owns the XEmbed tray selection itself, so Qt finds a tray and asks it to
// dock the icon.

#include "tests/mainwindow/windowfixture.h"

#include "core/inputsettings.h"
#include "core/settingsfiles.h"
#include "core/startupservices.h"
#include "session/audioutils.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/testrunner.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace
{

QString s_display;

// Keeps the desktop's file browser out of the log collection of code 5.
class FileUrlHandler : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &) {}
};

class TrayMenusTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_files, "open");
    }
    void TearDown() override
    {
        OvelaClientMain::setRestartProgram(QString());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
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
    void openPanel()
    {
        if (!panelShown()) {
            window->showSettingsPanel(form().btn_settings_2);
        }
        ASSERT_TRUE(waitUntil([this] { return panelShown(); }));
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

    FileUrlHandler m_files;
};

} // namespace

// Trigger toggles the window; DoubleClick only shows it; other reasons do
// nothing.
TEST_F(TrayMenusTest, TrayActivationTable)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    struct Case {
        bool shownBefore;
        QSystemTrayIcon::ActivationReason reason;
        bool shownAfter;
    };
    const Case cases[] = {
        {true, QSystemTrayIcon::Trigger, false},      {false, QSystemTrayIcon::Trigger, true},
        {true, QSystemTrayIcon::DoubleClick, true},   {false, QSystemTrayIcon::DoubleClick, true},
        {true, QSystemTrayIcon::Context, true},       {false, QSystemTrayIcon::Context, false},
        {false, QSystemTrayIcon::MiddleClick, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.reason));
        window->setVisible(c.shownBefore);
        emit window->trayIcon()->activated(c.reason);
        EXPECT_EQ(window->isVisible(), c.shownAfter);
    }
}

// The tray's "open" restores a previewing receiver view instead of the
// window; "exit" is the second entry after a separator.
TEST_F(TrayMenusTest, TrayMenuOpenPrefersAPreviewingView)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    const QList<QAction *> entries = menu("mTrayMenu")->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0), action("mOpenAction"));
    EXPECT_TRUE(entries.at(1)->isSeparator());
    EXPECT_EQ(entries.at(2), action("mExitAction"));

    RecordingView view;
    window->setPreviewControl(&view);
    window->hide();
    view.previewing = true;
    action("mOpenAction")->trigger();
    EXPECT_EQ(view.shownNormal, 1);
    EXPECT_FALSE(window->isVisible());
    view.previewing = false;
    action("mOpenAction")->trigger();
    EXPECT_TRUE(window->isVisible());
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
    button->click();
    ASSERT_TRUE(waitUntil([this] { return panelShown(); }));
    const QPoint buttonTopRight = button->mapToGlobal(QPoint(button->width(), 0));
    EXPECT_EQ(panel()->geometry().right() + 1, buttonTopRight.x());
    EXPECT_LT(panel()->geometry().bottom(), buttonTopRight.y());
    button->click();
    EXPECT_TRUE(waitUntil([this] { return !panelShown(); }));
}

// Codes 0-6: which action each triggers and whether the panel stays open.
TEST_F(TrayMenusTest, PanelCodes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
    struct Case {
        int code;
        const char *action;
        bool panelStays;
    };
    const Case cases[] = {
        {0, nullptr, false},
        {1, "mDeviceNameAction", false},
        {2, nullptr, true},
        {3, "mShortcutAction", false},
        {4, "mVirtualSoundAction", true},
        {5, "mGetLogAction", false},
        {6, "mAboutAction", false},
        {7, nullptr, true},
    };
    const char *names[] = {"mDeviceNameAction", "mShortcutAction", "mVirtualSoundAction",
                           "mGetLogAction", "mAboutAction"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        openPanel();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char *name : names) {
            spies.push_back(std::make_unique<QSignalSpy>(action(name), &QAction::triggered));
        }
        const int audioBefore = isVirtualAudioEnabled();
        emit panel()->signalMenuActionTriggered(c.code);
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

// A press closes the panel unless it lies within 8 pixels around it.
TEST_F(TrayMenusTest, GlobalPressHitTest)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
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
        const QPoint global = panel()->mapToGlobal(QPoint(c.x, c.y));
        window->mousePressSlot(global.x(), global.y());
        EXPECT_EQ(panelShown(), c.keeps);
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

namespace
{

// Owns _NET_SYSTEM_TRAY_S0 on the private X server and tells the screen so,
// as a tray host does.
class FakeTrayHost
{
public:
    bool start(const QString &display)
    {
        m_display = XOpenDisplay(display.toLocal8Bit().constData());
        if (!m_display) {
            return false;
        }
        const Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        m_selection = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
        m_opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
        if (XGetSelectionOwner(m_display, m_selection) != m_window) {
            return false;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = long(m_selection);
        event.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, root, False, StructureNotifyMask, &event);
        XFlush(m_display);
        return true;
    }
    ~FakeTrayHost()
    {
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    // Reads what arrived; true once a dock request (opcode 0) came.
    bool dockRequested()
    {
        while (XPending(m_display) > 0) {
            XEvent event{};
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == m_opcode &&
                event.xclient.data.l[1] == 0) {
                m_docked = true;
            }
        }
        return m_docked;
    }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
    Atom m_selection = 0;
    Atom m_opcode = 0;
    bool m_docked = false;
};

} // namespace

// With a tray host on the screen the tray is available and the icon asks to
// be docked, with its tool tip and the two-entry menu.
TEST_F(TrayMenusTest, TrayIconDocksWithATrayHost)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (s_display.isEmpty()) {
        GTEST_SKIP() << "no private X server";
    }
    FakeTrayHost host;
    ASSERT_TRUE(host.start(s_display));
    EXPECT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    build();
    EXPECT_TRUE(window->trayIcon()->isVisible());
    EXPECT_EQ(window->trayIcon()->toolTip(), QStringLiteral("Ovela Client"));
    EXPECT_FALSE(window->trayIcon()->icon().isNull());
    EXPECT_TRUE(waitUntil([&host] { return host.dockRequested(); }));
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}

#include "test_traymenus.moc"
