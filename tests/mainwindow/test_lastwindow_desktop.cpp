// Every other window of the client that can be the only one on screen, on a
// desktop whose window manager reparents and composites (metacity) with a
// system tray (trayer): the password prompt and the receiver's still-picture
// view, each left alone on screen as a person leaves it there (the main
// window hidden to the tray with a click on its icon), and the first-start
// dialog and the full-screen mirror view, which cannot be left alone; each
// left every way a person or another program can: Escape, the manager's
// close, Alt+F4, destroyed from outside. After each, what the X server shows
// is checked: a window of the client mapped, or the main window the person
// hid in the tray with its icon there, and the client still running; never a
// running client without a way back to its window.

#include "connection/connectserverhelper.h"
#include "core/castsettings.h"
#include "core/startupservices.h"
#include "mainwindow/forms/dialogchangename.h"
#include "prompts/dialogpassword.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "tests/mainwindow/settingsfixture.h"
#include "tests/support/trayhost.h"

#include <QApplication>
#include <QTimer>

#include "tests/mainwindow/desktopwindowfixture.h"
#include "tests/mainwindow/waysout.h"

namespace
{

// What follows a way out: the window stays (its key has another meaning
// there), or it has gone and the main window is mapped, or it has gone and
// the main window the person hid to the tray stays there, its icon the way
// back.
enum class Then { Stays, MainWindowBack, StaysInTheTray };

class LastWindowDesktopTest : public DesktopWindowFixture
{
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        loadLookAsMain();
        // The tray before the window: its icon docks there as it is made.
        ASSERT_TRUE(tray.startHere()) << tray.errorString().toStdString();
    }
    void TearDown() override
    {
        endRow();
        DesktopWindowFixture::TearDown();
        tray.stop();
    }
    // Back to no window and no receiver, for the next row.
    void endRow()
    {
        if (window) {
            window->setPreviewControl(nullptr);
            window->stopMirror();
            window->disconnectServer();
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top != window.get() && top->isWindow() && top->isVisible() &&
                    !top->inherits("QSystemTrayIconSys")) {
                    top->hide();
                }
            }
        }
        window.reset();
        receiver.stop();
        ConnectServerHelper::instance()->resetConnectFailedCount();
    }
    int ends() const { return log->count(QStringLiteral("Application exit requested")); }

    // A click on the tray icon, as a person hides the main window there,
    // until the main window has left the screen; `alone` is then the only
    // window of the client on it.
    void hideToTrayLeaving(QWidget *alone)
    {
        ASSERT_NO_FATAL_FAILURE(hideToTray());
        ASSERT_TRUE(waitUntil([&] { return isViewable(display, alone->winId()); }, 5000));
        ASSERT_EQ(reachableWindows(display), 1) << "another window of the client is on screen";
    }
    // `hides`: whether the click is to hide it (false: a modal dialog holds
    // the client, and the click must change nothing).
    void hideToTray(bool hides = true)
    {
        const unsigned long icon = tray.dockedIcon();
        ASSERT_NE(icon, 0UL) << "the icon never docked in the tray";
        const QPoint center = tray.rootGeometry(icon).center();
        x.moveTo(center.x(), center.y());
        x.click(1);
        if (!hides) {
            QTest::qWait(QApplication::doubleClickInterval() + 300);
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return !isViewable(display, window->winId()); }, 5000))
            << "the tray click did not hide the main window";
    }
    // The main window minimised as a task list does it (the manager's
    // iconify, asked through the root window), until it is off the screen.
    void minimiseByTheManager()
    {
        XIconifyWindow(display, window->winId(), DefaultScreen(display));
        XSync(display, False);
        ASSERT_TRUE(waitUntil([&] { return isIconic(display, window->winId()); }, 5000))
            << "the manager did not minimise the main window";
    }
    // What the X server shows after a way out, and whether the client runs.
    void expectAfterwards(QWidget *left, Then then, int endsBefore)
    {
        EXPECT_EQ(ends(), endsBefore) << "the client ended";
        if (then == Then::StaysInTheTray) {
            EXPECT_TRUE(waitUntil([&] { return !left->isVisible(); }, 5000))
                << "the window is still up";
            QTest::qWait(500); // a bring-back would have come by now
            EXPECT_FALSE(isViewable(display, window->winId()))
                << "the main window came back out of the tray" << shownTopLevels();
            const unsigned long icon = tray.dockedIcon();
            EXPECT_TRUE(icon != 0 && isViewable(display, icon)) << "the tray icon is gone";
            return;
        }
        EXPECT_TRUE(waitUntil([&] { return reachableWindows(display) > 0; }, 5000))
            << "the client runs on with no window" << shownTopLevels();
        if (then == Then::MainWindowBack) {
            EXPECT_TRUE(waitUntil([&] { return isViewable(display, window->winId()); }, 5000))
                << "the main window did not come back" << shownTopLevels();
            EXPECT_TRUE(waitUntil([&] { return !left->isVisible(); }, 5000))
                << "the window is still up";
        } else {
            QTest::qWait(300);
            EXPECT_TRUE(isViewable(display, left->winId())) << "the window did not stay";
        }
    }

    // The client's top-level windows that Qt takes for shown, for a failure.
    std::string shownTopLevels()
    {
        std::string text = "; shown:";
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && !top->inherits("QSystemTrayIconSys")) {
                text += std::string(" ") + top->metaObject()->className() + " \"" +
                        top->objectName().toStdString() + "\"" +
                        (isViewable(display, top->internalWinId()) ? " mapped" : " unmapped");
            }
        }
        return text;
    }

    TrayHost tray;
};

// The password prompt of a receiver that asks for one, up during the
// connect: the main window is hidden to the tray while the client
// connects, so the prompt comes up alone, and it is left every way. The
// prompt's way out is its Cancel: the connection is refused, and the main
// window stays in the tray where the person put it.
TEST_F(LastWindowDesktopTest, NoWayOutOfThePasswordPromptLeavesAClientWithoutAWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const WayOut way : kEveryWayOut) {
        SCOPED_TRACE(nameOf(way));
        FakeReceiver::Options options;
        options.password = true;
        ASSERT_TRUE(startReceiver(options));
        ASSERT_TRUE(launchAsMain(window));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
        const int endsBefore = ends();
        DialogPassword &prompt = window->passwordDialog();
        // The address typed, the person hides the window to the tray while
        // the client connects: the prompt comes up alone, and these steps
        // run from the window's event loop while it is up.
        ASSERT_NO_FATAL_FAILURE(hideToTray());
        bool left = false;
        int alone = -1;
        QTimer stepper;
        stepper.setInterval(50);
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            auto *input = prompt.findChild<QWidget *>(QStringLiteral("page_input"));
            if (left || !prompt.isVisible() || !input || !input->isVisible() ||
                !isViewable(display, prompt.winId())) {
                return;
            }
            left = true;
            alone = reachableWindows(display);
            if (way == WayOut::Escape) {
                saveScreenPicture(QStringLiteral("lastwindow_password_prompt_alone"));
            }
            leaveWindow(display, x, &prompt, way);
        });
        stepper.start();
        QTimer giveUp; // a prompt never left is closed, so the connect ends
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [&] {
            if (prompt.isVisible()) {
                ADD_FAILURE() << (left ? "the prompt stayed" : "the prompt never came");
                prompt.reject();
            }
        });
        giveUp.start(15000);
        ConnectServerHelper::instance()->on_btn_enter_clicked(receiver.ip());
        ASSERT_TRUE(waitUntil([&] { return left && !prompt.isVisible(); }, 20000));
        stepper.stop();
        EXPECT_EQ(alone, 1) << "the prompt was not the only window of the client on screen";
        expectAfterwards(&prompt, Then::StaysInTheTray, endsBefore);
        endRow();
    }
}

// The first start in a fresh home: the name dialog comes up over the main
// window, modal. It cannot be left alone on screen: the tray icon does not
// answer while it is up, and minimising the main window from the task list
// takes the dialog with it (the manager minimises a window's dialogs with
// it), as the first steps here show. Left every way, the dialog goes as its
// Cancel does, the offered name stays, and the main window is on screen.
TEST_F(LastWindowDesktopTest, NoWayOutOfTheFirstStartDialogLeavesAClientWithoutAWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    removeSettingsFiles();
    ASSERT_TRUE(launchAsMain(window));
    DialogChangeName &first = window->changeNameDialog();
    ASSERT_TRUE(waitUntil([&] { return isViewable(display, first.winId()); }, 5000));
    saveScreenPicture(QStringLiteral("lastwindow_first_start"));
    ASSERT_NO_FATAL_FAILURE(hideToTray(false));
    EXPECT_TRUE(isViewable(display, window->winId())) << "the tray hid the main window";
    ASSERT_NO_FATAL_FAILURE(minimiseByTheManager());
    EXPECT_TRUE(waitUntil([&] { return !isViewable(display, first.winId()); }, 5000))
        << "the dialog stayed on screen without the main window";
    endRow();

    for (const WayOut way : kEveryWayOut) {
        SCOPED_TRACE(nameOf(way));
        removeSettingsFiles();
        ASSERT_TRUE(launchAsMain(window));
        const int endsBefore = ends();
        DialogChangeName &dialog = window->changeNameDialog();
        ASSERT_TRUE(waitUntil([&] { return isViewable(display, dialog.winId()); }, 5000));
        ASSERT_NO_FATAL_FAILURE(leaveWindow(display, x, &dialog, way));
        expectAfterwards(&dialog, Then::MainWindowBack, endsBefore);
        EXPECT_FALSE(CastSettings::getClientName().isEmpty()) << "the PC has no name";
        endRow();
    }
}

// The receiver's screen in the still-picture view, a window of its own
// beside the main window, which is hidden to the tray. Escape there is the
// receiver's key and the view stays; every other way closes the view and
// the mirror ends, the main window left in the tray.
TEST_F(LastWindowDesktopTest, NoWayOutOfTheStillViewLeavesAClientWithoutAWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const struct {
        WayOut way;
        Then then;
    } cases[] = {
        {WayOut::Escape, Then::Stays},
        {WayOut::ManagerClose, Then::StaysInTheTray},
        {WayOut::AltF4, Then::StaysInTheTray},
        {WayOut::DestroyedOutside, Then::StaysInTheTray},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(nameOf(c.way));
        ASSERT_NO_FATAL_FAILURE(openMirrorView(false));
        desktop_preview *view = window->stillView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitUntil([&] { return isViewable(display, view->winId()); }, 5000));
        const int endsBefore = ends();
        ASSERT_NO_FATAL_FAILURE(hideToTrayLeaving(view));
        if (c.way == WayOut::Escape) {
            saveScreenPicture(QStringLiteral("lastwindow_still_view_alone"));
        }
        ASSERT_NO_FATAL_FAILURE(leaveWindow(display, x, view, c.way));
        expectAfterwards(view, c.then, endsBefore);
        if (c.then == Then::StaysInTheTray) {
            EXPECT_FALSE(view->isPreviewing()) << "the mirror went on without its view";
        }
        endRow();
    }
}

// The receiver's screen as live video, in Full Screen: the view leaves the
// main window for a window of its own that covers the screen and the tray,
// so the main window stays mapped beneath it (nothing hides it). Escape
// takes the view back into the main window; every other way closes it and
// the mirror ends. Either way the main window is what is on screen.
TEST_F(LastWindowDesktopTest, NoWayOutOfTheFullScreenMirrorViewLeavesAClientWithoutAWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const WayOut way : kEveryWayOut) {
        SCOPED_TRACE(nameOf(way));
        ASSERT_NO_FATAL_FAILURE(openMirrorView(true));
        auto *view = dynamic_cast<desktop_preview_v2 *>(window->previewControl());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(clickWithMouse(form().actionFullScreenButton_2));
        ASSERT_TRUE(waitUntil(
            [&] { return view->isWindow() && isViewable(display, view->winId()); }, 5000));
        if (way == WayOut::Escape) {
            saveScreenPicture(QStringLiteral("lastwindow_mirror_full_screen"));
        }
        const int endsBefore = ends();
        ASSERT_NO_FATAL_FAILURE(leaveWindow(display, x, view, way));
        EXPECT_TRUE(waitUntil([&] { return !view->isWindow() || !view->isVisible(); }, 5000))
            << "the view is still in its own window";
        EXPECT_TRUE(waitUntil([&] { return isViewable(display, window->winId()); }, 5000))
            << "the main window is not on screen" << shownTopLevels();
        EXPECT_EQ(ends(), endsBefore) << "the client ended";
        endRow();
    }
}

} // namespace
