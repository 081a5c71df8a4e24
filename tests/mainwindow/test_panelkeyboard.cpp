// The whole window as a keyboard-only user meets it, on a private X server
// with no window manager or with the one KIVRUN_TEST_WM names (openbox,
// metacity, or xcompmgr: a compositor without a manager): keys typed through
// XTest, the focused control read from the accessible tree as a screen
// reader reads it. Tab walks the settings panel's every item, Space and
// Return press the focused one, Escape closes the panel and each dialog with
// a Cancel or a close mark; the windows and fields read by their names and
// the wrong-address notice by its reason. Pictures of the focus marks go to
// artefacts/mainwindow in the build folder.
//
// Its own main: the test's network namespace, then a private Xvfb in it.

#include "tests/mainwindow/launchasmain.h"
#include "tests/mainwindow/screenpicture.h"
#include "tests/mainwindow/settingspanelpresses.h"
#include "tests/mainwindow/windowfixture.h"

#include "core/startupservices.h"
#include "discovery/dialogloading.h"
#include "discovery/dialogreconnect.h"
#include "localservers/dialogcheckport.h"
#include "platform/windowfront.h"
#include "prompts/dialoginstalldriver.h"
#include "settings/dialognetworkdiagnosis.h"
#include "tests/support/accessibletree.h"
#include "tests/support/faketextchannelreceiver.h"
#include "tests/support/keyboardwalk.h"
#include "tests/support/passwordprompt.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testrunner.h"
#include "tests/support/xtestclient.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogtouchtip.h"
#include "uikit/messagebox.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status

// One suite name per manager, so that ctest keeps the programs' cases apart.
#ifndef KIVRUN_KEYBOARD_SUITE
#define KIVRUN_KEYBOARD_SUITE PanelKeyboard
#endif

namespace
{

QString windowManager()
{
    return qEnvironmentVariable("KIVRUN_TEST_WM");
}

// The whole screen, as `import -window root` takes it, and the part of it
// that `close` covers, to be looked at closely.
void saveScreen(const QString &name, QWidget *close = nullptr)
{
    const QString manager = windowManager().isEmpty() ? QStringLiteral("nowm") : windowManager();
    const QString picture = QStringLiteral("keyboard-%1-%2").arg(name, manager);
    const QPixmap screen = saveScreenPicture(picture);
    EXPECT_FALSE(screen.isNull()) << name.toStdString();
    if (close) {
        screen.copy(close->frameGeometry())
            .save(QStringLiteral(KIVRUN_PICTURE_DIR "/") + picture + QStringLiteral("-close.png"));
    }
}

QAccessibleInterface *focusedIn(QWidget *window)
{
    return KeyboardWalk::focused(window);
}

QString focusedName(QWidget *window)
{
    return KeyboardWalk::focusedName(window);
}

QString windowName(QWidget *window)
{
    return QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name);
}

class KIVRUN_KEYBOARD_SUITE : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            KIVRUN_SKIP_UNLESS_CI("needs the private X server");
        }
        ASSERT_TRUE(keys.isOpen());
        QString why;
        ASSERT_TRUE(PrivateWindowManager::startNamedInEnvironment(&why)) << why.toStdString();
        loadLookAsMain();
    }

    // As main does it: construct, hand over the arguments, place, show and
    // bring to the front; then wait until the window is up with the keys.
    void launch()
    {
        ASSERT_TRUE(launchAsMain(window));
        ASSERT_TRUE(waitUntil([this] { return page() != form().page_welcome; }));
    }

    void click(QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        x.moveTo(at.x(), at.y());
        x.click(1);
    }

    // Tabs (or with Shift, back) until the control of that name holds the
    // focus in `window`.
    bool tabTo(QWidget *window, const QString &name, bool back = false)
    {
        return keys.tabTo(window, name, back);
    }

    SettingsMenuWidget *panel() { return window->settingsMenu(); }
    unsigned long serverFocus() { return keys.serverFocusWindow(); }

    // The settings button clicked (the window's own buttons are the main
    // window's business); the panel then shows with the keys on its first row.
    bool openPanel()
    {
        if (panel()->isVisible()) {
            ADD_FAILURE() << "the panel was already open";
            return false;
        }
        click(form().btn_settings_2);
        const bool up = waitUntil(
            [this] {
                return panel()->isVisible() && QApplication::activeWindow() == panel() &&
                       focusedName(panel()) == QLatin1String("Device Name");
            },
            5000);
        if (!up) {
            QWidget *active = QApplication::activeWindow();
            QWidget *focus = QApplication::focusWidget();
            ADD_FAILURE() << "the panel did not come up with the keys: visible "
                          << panel()->isVisible() << ", focused \""
                          << focusedName(panel()).toStdString() << "\", active "
                          << (active ? active->metaObject()->className() : "none") << ", focus "
                          << (focus ? focus->objectName().toStdString() : std::string("none"))
                          << ", focus window "
                          << (QGuiApplication::focusWindow() == panel()->windowHandle())
                          << ", server focus " << serverFocus() << ", panel " << panel()->winId()
                          << ", window " << window->winId();
        }
        return up;
    }

    // Escape; true once `shown` is gone.
    bool escape(QWidget *shown)
    {
        if (!waitUntil(
                [&] {
                    return QApplication::activeWindow() == shown ||
                           QApplication::activePopupWidget() == shown;
                },
                5000)) {
            ADD_FAILURE() << shown->metaObject()->className() << " never took the keys";
            return false;
        }
        keys.tap(XK_Escape, shown);
        const bool gone = waitUntil([&] { return !shown->isVisible(); }, 5000);
        EXPECT_TRUE(gone) << "Escape left " << shown->metaObject()->className() << " open";
        return gone;
    }

    KeyboardWalk keys;
    XTestClient &x = keys.x();
};

// The panel driven by the keyboard alone: Tab to an item, Space or Return
// (in turn) to press it, arrows and Return in a menu, Escape to close.
class KeyboardPanelDriver : public SettingsPanelDriver
{
public:
    KeyboardPanelDriver(std::function<bool()> open, std::function<bool(const QString &)> tabTo,
                        std::function<bool(QWidget *)> escape, KeyboardWalk &keys)
        : m_open(std::move(open)), m_tabTo(std::move(tabTo)), m_escape(std::move(escape)),
          m_keys(keys)
    {
    }
    bool open() override { return m_open(); }
    bool press(const QString &name) override
    {
        if (!m_tabTo(name)) {
            return false;
        }
        const bool typed = m_keys.tap(m_space ? XK_space : XK_Return, QApplication::focusWidget());
        m_space = !m_space;
        return typed;
    }
    bool choose(QMenu *menu, const QString &item) override
    {
        for (int i = 0; i < 6; ++i) {
            if (!m_keys.tap(XK_Down, menu)) {
                return false;
            }
            const bool on = waitUntil(
                [&] { return menu->activeAction() && menu->activeAction()->text() == item; }, 1000);
            if (on) {
                return m_keys.tap(XK_Return, menu);
            }
        }
        ADD_FAILURE() << "the arrows never reached " << item.toStdString();
        return false;
    }
    bool dismiss(QWidget *shown) override { return m_escape(shown); }

private:
    std::function<bool()> m_open;
    std::function<bool(const QString &)> m_tabTo;
    std::function<bool(QWidget *)> m_escape;
    KeyboardWalk &m_keys;
    bool m_space = true;
};

} // namespace

// One whole Tab round of the panel, from the first row it opens on: every
// row, the drop-down, both buttons and the close mark in reading order (the
// close mark last), then the first row again; Shift+Tab goes back. Each
// stop carries the focus frame. The panel reads as "Settings".
TEST_F(KIVRUN_KEYBOARD_SUITE, PanelTabRoundReachesEveryItemInReadingOrder)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    launch();
    ASSERT_TRUE(openPanel());
    EXPECT_EQ(windowName(panel()), QStringLiteral("Settings"));
    saveScreen(QStringLiteral("panel-first-row"), panel());

    const QString mode = SettingsPanelPresses::invitationMode();
    QStringList met;
    QWidget *frame = panel()->findChild<QWidget *>(QStringLiteral("focusFrame"));
    ASSERT_NE(frame, nullptr);
    const QStringList stops{QStringLiteral("Edit"),
                            QStringLiteral("Mirroring Invitations"),
                            mode,
                            QStringLiteral("Shortcut Keys"),
                            QStringLiteral("Riri Ruzir"),
                            QStringLiteral("Share Audio"),
                            QStringLiteral("Get Logs"),
                            QStringLiteral("About"),
                            QStringLiteral("Close"),
                            QStringLiteral("Device Name")};
    for (const QString &stop : stops) {
        EXPECT_TRUE(keys.tab(panel())) << "Tab did not move on towards " << stop.toStdString();
        met << focusedName(panel());
        // The frame is drawn around the focused widget.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << stop.toStdString();
        const QRect at(focused->mapTo(panel(), QPoint(0, 0)), focused->size());
        EXPECT_TRUE(frame->isVisible() && frame->geometry().contains(at))
            << stop.toStdString() << ": frame " << frame->isVisible();
        if (stop == QLatin1String("Close") || stop == QLatin1String("Share Audio") ||
            stop == mode) {
            saveScreen(QStringLiteral("panel-") + QString(stop).replace(QLatin1Char(' '), '-'),
                       panel());
        }
    }
    EXPECT_EQ(met.join(QStringLiteral(" > ")).toStdString(),
              stops.join(QStringLiteral(" > ")).toStdString());

    EXPECT_TRUE(keys.tab(panel(), true));
    EXPECT_TRUE(waitUntil([&] { return focusedName(panel()) == QLatin1String("Close"); }, 3000))
        << focusedName(panel()).toStdString();
    EXPECT_TRUE(keys.tap(XK_Escape, panel()));
    EXPECT_TRUE(waitUntil([&] { return !panel()->isVisible(); }, 5000));
}

// Every item pressed by its key, with what it does: the rename, shortcut
// and about dialogs, the invitation menu (its other mode chosen by arrows),
// the cast audio turned over, the log fetch, the close mark; each dialog
// and the panel closed by Escape.
TEST_F(KIVRUN_KEYBOARD_SUITE, SpaceAndReturnPressTheFocusedPanelItem)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    launch();
    KeyboardPanelDriver driver([this] { return openPanel(); },
                               [this](const QString &name) { return tabTo(panel(), name); },
                               [this](QWidget *shown) { return escape(shown); }, keys);
    SettingsPanelPresses::checkEveryPress(*window, driver, [this] {
        return log->count(QStringLiteral("Opening log file directory"));
    });
}

// The rename dialog opened from the panel by keys: it reads as "Device
// Name", its field holds the focus under its label's name with the hint as
// description, the empty-name notice becomes that description, Tab reaches
// the close mark, Cancel and OK, and Escape closes it. The about dialog
// reads as "About".
TEST_F(KIVRUN_KEYBOARD_SUITE, RenameAndAboutDialogsAreNamedAndWalkedByKeys)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    launch();
    DialogChangeName &rename = window->changeNameDialog();
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(keys.tap(XK_space, panel()));
    ASSERT_TRUE(waitUntil([&] { return rename.isVisible(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &rename; }, 5000));
    EXPECT_EQ(windowName(&rename), QStringLiteral("Device Name"));
    ASSERT_TRUE(waitUntil([&] { return focusedIn(&rename) != nullptr; }, 3000));
    QAccessibleInterface *field = focusedIn(&rename);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Name"));
    EXPECT_EQ(field->text(QAccessible::Description),
              QStringLiteral("This name is shown on the receiver"));

    ASSERT_TRUE(keys.chord({XK_Control_L}, XK_a, &rename));
    ASSERT_TRUE(keys.tap(XK_BackSpace, &rename));
    ASSERT_TRUE(keys.tap(XK_Return, &rename));
    EXPECT_TRUE(waitUntil(
        [&] {
            QAccessibleInterface *now = focusedIn(&rename);
            return now &&
                   now->text(QAccessible::Description) == QStringLiteral("Input cannot be empty!");
        },
        3000))
        << "the empty-name notice is not the field's description";
    EXPECT_TRUE(rename.isVisible());
    for (const char *name : {"Close", "Cancel", "OK", "Name"}) {
        EXPECT_TRUE(tabTo(&rename, QLatin1String(name))) << name;
        if (QLatin1String(name) == QLatin1String("Cancel")) {
            saveScreen(QStringLiteral("rename-cancel"), &rename);
        }
    }
    EXPECT_TRUE(escape(&rename));

    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(tabTo(panel(), QStringLiteral("About")));
    ASSERT_TRUE(keys.tap(XK_Return, panel()));
    ASSERT_TRUE(waitUntil([&] { return window->aboutDialog().isVisible(); }, 5000));
    EXPECT_EQ(windowName(&window->aboutDialog()), QStringLiteral("About"));
    saveScreen(QStringLiteral("about"), &window->aboutDialog());
    EXPECT_TRUE(escape(&window->aboutDialog()));
}

// A typed address that nothing answers: the password dialog's retry page
// comes up with its one button focused, read with the reason it is there,
// and Escape closes it.
TEST_F(KIVRUN_KEYBOARD_SUITE, WrongAddressNoticeIsSpokenWithItsReason)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    launch();
    ASSERT_TRUE(waitUntil(
        [this] { return page() == form().page_devices || page() == form().page_not_find_device; }));
    QLineEdit *entry = nullptr;
    for (QLineEdit *edit : page()->findChildren<QLineEdit *>(QStringLiteral("lineEdit_pincode"))) {
        entry = edit->isVisible() ? edit : entry;
    }
    ASSERT_NE(entry, nullptr);
    click(entry);
    ASSERT_TRUE(waitUntil([&] { return entry->hasFocus(); }, 5000));
    for (unsigned long key :
         {XK_1, XK_2, XK_7, XK_period, XK_0, XK_period, XK_0, XK_period, XK_3}) {
        ASSERT_TRUE(keys.tap(key, entry));
    }
    ASSERT_TRUE(waitUntil([&] { return entry->text() == QLatin1String("127.0.0.3"); }, 5000));
    ASSERT_TRUE(keys.tap(XK_Return, entry));

    DialogPassword &notice = window->passwordDialog();
    ASSERT_TRUE(waitUntil([&] { return notice.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return focusedIn(&notice) != nullptr; }, 5000))
        << "nothing of the notice has the focus";
    QAccessibleInterface *focused = focusedIn(&notice);
    EXPECT_EQ(focused->role(), QAccessible::Button);
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("Please try again"));
    EXPECT_EQ(focused->text(QAccessible::Description),
              QStringLiteral("Incorrect input or not connected to the same network"));
    saveScreen(QStringLiteral("retry-notice"), &notice);
    EXPECT_TRUE(escape(&notice));
}

// The prompts with a Cancel or a close mark, each shown as the program
// shows it: Escape closes each, and where Cancel does more than close
// (giving up the connection, ending the reconnect series) Escape does that
// too. The password prompt's field reads by its purpose.
TEST_F(KIVRUN_KEYBOARD_SUITE, EscapeIsCancelInThePrompts)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    {
        SCOPED_TRACE("loading");
        DialogLoading loading;
        QSignalSpy cancelled(&loading, &DialogLoading::cancelConnectSignal);
        loading.showPage(true);
        EXPECT_TRUE(escape(&loading));
        EXPECT_EQ(cancelled.count(), 1) << "Escape did not give the attempt up";
    }
    {
        SCOPED_TRACE("reconnect");
        DialogReconnect reconnect;
        QSignalSpy cancelled(&reconnect, &DialogReconnect::reconnectCancelSignal);
        reconnect.setReconnecting(true);
        reconnect.nextAttempt();
        ASSERT_TRUE(waitUntil([&] { return reconnect.isVisible(); }));
        EXPECT_TRUE(escape(&reconnect));
        EXPECT_EQ(cancelled.count(), 1) << "Escape did not end the series";
        EXPECT_FALSE(reconnect.isReconnecting());
    }
    {
        SCOPED_TRACE("install driver");
        DialogInstallDriver driver;
        driver.setModal(true);
        driver.show();
        EXPECT_TRUE(escape(&driver));
        EXPECT_EQ(driver.result(), QDialog::Rejected);
    }
    {
        SCOPED_TRACE("password");
        DialogPassword password;
        bool escaped = false;
        QString fieldName;
        QTimer watch;
        watch.setInterval(50);
        // The prompt runs its own loop: checked and escaped from inside it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!escaped && QApplication::activeWindow() == &password) {
                QAccessibleInterface *focused = focusedIn(&password);
                fieldName = focused ? focused->text(QAccessible::Name) : QString();
                escaped = true;
                x.tap(XK_Escape);
            }
        });
        watch.start();
        QTimer::singleShot(10000, &password, &QDialog::accept);
        EXPECT_EQ(answerOfPrompt(password, QStringLiteral("127.0.0.9"), QStringLiteral("Room"),
                                 QString(), false, 20000),
                  std::optional<bool>(false));
        watch.stop();
        EXPECT_TRUE(escaped) << "the prompt never took the keys";
        EXPECT_EQ(password.result(), QDialog::Rejected);
        EXPECT_EQ(fieldName, QStringLiteral("Enter the password"));
    }
}

// A password the receiver refuses, typed and sent by keys: the retry page
// comes up with its button focused and read with the reason; an empty entry
// is read as the field's description first.
TEST_F(KIVRUN_KEYBOARD_SUITE, WrongPasswordIsSpokenWithItsReason)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeTextChannelReceiver receiver(QHostAddress(QStringLiteral("127.0.0.108")));
    receiver.setAcceptedPasswords({QStringLiteral("ABCD1234")});
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    ConnectServerHelper::instance()->resetConnectFailedCount();

    DialogPassword password;
    enum Step { Waiting, EmptySent, WrongSent, Done } step = Waiting;
    QString emptyNotice;
    QString reasonName;
    QString reason;
    QTimer watch;
    watch.setInterval(50);
    // The prompt runs its own loop: driven from inside it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QAccessibleInterface *focused = focusedIn(&password);
        switch (step) {
        case Waiting:
            if (QApplication::activeWindow() == &password && focused) {
                step = EmptySent;
                x.tap(XK_Return);
            }
            break;
        case EmptySent:
            if (focused && !focused->text(QAccessible::Description).isEmpty()) {
                emptyNotice = focused->text(QAccessible::Description);
                step = WrongSent;
                for (unsigned long key : {XK_w, XK_r, XK_o, XK_n, XK_g}) {
                    x.tap(key);
                }
                x.tap(XK_Return);
            }
            break;
        case WrongSent:
            if (focused && focused->role() == QAccessible::Button &&
                !focused->text(QAccessible::Description).isEmpty()) {
                reasonName = focused->text(QAccessible::Name);
                reason = focused->text(QAccessible::Description);
                saveScreen(QStringLiteral("wrong-password"), &password);
                step = Done;
                x.tap(XK_Escape);
            }
            break;
        case Done:
            break;
        }
    });
    watch.start();
    QTimer::singleShot(20000, &password, &QDialog::reject);
    EXPECT_EQ(answerOfPrompt(password, QStringLiteral("127.0.0.108"), QStringLiteral("Room"),
                             QString(), false, 30000),
              std::optional<bool>(false));
    watch.stop();
    EXPECT_EQ(step, Done) << "the prompt stopped at step " << step;
    EXPECT_EQ(emptyNotice, QStringLiteral("Input cannot be empty"));
    EXPECT_EQ(reasonName, QStringLiteral("Please try again"));
    EXPECT_EQ(reason, QStringLiteral("Incorrect input or not connected to the same network"));
    EXPECT_EQ(ConnectServerHelper::instance()->connectFailedCount(), 1);
    ConnectServerHelper::instance()->resetConnectFailedCount();
}

// The shared kit's dialogs with a Cancel or a close mark, and the network
// diagnosis: Escape closes each.
TEST_F(KIVRUN_KEYBOARD_SUITE, EscapeClosesTheOtherDialogs)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    {
        SCOPED_TRACE("touch tip");
        DialogTouchTip tip;
        tip.setModal(true);
        tip.show();
        EXPECT_TRUE(escape(&tip));
    }
    {
        SCOPED_TRACE("message box");
        auto *box = new messageBox;
        QPointer<messageBox> alive(box);
        box->setModal(true);
        box->show();
        EXPECT_TRUE(escape(box));
        delete alive.data();
    }
    {
        SCOPED_TRACE("request waiting");
        DialogPublic waiting;
        QSignalSpy withdrawn(&waiting, &DialogPublic::cancelRequestSignal);
        waiting.showRequestWaiting(QString(), QStringLiteral("Waiting for the receiver"));
        EXPECT_TRUE(escape(&waiting));
        EXPECT_EQ(withdrawn.count(), 1) << "Escape left the request standing";
    }
    {
        SCOPED_TRACE("invitation");
        DialogPublic invitation;
        QSignalSpy denied(&invitation, &DialogPublic::denyInviteCastSignal);
        QSignalSpy allowed(&invitation, &DialogPublic::allowInviteCastSignal);
        invitation.showInvitation(QString(), QStringLiteral("The receiver invites you"));
        EXPECT_TRUE(escape(&invitation));
        EXPECT_EQ(denied.count(), 1) << "Escape left the invitation unanswered";
        EXPECT_EQ(allowed.count(), 0);
    }
    {
        SCOPED_TRACE("ports in use");
        DialogCheckPort ports;
        bool escaped = false;
        QTimer watch;
        watch.setInterval(50);
        // The question runs its own loop: escaped from inside it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!escaped && QApplication::activeWindow() == &ports) {
                escaped = true;
                x.tap(XK_Escape);
            }
        });
        watch.start();
        QTimer::singleShot(10000, &ports, &QDialog::accept);
        QSignalSpy finished(&ports, &QDialog::finished);
        ports.openCheck();
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 20000));
        EXPECT_EQ(finished.first().first().toInt(), 0);
        EXPECT_TRUE(escaped) << "the question never took the keys";
    }
    {
        SCOPED_TRACE("network diagnosis");
        DialogNetworkDiagnosis diagnosis;
        diagnosis.setModal(true);
        diagnosis.show();
        EXPECT_TRUE(escape(&diagnosis));
    }
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
