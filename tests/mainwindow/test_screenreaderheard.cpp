// What a screen reader hears on the roads a blind user still missed: the
// waiting page of a receiver that asks its moderator, with its message; a
// stop by the hotkey while another program has the keyboard; and each
// change said once, not again as the window comes back. Read on the
// accessibility bus (AT-SPI) and from Orca itself, keys typed through XTest.

#include "tests/mainwindow/screenpicture.h"
#include "tests/mainwindow/screenreadercasting.h"

#include "connection/connectserverhelper.h"
#include "core/mainwindowsettings.h"
#include "platform/windowfront.h"
#include "prompts/dialogpassword.h"
#include "settings/dialoggetshorcut.h"
#include "settings/dialogshortcut.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/atspilistener.h"
#include "tests/support/faketextchannelreceiver.h"
#include "tests/support/orcascreenreader.h"
#include "tests/support/passwordprompt.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/testenvironment.h"
#include "tests/support/xtestclient.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>
#include <QX11Info>

#include <functional>

// Xlib last: its macros clash with Qt names.
#include "tests/mainwindow/desktopwindowfixture.h"
#include "tests/mainwindow/keyboardtable.h"

#include <X11/keysym.h>

namespace
{

const QString kShareCard = QStringLiteral("Share your screen to the panel");
const QString kWaitingHeading = QStringLiteral("Requesting to mirror...");
const QString kWaitingMessage = QStringLiteral("Waiting for Fake Receiver to approve...");
const QString kStopped = QStringLiteral("Sharing stopped");

class ScreenReaderHeardTest : public ScreenReaderCasting
{
protected:
    // Connected with the cast mode `castMode` (1 free, 2 the moderator
    // asks), the window shown with the keyboard: true once the focus was
    // heard on the share card.
    bool connectForKeys(int castMode = 1)
    {
        connectFree();
        if (HasFatalFailure()) {
            return false;
        }
        if (castMode != 1) {
            receiver.moderator().pushLine(
                QStringLiteral(R"({"castMode":%1})").arg(castMode).toUtf8());
            if (!waitUntil([&] { return int(window->receiverState().castMode) == castMode; })) {
                ADD_FAILURE() << "the cast mode did not reach the window";
                return false;
            }
        }
        window->activateWindow();
        return heardFocusOn(kShareCard);
    }
    // Orca on the test's accessibility bus, and metacity on its X server
    // where `manager` is given: what the Orca cases hear under.
    void startOrca(OrcaScreenReader &orca, PrivateWindowManager *manager = nullptr)
    {
        QString why;
        ASSERT_TRUE(orca.start(&why)) << why.toStdString();
        if (manager) {
            ASSERT_TRUE(manager->start(PrivateWindowManager::Kind::Metacity, &why))
                << why.toStdString();
        }
    }
    // Another program's window takes the keyboard, clicked with the real
    // pointer.
    bool anotherProgramHasTheKeyboard()
    {
        others = showWindows({"Alpha report"}, QPoint(1200, 80), 320, QSize(400, 250));
        if (!waitUntilExposed(others)) {
            return false;
        }
        QWidget *other = others.front().get();
        const QPoint centre = other->mapToGlobal(other->rect().center());
        keys.moveTo(centre.x(), centre.y());
        keys.click(1);
        return waitServingScreenReader([other] { return other->isActiveWindow(); });
    }
    // Every event that would make a screen reader say `text`: a
    // notification named by it, or an object read with it as its name or
    // description (a window as it activates, a focused control).
    int timesTold(const QString &text)
    {
        listener.settle();
        int told = 0;
        for (const AtSpiEvent &e : listener.events()) {
            const bool notice = e.type == QLatin1String("object:state-changed:showing") &&
                                e.detail1 == 1 && e.role == QLatin1String("notification") &&
                                e.name == text;
            const bool read = (e.type == QLatin1String("window:activate") || isFocus(e)) &&
                              (e.name == text || e.description == text);
            told += (notice || read) ? 1 : 0;
        }
        return told;
    }

    enum class StopRoad { Hotkey, BarStop };
    // The cast stopped by the start/stop hotkey, or by Space on the bar's
    // Stop once the bar has the keyboard.
    void stopBy(StopRoad road)
    {
        if (road == StopRoad::Hotkey) {
            keys.chord({XK_Control_L}, XK_e);
            return;
        }
        ASSERT_TRUE(giveBarTheKeyboard());
        ASSERT_TRUE(tabTo(QStringLiteral("Stop")));
        listenFromHere();
        keys.tap(XK_space);
    }

    // Waits until Orca has worked through what it was told: its debug log
    // (where OrcaScreenReader has it write) unchanged for a second. Orca
    // reads each event's source back from this program and falls behind as
    // the window is built; while more than 100 events wait it drops every
    // "showing" event, the notifications' among them.
    void orcaCaughtUp()
    {
        listener.settle();
        const QString log = TestEnvironment::privateRoot() + QStringLiteral("/orca/orca.log");
        qint64 size = -1;
        QElapsedTimer still;
        still.start();
        waitServingScreenReader(
            [&] {
                const qint64 now = QFileInfo(log).size();
                if (now != size) {
                    size = now;
                    still.restart();
                }
                return still.elapsed() > 1000;
            },
            60000);
    }

    // Another program the person works in, a GTK entry (its own process,
    // not read by the screen reader), clicked into with the real pointer:
    // true once it has the keyboard.
    bool notesHasTheKeyboard()
    {
        Display *display = QX11Info::display();
        if (notes.window() == 0 && !notes.start(TypedProgram::Kind::GtkEntry, "Notes", display,
                                                QRect(1400, 700, 440, 80))) {
            ADD_FAILURE() << "python3-gi must be installed";
            return false;
        }
        // Clicked where the manager has it now: a window just started may
        // still be on its way to its place.
        for (int tries = 0; tries < 5; ++tries) {
            const QRect place = rootGeometry(display, notes.window());
            keys.moveTo(place.center().x(), place.center().y());
            keys.click(1);
            if (waitServingScreenReader([&] { return hasKeyboard(display, notes.window()); },
                                        2000)) {
                // A moment there, for the client to hear of it.
                waitServingScreenReader([] { return false; }, 300);
                return true;
            }
        }
        return false;
    }
    // The letters typed reach Notes.
    void expectNotesGets(const char *letters)
    {
        waitServingScreenReader([] { return false; }, 300);
        const QString before = notes.typed();
        for (const char *c = letters; *c; ++c) {
            keys.tap(static_cast<unsigned long>(*c));
        }
        EXPECT_TRUE(waitServingScreenReader(
            [&] { return notes.typed() == before + QLatin1String(letters); }, 5000))
            << "Notes got \"" << notes.typed().mid(before.size()).toStdString() << "\"";
    }
    // The focus moves the screen reader heard onto a control of the main
    // window (a name no item of the casting bar also has) other than `was`,
    // the one it was on (Qt tells that one again as it loses the focus,
    // which a screen reader already on it does not say).
    QStringList heardInTheMainWindow(const QString &was)
    {
        QStringList names;
        QStringList bar;
        for (QWidget *item : window->mirrorBar()->findChildren<QWidget *>()) {
            bar << item->accessibleName();
        }
        for (QWidget *control : window->findChildren<QWidget *>()) {
            const QString name = control->accessibleName();
            if (control->focusPolicy() != Qt::NoFocus && !name.isEmpty() && !bar.contains(name)) {
                names << name;
            }
        }
        QStringList heard;
        listener.settle();
        for (const AtSpiEvent &e : listener.events()) {
            if (isFocus(e) && names.contains(e.name) && e.name != was) {
                heard << e.name;
            }
        }
        return heard;
    }

    std::vector<std::unique_ptr<QWidget>> others;
    TypedProgram notes;
};

} // namespace

// A receiver whose moderator approves each cast: Space on the share card
// shows the waiting page, whose Cancel takes the focus and carries the
// page's heading and what is waited for. Space on Cancel withdraws.
TEST_F(ScreenReaderHeardTest, TheWaitingPageIsHeardWithItsMessage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForKeys(2));
    listenFromHere();
    keys.tap(XK_space);
    const std::unique_ptr<AtSpiEvent> cancel = listener.waitFor(
        [](const AtSpiEvent &e) { return isFocus(e) && e.name == QLatin1String("Cancel"); });
    ASSERT_NE(cancel, nullptr) << "the waiting page's Cancel never took the focus";
    EXPECT_EQ(page(), form().page_status);
    EXPECT_EQ(cancel->role, QStringLiteral("push button"));
    EXPECT_EQ(cancel->description, kWaitingHeading + QLatin1Char(' ') + kWaitingMessage);

    keys.tap(XK_space);
    EXPECT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
    EXPECT_TRUE(heardFocusOn(kShareCard));
}

// A stop by each road while another program has the keyboard: "Sharing
// stopped" reaches the screen reader once, by its notification, and is not
// read again with the main window as it comes back with the keyboard.
TEST_F(ScreenReaderHeardTest, EveryStopIsHeardOnce)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const struct {
        const char *name;
        StopRoad road;
    } roads[] = {{"the hotkey", StopRoad::Hotkey}, {"the bar's Stop", StopRoad::BarStop}};
    ASSERT_TRUE(connectForKeys());
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(castByKeys());
        ASSERT_TRUE(anotherProgramHasTheKeyboard());
        listenFromHere();
        ASSERT_NO_FATAL_FAILURE(stopBy(road.road));
        ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
        EXPECT_TRUE(heardFocusOn(kShareCard));
        EXPECT_EQ(timesTold(kStopped), 1) << listener.transcript().toStdString();
        others.clear();
        window->activateWindow();
        ASSERT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }));
        listener.settle();
        if (!listener.lastFocus() || listener.lastFocus()->name != kShareCard) {
            ASSERT_TRUE(tabTo(kShareCard));
        }
    }
}

// The Window tab picked by Space fills the chooser's list with the picked
// window's entry selected; the keyboard stays on the tab, and no entry of
// the list is marked focused beside it, where a screen reader reading the
// tree would say it.
TEST_F(ScreenReaderHeardTest, TheChooserMarksNoEntryFocusedBesideTheTab)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    others = showWindows({"Alpha report", "Beta notes"}, QPoint(1200, 80), 320, QSize(400, 250));
    ASSERT_TRUE(waitUntilExposed(others));
    ASSERT_TRUE(connectForKeys());
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_select; }));
    ASSERT_TRUE(tabTo(QStringLiteral("Window")));
    keys.tap(XK_space);
    auto *list = window->findChild<QListWidget *>(QStringLiteral("window_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitServingScreenReader([list] { return list->count() >= 2; }));
    listener.settle();
    ASSERT_NE(listener.lastFocus(), nullptr);
    EXPECT_EQ(listener.lastFocus()->name, QStringLiteral("Window"));
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(read, nullptr);
    for (int i = 0; i < read->childCount(); ++i) {
        QAccessibleInterface *entry = read->child(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->state().focused) << entry->text(QAccessible::Name).toStdString();
    }

    // Tab into the list: the picked entry has the focus, and is said so.
    ASSERT_FALSE(list->selectedItems().isEmpty());
    const QString picked = list->selectedItems().first()->data(Qt::AccessibleTextRole).toString();
    listenFromHere();
    for (int i = 0; i < 6 && !list->hasFocus(); ++i) {
        keys.tap(XK_Tab);
        listener.settle();
    }
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(heardFocusOn(picked)) << picked.toStdString();
    EXPECT_EQ(list->currentItem(), list->selectedItems().first());
}

// Orca itself says the waiting page's heading and message, and a stop by
// the hotkey, with another program holding the keyboard, once.
TEST_F(ScreenReaderHeardTest, OrcaSaysTheWaitingPageAndAHotkeyStop)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        KIVRUN_SKIP_UNLESS_CI("Orca is not installed (scripts/install-deps.sh installs it)");
    }
    OrcaScreenReader orca;
    ASSERT_NO_FATAL_FAILURE(startOrca(orca));
    ASSERT_TRUE(connectForKeys(2));
    orcaCaughtUp();
    orca.markHere();
    keys.tap(XK_space);
    const QString said = orca.waitToSay(kWaitingMessage);
    EXPECT_FALSE(said.isEmpty()) << orca.saidSinceMark().toStdString();
    EXPECT_TRUE(orca.saidSinceMark().contains(kWaitingHeading))
        << orca.saidSinceMark().toStdString();
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));

    receiver.moderator().pushLine(R"({"castMode":1})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().castMode == CastMode::Free; }));
    listener.settle();
    ASSERT_TRUE(castByKeys());
    ASSERT_TRUE(anotherProgramHasTheKeyboard());
    orcaCaughtUp();
    orca.markHere();
    keys.chord({XK_Control_L}, XK_e);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
    EXPECT_FALSE(orca.waitToSay(kStopped).isEmpty()) << orca.saidSinceMark().toStdString();
    EXPECT_FALSE(orca.waitToSay(kShareCard).isEmpty()) << orca.saidSinceMark().toStdString();
    EXPECT_EQ(orca.saidSinceMark().count(kStopped), 1) << orca.saidSinceMark().toStdString();
}

// Under metacity, Orca says each focus a dialog or menu opens on, with its
// object's name, and each message once: the invitation's message, the
// invitation drop-down's menu (the mode in force), About with its version,
// the shortcut dialog's first focus and the keys its capture dialog takes,
// the share card after the rename dialog from the settings panel closes.
TEST_F(ScreenReaderHeardTest, OrcaSaysEachFocusMoveAndEachMessageOnce)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        KIVRUN_SKIP_UNLESS_CI("Orca is not installed (scripts/install-deps.sh installs it)");
    }
    OrcaScreenReader orca;
    PrivateWindowManager manager;
    ASSERT_NO_FATAL_FAILURE(startOrca(orca, &manager));
    OvelaClientMain::setInvateCastAutoAccept(0);
    ASSERT_TRUE(connectForKeys());

    // Waits until Orca said `words` since the mark, then a moment for what
    // it says after (a second reading).
    const auto saysOnce = [&](const QString &words) {
        EXPECT_FALSE(orca.waitToSay(words).isEmpty()) << orca.saidSinceMark().toStdString();
        waitServingScreenReader([] { return false; }, 1500);
        EXPECT_EQ(orca.saidSinceMark().count(words), 1) << orca.saidSinceMark().toStdString();
    };
    // Space on the settings panel's item `item`, the panel opened from
    // the window by keys.
    const auto pressInPanel = [&](const QString &item) {
        window->activateWindow();
        ASSERT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }));
        ASSERT_TRUE(tabTo(QStringLiteral("Settings")));
        keys.tap(XK_space);
        ASSERT_TRUE(tabTo(item));
        orcaCaughtUp();
        orca.markHere();
        keys.tap(XK_space);
    };
    const auto closeWithEscape = [&](QWidget *shown) {
        keys.tap(XK_Escape);
        ASSERT_TRUE(waitServingScreenReader([shown] { return !shown->isVisible(); }));
        listener.settle();
    };

    {
        SCOPED_TRACE("the invitation");
        orcaCaughtUp();
        orca.markHere();
        receiver.moderator().pushLine(R"({"inviteCast":"Fake Receiver"})");
        ASSERT_TRUE(
            waitServingScreenReader([this] { return window->inviteDialog()->isVisible(); }));
        saysOnce(QStringLiteral("Fake Receiver invites you to cast"));
        EXPECT_TRUE(orca.saidSinceMark().contains(QStringLiteral("Deny")))
            << orca.saidSinceMark().toStdString();
        closeWithEscape(window->inviteDialog());
    }
    {
        SCOPED_TRACE("the invitation drop-down");
        ASSERT_NO_FATAL_FAILURE(pressInPanel(QStringLiteral("Notify Me")));
        saysOnce(QStringLiteral("Notify Me checked"));
        // The menu as it opened, its mode in force highlighted, to be looked at.
        saveScreenPicture(QStringLiteral("invitation_menu_open"));
        keys.tap(XK_Escape);
        ASSERT_TRUE(waitServingScreenReader([] { return !QApplication::activePopupWidget(); }));
        keys.tap(XK_Escape);
        ASSERT_TRUE(
            waitServingScreenReader([this] { return !window->settingsMenu()->isVisible(); }));
        listener.settle();
    }
    {
        SCOPED_TRACE("About");
        ASSERT_NO_FATAL_FAILURE(pressInPanel(QStringLiteral("About")));
        saysOnce(QStringLiteral("Version 4.6.1027"));
        closeWithEscape(&window->aboutDialog());
    }
    {
        SCOPED_TRACE("the shortcut dialog");
        ASSERT_NO_FATAL_FAILURE(pressInPanel(QStringLiteral("Shortcut Keys")));
        DialogShortcut &dialog = window->shortcutDialog();
        ASSERT_TRUE(waitServingScreenReader([&] { return dialog.isActiveWindow(); }));
        listener.settle();
        const AtSpiEvent *first = listener.lastFocus();
        ASSERT_NE(first, nullptr);
        saysOnce(first->name + QStringLiteral(" push button"));

        ASSERT_TRUE(tabTo(QStringLiteral("Start/Stop Sharing")));
        keys.tap(XK_space);
        DialogGetShorCut *capture = dialog.captureDialog();
        ASSERT_TRUE(waitServingScreenReader([&] { return capture->isActiveWindow(); }));
        orcaCaughtUp();
        orca.markHere();
        keys.chord({XK_Control_L, XK_Shift_L}, XK_k);
        saysOnce(QStringLiteral("Ctrl+Shift+K"));
        capture->reject();
        dialog.activateWindow();
        ASSERT_TRUE(waitServingScreenReader([&] { return dialog.isActiveWindow(); }));
        closeWithEscape(&dialog);
    }
    {
        SCOPED_TRACE("the rename dialog from the panel");
        ASSERT_NO_FATAL_FAILURE(pressInPanel(QStringLiteral("Device Name")));
        ASSERT_TRUE(
            waitServingScreenReader([this] { return window->changeNameDialog().isVisible(); }));
        orcaCaughtUp();
        orca.markHere();
        closeWithEscape(&window->changeNameDialog());
        saysOnce(kShareCard);
    }
}

// A refused password: Space on "Please try again" puts the focus in the
// emptied field, and Orca says the field by its name.
TEST_F(ScreenReaderHeardTest, OrcaSaysThePasswordFieldAfterPleaseTryAgain)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        KIVRUN_SKIP_UNLESS_CI("Orca is not installed (scripts/install-deps.sh installs it)");
    }
    OrcaScreenReader orca;
    PrivateWindowManager manager;
    ASSERT_NO_FATAL_FAILURE(startOrca(orca, &manager));
    FakeTextChannelReceiver text(QHostAddress(QStringLiteral("127.0.0.108")));
    text.setAcceptedPasswords({QStringLiteral("ABCD1234")});
    ASSERT_TRUE(text.start()) << text.errorString().toStdString();
    ConnectServerHelper::instance()->resetConnectFailedCount();

    DialogPassword password;
    // The prompt runs its own loop: driven from inside it, a step a tick.
    enum Step { Waiting, WrongSent, Retrying, Done } step = Waiting;
    QString field;
    QElapsedTimer retrying;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *focus = QApplication::focusWidget();
        switch (step) {
        case Waiting:
            if (QApplication::activeWindow() == &password && focus) {
                step = WrongSent;
                for (unsigned long key : {XK_w, XK_r, XK_o, XK_n, XK_g}) {
                    keys.tap(key);
                }
                keys.tap(XK_Return);
            }
            break;
        case WrongSent:
            // Once Orca has read the retry page's button.
            if (focus && focus->objectName() == QLatin1String("btn_reinput") &&
                orca.saidSinceMark().contains(QStringLiteral("Please try again"))) {
                field = focus->window()
                            ->findChild<QWidget *>(QStringLiteral("lineEdit"))
                            ->accessibleName();
                orca.markHere();
                step = Retrying;
                retrying.start();
                keys.tap(XK_space);
            }
            break;
        case Retrying:
            if (orca.saidSinceMark().contains(field) || retrying.elapsed() > 8000) {
                step = Done;
                password.reject();
            }
            break;
        case Done:
            break;
        }
    });
    orca.markHere();
    watch.start();
    QTimer::singleShot(30000, &password, &QDialog::reject);
    EXPECT_EQ(answerOfPrompt(password, QStringLiteral("127.0.0.108"), QStringLiteral("Room"),
                             QString(), false, 40000),
              std::optional<bool>(false));
    watch.stop();
    ConnectServerHelper::instance()->resetConnectFailedCount();
    ASSERT_EQ(step, Done) << "the prompt stopped at step " << step << "\n"
                          << orca.saidSinceMark().toStdString();
    EXPECT_EQ(field, QStringLiteral("Enter the password"));
    EXPECT_TRUE(orca.saidSinceMark().contains(field + QStringLiteral(" text")))
        << orca.saidSinceMark().toStdString();
}

// Under metacity with Orca, the person in Notes before the client: a screen
// cast started from the main window by the hotkey says nothing of the
// window that goes and gives the keys back to Notes; the bar's Source
// brings the window back with the keyboard, its focus said; the same source
// again, then Pause Sharing on the live preview: "Sharing paused" said once,
// the bar with the keyboard; Resume there gives the keys back to Notes.
TEST_F(ScreenReaderHeardTest, OrcaFollowsTheKeysThroughACast)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        KIVRUN_SKIP_UNLESS_CI("Orca is not installed (scripts/install-deps.sh installs it)");
    }
    OrcaScreenReader orca;
    PrivateWindowManager manager;
    ASSERT_NO_FATAL_FAILURE(startOrca(orca, &manager));
    ASSERT_TRUE(notesHasTheKeyboard());
    ASSERT_TRUE(connectForKeys());
    // While the cast runs its clock, Orca's log never rests: a moment for
    // what it says after a step, then on.
    const auto saidAndDone = [&] {
        listener.settle();
        waitServingScreenReader([] { return false; }, 1500);
    };
    {
        SCOPED_TRACE("a screen cast by Ctrl+E from the connected page");
        orcaCaughtUp();
        listenFromHere();
        orca.markHere();
        keys.chord({XK_Control_L}, XK_e);
        ASSERT_TRUE(waitServingScreenReader([this] {
            return page() == form().page_live_preview && window->mirrorBar()->isVisible();
        }));
        saidAndDone();
        EXPECT_EQ(heardInTheMainWindow(kShareCard), QStringList())
            << listener.transcript().toStdString();
        for (const QString &control :
             {QStringLiteral("Edit Name"), QStringLiteral("Share File"), kShareCard}) {
            EXPECT_FALSE(orca.saidSinceMark().contains(control))
                << orca.saidSinceMark().toStdString();
        }
        expectNotesGets("a");
    }
    {
        SCOPED_TRACE("Source on the bar");
        saidAndDone();
        listenFromHere();
        orca.markHere();
        QWidget *source =
            window->mirrorBar()->findChild<QWidget *>(QStringLiteral("widget_main_4"));
        ASSERT_NE(source, nullptr);
        const QPoint at = source->mapToGlobal(source->rect().center());
        keys.moveTo(at.x(), at.y());
        keys.click(1);
        ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_select; }));
        ASSERT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }))
            << "the main window came back without the keyboard";
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && focused->window() == window.get());
        ASSERT_TRUE(heardFocusOn(focused->accessibleName()))
            << focused->accessibleName().toStdString();
        EXPECT_FALSE(orca.waitToSay(focused->accessibleName()).isEmpty())
            << orca.saidSinceMark().toStdString();
        // The same source again: the cast goes on.
        ASSERT_TRUE(tabTo(QStringLiteral("Start Sharing")));
        keys.tap(XK_Return);
        ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_live_preview; }));
    }
    {
        SCOPED_TRACE("Pause Sharing on the live preview");
        ASSERT_TRUE(tabTo(QStringLiteral("Pause Sharing")));
        saidAndDone();
        orca.markHere();
        keys.tap(XK_space);
        ASSERT_TRUE(waitServingScreenReader(
            [this] { return form().actionPauseSharingButton->isChecked(); }));
        EXPECT_FALSE(orca.waitToSay(QStringLiteral("Sharing paused")).isEmpty())
            << orca.saidSinceMark().toStdString();
        saidAndDone();
        EXPECT_EQ(orca.saidSinceMark().count(QStringLiteral("Sharing paused")), 1)
            << orca.saidSinceMark().toStdString();
        EXPECT_TRUE(waitServingScreenReader([this] {
            return window->mirrorBar()->isActiveWindow();
        })) << "the bar did not take the keyboard";
    }
    {
        SCOPED_TRACE("Resume on the bar");
        QWidget *resume =
            window->mirrorBar()->findChild<QWidget *>(QStringLiteral("widget_main_3"));
        ASSERT_NE(resume, nullptr);
        ASSERT_TRUE(tabTo(resume->accessibleName()));
        keys.tap(XK_space);
        ASSERT_TRUE(waitServingScreenReader(
            [this] { return !form().actionPauseSharingButton->isChecked(); }));
        expectNotesGets("b");
    }
}

// Under openbox, a stop by each road while the person is in another
// program or on the bar brings the main window back with the keyboard, and
// the screen reader hears where its focus is: the share card.
TEST_F(ScreenReaderHeardTest, EveryStopRoadIsHeardUnderOpenbox)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QString why;
    PrivateWindowManager manager;
    ASSERT_TRUE(manager.start(PrivateWindowManager::Kind::Openbox, &why)) << why.toStdString();
    enum class Road { PageStop, BarStop, Hotkey };
    const struct {
        const char *name;
        Road road;
    } roads[] = {{"Stop Sharing on the live preview", Road::PageStop},
                 {"the bar's Stop", Road::BarStop},
                 {"the hotkey, typed in Notes", Road::Hotkey}};
    ASSERT_TRUE(connectForKeys());
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(castByKeys());
        if (road.road == Road::PageStop) {
            // Back in the main window from the task list, as a person comes.
            window->showNormal();
            window->activateWindow();
            ASSERT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }));
            ASSERT_TRUE(tabTo(QStringLiteral("Stop Sharing")));
            listenFromHere();
            keys.tap(XK_space);
        } else if (road.road == Road::BarStop) {
            ASSERT_NO_FATAL_FAILURE(stopBy(StopRoad::BarStop));
        } else {
            ASSERT_TRUE(notesHasTheKeyboard());
            listenFromHere();
            ASSERT_NO_FATAL_FAILURE(stopBy(StopRoad::Hotkey));
        }
        ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
        EXPECT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }))
            << "the main window came back without the keyboard";
        EXPECT_TRUE(heardFocusOn(kShareCard)) << listener.transcript().toStdString();
    }
}

// A connect that the receiver answers at once while xfwm4 is held back for
// a moment (a busy manager): no connecting dialog is left behind to take
// the keys, and once the window is brought to the front as a stop brings
// it, Tab moves its focus and Orca says where it went.
TEST_F(ScreenReaderHeardTest, OrcaSaysTheWindowAfterAQuickConnectUnderABusyManager)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        KIVRUN_SKIP_UNLESS_CI("Orca is not installed (scripts/install-deps.sh installs it)");
    }
    OrcaScreenReader orca;
    QString why;
    ASSERT_TRUE(orca.start(&why)) << why.toStdString();
    PrivateWindowManager manager;
    ASSERT_TRUE(manager.start(PrivateWindowManager::Kind::Xfwm4, &why)) << why.toStdString();
    ASSERT_TRUE(startReceiver());
    ASSERT_TRUE(startSession());
    build();
    window->move(0, 0);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }));

    manager.holdBack(true);
    ASSERT_TRUE(connectTyped());
    waitServingScreenReader([] { return false; }, 300);
    manager.holdBack(false);
    waitServingScreenReader([] { return false; }, 1500);

    bringWindowToFront(window->winId(), false);
    ASSERT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }))
        << "the window did not come back with the keyboard";
    orcaCaughtUp();
    orca.markHere();
    listenFromHere();
    keys.tap(XK_Tab);
    const std::unique_ptr<AtSpiEvent> moved = listener.waitFor(
        [](const AtSpiEvent &e) { return isFocus(e) && !e.name.isEmpty() && e.name != kShareCard; },
        10000);
    ASSERT_NE(moved, nullptr) << "Tab moved no focus in the window";
    const QString next = moved->name;
    EXPECT_FALSE(orca.waitToSay(next).isEmpty())
        << "Orca did not say " << next.toStdString() << ": " << orca.saidSinceMark().toStdString();
}
