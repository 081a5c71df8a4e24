// Where the keyboard goes at each step of a cast, under each kind of window
// manager, through the program in its own order: the window built, handed
// its arguments and shown as main does, connected to a fake receiver,
// pressed with the real pointer and the hotkeys through XTest. Beside it run
// two other programs a person works in, a GTK entry ("Notes") and a terminal
// ("Slides"); each row types a few letters and checks who received them:
// the program that should have the keys (read back from what it wrote), or
// the window of the client that should (the key press reaching it), and no
// one else. The steps, in the order a person meets them: a screen cast by
// Ctrl+E and by Start Sharing, each stop, Pause on the live preview and
// Resume on the bar, the pause hotkey typed in another program, the bar's
// Source, a window cast, a question opened and closed during the cast, the
// session set up again after the receiver restarted (the person in another
// program, then in the main window), a cast and a stop by the receiver
// while the person works elsewhere, and a cast by a launch word. The tray's
// rows run under metacity beside a tray.

#include "core/settingsfiles.h"
#include "discovery/dialogreconnect.h"
#include "tests/support/paramname.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testcertificate.h"
#include "tests/support/trayhost.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogsavefile.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "tests/mainwindow/clientkeys.h"

#include "tests/mainwindow/desktopwindowfixture.h"
#include "tests/mainwindow/keyboardtable.h"
#include "tests/mainwindow/waysout.h"

#include <X11/keysym.h>

namespace
{

using Kind = PrivateWindowManager::Kind;

class KeyboardTableTest : public DesktopWindowFixture
{
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        loadLookAsMain();
        ASSERT_TRUE(
            notes.start(TypedProgram::Kind::GtkEntry, "Notes", display, QRect(1460, 700, 440, 80)))
            << "python3-gi must be installed";
        ASSERT_TRUE(
            slides.start(TypedProgram::Kind::Terminal, "Slides", display, QRect(1460, 100, 0, 0)))
            << "xterm must be installed";
    }
    void TearDown() override
    {
        DesktopWindowFixture::TearDown();
        notes.stop();
        slides.stop();
    }

    bool tiles() const { return PrivateWindowManager::tiles(managerKind()); }
    // Whether the manager hands the keyboard to a window a program asks it
    // for (dwm hands it only where the pointer goes).
    bool grants() const { return managerKind() != Kind::Dwm; }

    // Launched as main launches it, connected to a receiver that lets every
    // client cast (also after a connection made again).
    void launchConnected()
    {
        FakeReceiver::Options options;
        ASSERT_TRUE(startReceiver(options));
        receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
        ASSERT_TRUE(startSession());
        ASSERT_TRUE(launchAsMain(window));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
        ASSERT_TRUE(connectTyped());
        ASSERT_TRUE(waitUntil([&] { return window->receiverState().castMode == CastMode::Free; }));
    }

    // The person clicks with the real pointer.
    void clickAt(QPoint at)
    {
        x.moveTo(at.x(), at.y());
        x.click(1);
    }
    void pointerClick(QWidget *target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(waitUntil([target] { return target->isVisible(); }))
            << target->objectName().toStdString() << " is not shown";
        clickAt(target->mapToGlobal(target->rect().center()));
        QTest::qWait(200);
    }
    // Into another program's window: true once it has the keyboard. A
    // person stays there a moment, long enough for the client to hear of it
    // (the manager's active window is read as it changes).
    bool clickInto(const TypedProgram &program)
    {
        clickAt(rootGeometry(display, program.window()).center());
        const bool in = waitUntil([&] { return hasKeyboard(display, program.window()); }, 5000);
        QTest::qWait(300);
        return in;
    }
    // Into the main window, beside its controls (the title bar's middle).
    bool clickIntoMain()
    {
        clickAt(window->mapToGlobal(QPoint(window->width() / 2, 20)));
        const bool in = waitUntil([&] { return hasKeyboard(display, window->winId()); }, 5000);
        // A manager's click-to-focus grab may hand the press on late: the
        // pointer moved on before the window has seen the release would drag
        // the frameless window along.
        QTest::qWait(300);
        return in;
    }
    // Back from the task list, as a person brings a minimised window back
    // (a pager's activation); where the manager minimises nothing, a click.
    bool comeBackByTaskList()
    {
        if (tiles()) {
            return clickIntoMain();
        }
        bringWindowToFront(window->winId(), false);
        const bool back = waitUntil(
            [&] {
                return isShownOnScreen(window->winId()) && hasKeyboard(display, window->winId());
            },
            10000);
        // A manager that animates the window's way back (mutter) takes the
        // pointer's presses there only once it is in place.
        QTest::qWait(300);
        return back;
    }
    bool isShownOnScreen(unsigned long id)
    {
        return isViewable(display, id) && !holds(netWmState(display, id), "_NET_WM_STATE_HIDDEN");
    }
    // Whether the manager shows the main window as it should after a cast's
    // start: minimised where it minimises, else where it was.
    void expectMainWindowGone(const char *why)
    {
        if (tiles()) {
            EXPECT_TRUE(isShownOnScreen(window->winId())) << why;
        } else {
            EXPECT_TRUE(waitUntil([&] { return !isShownOnScreen(window->winId()); }, 5000)) << why;
        }
    }

    // The person types `letters` (a-z): they reach `program`, and neither the
    // other program nor the client.
    void expectTypedInto(const TypedProgram &program, const char *letters)
    {
        QTest::qWait(300); // a hand-over asked for has reached the manager
        keys.clear();
        const QString notesBefore = notes.typed();
        const QString slidesBefore = slides.typed();
        for (const char *c = letters; *c; ++c) {
            x.tap(static_cast<unsigned long>(*c));
        }
        const TypedProgram &other = &program == &notes ? slides : notes;
        const QString before = &program == &notes ? notesBefore : slidesBefore;
        const QString otherBefore = &program == &notes ? slidesBefore : notesBefore;
        EXPECT_TRUE(
            waitUntil([&] { return program.typed() == before + QLatin1String(letters); }, 5000))
            << program.title() << " got \"" << program.typed().mid(before.size()).toStdString()
            << "\", " << other.title() << " \""
            << other.typed().mid(otherBefore.size()).toStdString() << "\", the client "
            << (keys.reached(Qt::Key_A + (letters[0] - 'a'))
                    ? keys.reached(Qt::Key_A + (letters[0] - 'a'))->metaObject()->className()
                    : "nothing");
        EXPECT_EQ(other.typed(), otherBefore) << other.title() << " got keys too";
    }
    // A key the person presses reaches `expected`, a window of the client,
    // and no other program.
    void expectClientGets(QWidget *expected)
    {
        QTest::qWait(300);
        keys.clear();
        const QString notesBefore = notes.typed();
        const QString slidesBefore = slides.typed();
        x.tap(XK_q);
        EXPECT_TRUE(waitUntil([&] { return keys.reached(Qt::Key_Q) != nullptr; }, 5000))
            << "no window of the client got the key; Notes got \""
            << notes.typed().mid(notesBefore.size()).toStdString() << "\", Slides \""
            << slides.typed().mid(slidesBefore.size()).toStdString() << "\"";
        QTest::qWait(200);
        if (QWidget *got = keys.reached(Qt::Key_Q)) {
            EXPECT_EQ(got, expected) << "the key went to " << got->metaObject()->className();
        }
        EXPECT_EQ(notes.typed(), notesBefore);
        EXPECT_EQ(slides.typed(), slidesBefore);
    }
    // The main window (where the manager keeps it there for the client, as
    // dwm does, where the pointer is), or `program`.
    void expectTypedIntoUnlessKept(const TypedProgram &program, const char *letters)
    {
        if (grants()) {
            expectTypedInto(program, letters);
        } else {
            expectClientGets(window.get());
        }
    }

    // The share card, the Window tab, the program's entry and Start Sharing,
    // with the pointer: live.
    void castProgramWindow(const TypedProgram &program)
    {
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().widget_12));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_select; }));
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().selectTabBarWidget->tabWidget(0)));
        MirrorItem *entry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
                entry = item->isVisible() && item->sourceWindow() == HWND(program.window()) ? item
                                                                                            : entry;
            }
            return entry != nullptr;
        })) << "the chooser does not list "
            << program.title();
        ASSERT_NO_FATAL_FAILURE(pointerClick(entry->preview()));
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().startSharingButton));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
    }
    // The receiver goes and comes back: the client sets the session up
    // again, its reconnect notice shown meanwhile.
    void restartTheReceiver()
    {
        const int startsBefore = starts();
        session.stop();
        ASSERT_TRUE(startSession());
        ASSERT_TRUE(waitUntil([&] { return window->reconnectDialog().isVisible(); }, 10000));
        ASSERT_TRUE(waitUntil(
            [&] {
                return starts() == startsBefore + 1 && page() == form().page_live_preview &&
                       !window->reconnectDialog().isVisible();
            },
            20000));
    }
    bool paused() { return window->isCasting() && form().actionPauseSharingButton->isChecked(); }
    MirrorBar *bar() { return window->mirrorBar(); }
    // Tab in the bar until `item` has the focus.
    bool tabInBarTo(const char *item)
    {
        QWidget *wanted = bar()->findChild<QWidget *>(QLatin1String(item));
        for (int i = 0; i < 10 && wanted; ++i) {
            if (QApplication::focusWidget() == wanted) {
                return true;
            }
            x.tap(XK_Tab);
            QTest::qWait(100);
        }
        return false;
    }

    TypedProgram notes;
    TypedProgram slides;
    ClientKeys keys;
};

class KeyboardTableManagerTest : public KeyboardTableTest,
                                 public ::testing::WithParamInterface<Kind>
{
protected:
    Kind managerKind() const override { return GetParam(); }
};

// Every step of the table in one run, in the order a person meets them.
TEST_P(KeyboardTableManagerTest, TheKeysGoWhereThePersonIs)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(launchConnected());
    ASSERT_TRUE(clickInto(notes)) << "Notes never had the keyboard";
    expectTypedInto(notes, "a");

    {
        SCOPED_TRACE("a screen cast by Ctrl+E on the connected page");
        ASSERT_TRUE(clickIntoMain());
        x.chord({XK_Control_L}, XK_e);
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
        expectMainWindowGone("the cast's start left the main window up");
        expectTypedIntoUnlessKept(notes, "ba");
    }
    {
        SCOPED_TRACE("the stop by Ctrl+E, typed in Notes");
        ASSERT_TRUE(clickInto(notes));
        x.chord({XK_Control_L}, XK_e);
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_connected; }, 15000));
        EXPECT_TRUE(waitUntil([&] { return isShownOnScreen(window->winId()); }, 5000));
        if (grants()) {
            expectClientGets(window.get());
        } else {
            expectTypedInto(notes, "bb");
        }
    }
    {
        SCOPED_TRACE("a screen cast by Start Sharing on the select page");
        ASSERT_TRUE(clickIntoMain());
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().widget_12));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_select; }));
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().startSharingButton));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
        expectMainWindowGone("the cast's start left the main window up");
        expectTypedIntoUnlessKept(notes, "ca");
    }
    {
        SCOPED_TRACE("Pause Sharing on the live preview");
        ASSERT_TRUE(comeBackByTaskList()) << "the main window did not come back";
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().actionPauseSharingButton));
        ASSERT_TRUE(waitUntil([this] { return paused(); }));
        if (tiles()) {
            expectClientGets(window.get());
        } else {
            EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, bar()->winId()); }, 10000));
            expectClientGets(bar());
        }
    }
    {
        SCOPED_TRACE("Resume where the keys are");
        if (tiles()) {
            // The window stays, its Resume Sharing with the focus.
            x.tap(XK_space);
            ASSERT_TRUE(waitUntil([this] { return !paused(); }));
            expectClientGets(window.get());
        } else {
            ASSERT_TRUE(tabInBarTo("widget_main_3")) << "Tab never reached the bar's Resume";
            x.tap(XK_space);
            ASSERT_TRUE(waitUntil([this] { return !paused(); }));
            // Where the keys went before the pause; its next keys do not
            // pause the cast again.
            expectTypedInto(notes, "da");
            x.tap(XK_space);
            QTest::qWait(500);
            EXPECT_FALSE(paused()) << "a Space paused the cast again";
        }
    }
    {
        SCOPED_TRACE("Pause and Resume by Ctrl+P, typed in Notes");
        ASSERT_TRUE(clickInto(notes));
        x.chord({XK_Control_L}, XK_p);
        ASSERT_TRUE(waitUntil([this] { return paused(); }));
        expectTypedInto(notes, "ea");
        x.chord({XK_Control_L}, XK_p);
        ASSERT_TRUE(waitUntil([this] { return !paused(); }));
        expectTypedInto(notes, "eb");
    }
    {
        SCOPED_TRACE("Source on the bar");
        ASSERT_NO_FATAL_FAILURE(pointerClick(bar()->findChild<QWidget *>("widget_main_4")));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_select; }));
        EXPECT_TRUE(waitUntil([&] { return isShownOnScreen(window->winId()); }, 5000));
        if (grants()) {
            expectClientGets(window.get());
        }
        // The same source again: back to the live preview, the cast kept.
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().startSharingButton));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    }
    {
        SCOPED_TRACE("Stop Sharing on the live preview");
        ASSERT_NO_FATAL_FAILURE(pointerClick(form().actionStopSharingButton));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_connected; }));
        expectClientGets(window.get());
    }
    {
        SCOPED_TRACE("a window cast of Slides");
        ASSERT_NO_FATAL_FAILURE(castProgramWindow(slides));
        expectMainWindowGone("the cast's start left the main window up");
        expectTypedIntoUnlessKept(slides, "fa");
    }
    {
        SCOPED_TRACE("a question opened and closed during the cast");
        DialogSaveFile *question = window->saveFileDialog();
        // Answered from a timer: the question may run an event loop of its
        // own, inside which the steps of this test would wait.
        bool hadKeyboard = false;
        bool answered = false;
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!answered && question->isVisible() && hasKeyboard(display, question->winId())) {
                hadKeyboard = answered = true;
                x.tap(XK_Escape);
            }
        });
        answer.start();
        receiver.moderator().pushLine(
            R"({"requestShareFile":"http://127.0.0.2:8000/remote/handout.pdf"})");
        ASSERT_TRUE(waitUntil([&] { return question->isVisible() || answered; }, 10000))
            << "the file offer did not come up";
        ASSERT_TRUE(waitUntil([&] { return answered && !question->isVisible(); }, 15000));
        answer.stop();
        EXPECT_TRUE(hadKeyboard) << "the file offer did not have the keyboard";
        expectMainWindowGone("the question left the main window up");
        expectTypedIntoUnlessKept(slides, "ha");
    }
    {
        SCOPED_TRACE("the session set up again after the receiver restarted, the person in Notes");
        ASSERT_TRUE(clickInto(notes));
        const bool shownBefore = isShownOnScreen(window->winId());
        ASSERT_NO_FATAL_FAILURE(restartTheReceiver());
        EXPECT_TRUE(
            waitUntil([&] { return isShownOnScreen(window->winId()) == shownBefore; }, 5000))
            << "the main window is " << (shownBefore ? "gone" : "up") << " after the restart";
        expectTypedInto(notes, "ga");
    }
    {
        SCOPED_TRACE("the session set up again, the person in the main window");
        ASSERT_TRUE(comeBackByTaskList()) << "the main window did not come back";
        ASSERT_NO_FATAL_FAILURE(restartTheReceiver());
        QTest::qWait(500); // a minimise would have come by now
        EXPECT_TRUE(isShownOnScreen(window->winId())) << "the restart minimised the main window";
        expectClientGets(window.get());
    }
    {
        SCOPED_TRACE("Stop on the bar");
        ASSERT_NO_FATAL_FAILURE(pointerClick(bar()->findChild<QWidget *>("widget_main_2")));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_connected; }));
        EXPECT_TRUE(waitUntil([&] { return isShownOnScreen(window->winId()); }, 5000));
        if (grants()) {
            expectClientGets(window.get());
        }
    }
    {
        SCOPED_TRACE("a cast the receiver asks for, the person in Notes");
        ASSERT_TRUE(clickInto(notes));
        receiver.heartbeat().pushCommand(768);
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
        expectMainWindowGone("the cast's start left the main window up");
        expectTypedInto(notes, "ia");
    }
    {
        SCOPED_TRACE("the receiver's stop, the person in Notes");
        receiver.heartbeat().pushCommand(769);
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_connected; }, 15000));
        EXPECT_TRUE(waitUntil([&] { return isShownOnScreen(window->winId()); }, 5000))
            << "the main window did not come back";
        expectTypedInto(notes, "ib");
    }
    {
        SCOPED_TRACE("a cast by a launch word, given by another start of the client");
        ASSERT_TRUE(clickInto(notes));
        // As main hands another start's arguments over.
        window->bringBackWithKeyboard();
        window->dealInstanceMessage(QStringLiteral("startArg&&Kivrun&&") + receiver.ip() +
                                    QStringLiteral("&&sharescreen"));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 20000));
        expectMainWindowGone("the cast's start left the main window up");
        // Back to where the person was (under dwm the keys never left it:
        // they follow the pointer).
        expectTypedInto(notes, "ja");
    }
}

// During a screen cast the person comes back to the main window, asks the
// about dialog for an update and cancels the offer that comes (the main
// window is hidden while it shows): the window is back with the keyboard,
// the cast going on.
TEST_P(KeyboardTableManagerTest, CancelOnTheUpdateOfferGivesTheKeysBack)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const char updateIp[] = "127.0.36.9";
    const TestCertificate certificate = makeTestCertificate(QString::fromLatin1(updateIp));
    trustOnly(certificate.certificate);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listenTlsOn(updateIp, certificate.certificate, certificate.key));
    const QByteArray packageUrl = server.url(QStringLiteral("/Kivrun_4.7.deb")).toUtf8();
    server.setHandler([packageUrl](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.body = R"({"code":0,"needUpdate":true,"versionCode":"99999",)"
                     R"("updateInfo":"4.7","packageUrl":")" +
                     packageUrl + R"(","md5Code":"0123456789abcdef0123456789abcdef"})";
        return reply;
    });
    SettingsFiles::writeSetting(QStringLiteral("update_endpoint"),
                                server.url(QStringLiteral("/app_update.php")));

    ASSERT_NO_FATAL_FAILURE(launchConnected());
    ASSERT_TRUE(clickInto(notes));
    ASSERT_TRUE(clickIntoMain());
    x.chord({XK_Control_L}, XK_e);
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
    ASSERT_TRUE(comeBackByTaskList()) << "the main window did not come back";

    window->showAboutDialog();
    QPushButton *update = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *button = top->findChild<QPushButton *>(QStringLiteral("btn_update"));
            update = button && button->isVisible() ? button : update;
        }
        return update != nullptr;
    }));
    ASSERT_TRUE(clickWithMouse(update));
    QWidget *offer = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                offer =
                    top->objectName() == QLatin1String("UpdateMessageDialog") && top->isVisible()
                        ? top
                        : offer;
            }
            return offer != nullptr;
        },
        15000))
        << "no offer came";
    ASSERT_TRUE(clickWithMouse(offer->findChild<QPushButton *>("BtnCancel")));
    ASSERT_TRUE(waitUntil([&] { return !offer->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return isShownOnScreen(window->winId()); }, 5000))
        << "the main window did not come back";
    EXPECT_TRUE(window->isCasting());
    if (grants()) {
        expectClientGets(window.get());
    }
}

// The tray's rows, under metacity beside a tray (trayer): the main window
// hidden there hands the keyboard back to the program the person used; a
// receiver's question that comes and goes meanwhile (an invitation left to
// its own time-out) leaves the window in the tray, its icon there, the keys
// where they were; the icon brings the window back with the keyboard.
class KeyboardTableTrayTest : public KeyboardTableTest
{
protected:
    Kind managerKind() const override { return Kind::Metacity; }
    void SetUp() override
    {
        KeyboardTableTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The tray before the window: its icon docks there as it is made.
        ASSERT_TRUE(tray.startHere()) << tray.errorString().toStdString();
    }
    void TearDown() override
    {
        KeyboardTableTest::TearDown();
        tray.stop();
    }
    bool iconShown() const
    {
        const unsigned long icon = tray.dockedIcon();
        return icon != 0 && isViewable(display, icon);
    }
    void clickTrayIcon()
    {
        ASSERT_TRUE(waitUntil([&] { return iconShown(); })) << "the icon never docked";
        clickAt(tray.rootGeometry(tray.dockedIcon()).center());
    }

    TrayHost tray;
};

TEST_F(KeyboardTableTrayTest, TheTrayTakesTheWindowAndGivesItBackWithTheKeys)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    OvelaClientMain::setInvateCastAutoAccept(0);
    ASSERT_NO_FATAL_FAILURE(launchConnected());
    ASSERT_TRUE(clickInto(notes));
    ASSERT_TRUE(clickIntoMain());
    {
        SCOPED_TRACE("hidden to the tray from the main window");
        ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
        ASSERT_TRUE(waitUntil([&] { return !isViewable(display, window->winId()); }, 5000));
        expectTypedInto(notes, "ka");
    }
    {
        SCOPED_TRACE("an invitation left to its time-out while in the tray");
        receiver.moderator().pushLine(R"({"inviteCast":"Fake Receiver"})");
        ASSERT_TRUE(waitUntil([&] { return window->inviteDialog()->isVisible(); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !window->inviteDialog()->isVisible(); }, 20000));
        QTest::qWait(500); // a bring-back would have come by now
        EXPECT_FALSE(isViewable(display, window->winId())) << "the window came out of the tray";
        EXPECT_TRUE(iconShown()) << "the tray icon is gone";
        expectTypedInto(notes, "kb");
    }
    {
        SCOPED_TRACE("back by the tray icon");
        ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
        ASSERT_TRUE(waitUntil([&] { return isShownOnScreen(window->winId()); }, 5000));
        expectClientGets(window.get());
    }
}

std::vector<Kind> everyManager()
{
    std::vector<Kind> kinds = PrivateWindowManager::desktops();
    for (Kind kind : PrivateWindowManager::tiling()) {
        kinds.push_back(kind);
    }
    kinds.push_back(Kind::Dwm);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardTableManagerTest, ::testing::ValuesIn(everyManager()),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
