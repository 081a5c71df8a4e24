// The layout state machine with the whole window connected to the fake
// receiver's moderator channel: codes that are only stored, the guarded
// start of casting, the TV-mirror request on a recording view, the request
// time-out on the waiting page, the spaced restarts and the live preview.

#include "tests/mainwindow/windowfixture.h"
#include "tests/support/threadcount.h"

#include "connection/messenger.h"
#include "discovery/dialogloading.h"
#include "mainwindow/forms/mirrorbar.h"
#include "uikit/dialogsavefile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace
{

class LayoutStateTest : public WindowFixture
{
protected:
    void connectModerator()
    {
        ASSERT_TRUE(startReceiver());
        build();
        ASSERT_TRUE(connectTyped());
    }
    RecordingView view;
};

} // namespace

TEST_F(LayoutStateTest, CodesWithoutAnActionAreOnlyStored)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    for (int code : {codeOf(LayoutStatus::STATUS_IDLE), codeOf(LayoutStatus::STATUS_CONNECTING), 12,
                     codeOf(LayoutStatus::STATUS_CAST_MODE), 42, -5}) {
        SCOPED_TRACE(code);
        raise(code);
        EXPECT_EQ(window->layoutStatus(), code);
        EXPECT_EQ(page(), form().page_connected);
        EXPECT_TRUE(shownMessage().isEmpty());
        EXPECT_NE(window->messenger(), nullptr);
    }
}

// Code 5 by castMode, permission and an open TV mirror.
TEST_F(LayoutStateTest, StartOfCastingIsGuarded)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    window->setPreviewControl(&view);
    struct Case {
        const char *name;
        short castMode; // -1: never reported
        bool previewing;
        const char *message; // nullptr: none
        bool starts;
        const char *logged;
    } cases[] = {
        {"not reported", -1, false, nullptr, false, "get unknown server cast mode"},
        {"disabled", 0, false, "Server has disabled this feature!", false, nullptr},
        {"free", 1, false, nullptr, true, nullptr},
        {"needs permission", 2, false, "Please request cast permission first.", false, nullptr},
        {"TV mirror open, disabled", 0, true, "Please stop TV Mirror first!", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.castMode >= 0) {
            window->dealCMD(short(CmdCastMode), c.castMode);
        }
        view.previewing = c.previewing;
        log->clear();
        raise(LayoutStatus::STATUS_START_MIRROR);
        EXPECT_EQ(shownMessage(), c.message ? QString::fromLatin1(c.message) : QString());
        EXPECT_EQ(log->count(QStringLiteral("Starting screen mirror to")), c.starts ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(log->count(QString::fromLatin1(c.logged), LogLevel::Error), 1);
        }
        window->messageDialog()->hide();
        window->stopMirror();
    }
}

TEST_F(LayoutStateTest, ConnectTimeOutShowsItsMessageAndDisconnects)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    raise(LayoutStatus::STATUS_CONNECT_TIMEOUT);
    EXPECT_EQ(shownMessage(), QStringLiteral("connect time out!!"));
    EXPECT_EQ(window->messenger(), nullptr);
    EXPECT_NE(page(), form().page_connected);
}

// Code 11 on a recording view, by the receiver's mirror mode.
TEST_F(LayoutStateTest, TvMirrorRequestByMirrorMode)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    window->setPreviewControl(&view);
    window->dealCMD(short(CmdRotation), short(90));

    window->dealCMD(short(CmdMirrorMode), short(0));
    raise(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
    EXPECT_EQ(shownMessage(), QStringLiteral("Server has disabled this feature!"));
    EXPECT_TRUE(view.started.isEmpty());
    window->messageDialog()->hide();

    window->dealCMD(short(CmdMirrorMode), short(2));
    raise(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
    EXPECT_EQ(page(), form().page_mirror_preview);
    ASSERT_EQ(view.started.size(), 1);
    EXPECT_TRUE(view.started.at(0).startsWith(receiver.ip() + QLatin1Char('|')));
    EXPECT_TRUE(view.started.at(0).endsWith(QLatin1String("|0|0")));
    EXPECT_EQ(view.rotation, 90);
    EXPECT_EQ(view.touch.last(), false);
    EXPECT_TRUE(window->tvMirrorTimer().isActive());

    // Open already: brought back, not started again.
    raise(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
    EXPECT_EQ(view.started.size(), 1);
    EXPECT_EQ(view.shownNormal, 1);

    // Needs approval, no safe mode: the request goes out and the page waits.
    view.previewing = false;
    window->dealCMD(short(CmdMirrorMode), short(3));
    raise(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
    EXPECT_EQ(window->requestType(), OvelaClientMain::RequestType::TvMirror);
    EXPECT_TRUE(window->requestTimer()->isActive());
    EXPECT_EQ(window->requestTimer()->interval(), 11000);
    EXPECT_EQ(statusPage(), form().page_waiting_approval);
    EXPECT_TRUE(waitUntil([this] {
        for (const QByteArray &line : receiver.moderator().lines()) {
            if (line.contains("\"requestCast\": 9")) {
                return true;
            }
        }
        return false;
    }));

    // The receiver's screen recorder is busy: no view.
    window->dealCMD(short(CmdHardCodeState), short(0));
    raise(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
    EXPECT_EQ(view.started.size(), 1);
}

TEST_F(LayoutStateTest, TimeOutOnTheWaitingPageKeepsIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    window->dealCMD(short(CmdCastMode), short(2));
    window->requestScreenShareAuthorization();
    ASSERT_EQ(statusPage(), form().page_waiting_approval);
    raise(LayoutStatus::RESULT_TIMEOUT);
    EXPECT_FALSE(window->requestTimer()->isActive());
    EXPECT_EQ(shownMessage(), QStringLiteral("Request timeout!"));
    EXPECT_EQ(page(), form().page_status);
    EXPECT_EQ(statusPage(), form().page_waiting_approval);
}

// Two restarts within a second: the second comes once more than 1000 ms
// have passed on the tick clock, from a timer, so the window's thread goes
// on meanwhile (a press on Cancel among it); a third asked for in between is
// that same restart.
TEST_F(LayoutStateTest, RestartsAreSpacedByASecond)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    std::atomic<quint32> tick{50000}; // the window's threads read the clock too
    TickClock::setSource([&tick] { return tick += 1; });
    log->clear();
    raise(LayoutStatus::STATUS_MIRROR_RECONNECT);
    const quint32 first = window->lastRestartTick();
    EXPECT_EQ(log->count(QStringLiteral("Starting screen mirror to")), 1);
    window->stopMirror(); // as the restarted cast's failure does
    QElapsedTimer held;
    held.start();
    raise(LayoutStatus::STATUS_MIRROR_RECONNECT);
    raise(LayoutStatus::STATUS_MIRROR_RECONNECT);
    EXPECT_LT(held.elapsed(), 500) << "the window's thread waited for the restart";
    EXPECT_EQ(window->lastRestartTick(), first);
    EXPECT_EQ(log->count(QStringLiteral("Starting screen mirror to")), 1);
    tick += 1000;
    ASSERT_TRUE(waitUntil(
        [&] { return log->count(QStringLiteral("Starting screen mirror to")) == 2; }, 5000));
    EXPECT_GT(window->lastRestartTick() - first, 1000u);
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(log->count(QStringLiteral("Starting screen mirror to")), 2);
}

// The shown window is minimised as the cast goes live; one hidden to the
// tray stays hidden (shown minimised it would be on the task list again).
TEST_F(LayoutStateTest, MirrorSuccessOnTheDevicePageShowsTheLivePreview)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden to the tray");
        window.reset();
        build();
        window->setVisible(shown);
        log->clear();
        raise(LayoutStatus::STATUS_MIRROR_SUCCESS);
        EXPECT_EQ(log->count(QStringLiteral("mirror success on unexpected page"), LogLevel::Warn),
                  1);
        EXPECT_EQ(page(), form().page_live_preview);
        EXPECT_TRUE(window->castTimer().isActive());
        EXPECT_EQ(bool(window->windowState() & Qt::WindowMinimized), shown);
        EXPECT_EQ(window->isVisible(), shown);
    }
}

// A window closed while it connects (code 33 shows its loading dialog, modal)
// takes its dialogs and its casting bar with it: left behind, the dialog
// stayed up and held the keyboard of the process's next window.
// The listeners the window starts by itself (the discovery rounds, the
// local stop listener) end with it: left running, each window of a process
// left one more thread behind, polling past the application's end.
TEST_F(LayoutStateTest, ClosedWindowTakesItsListenersWithIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    const char *const kListeners[] = {"kv-stop-listen", "kv-disc-bcast", "kv-disc-cross"};
    for (const char *name : kListeners) {
        EXPECT_TRUE(waitUntil([&] { return threadsNamed(name) == 1; })) << name;
    }
    window.reset();
    for (const char *name : kListeners) {
        EXPECT_TRUE(waitUntil([&] { return threadsNamed(name) == 0; }, 2000))
            << name << ": " << threadsNamed(name);
    }
}

TEST_F(LayoutStateTest, ClosedWindowTakesItsDialogsWithIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    raise(LayoutStatus::STATUS_CONNECTING_DIALOG);
    QPointer<QWidget> loading = window->loadingDialog();
    ASSERT_TRUE(waitUntil([&] { return loading && loading->isVisible(); }, 5000));
    const QList<QPointer<QWidget>> owned = {window->loadingDialog(),  window->messageDialog(),
                                            window->requestDialog(),  window->inviteDialog(),
                                            window->saveFileDialog(), window->mirrorBar()};
    window.reset();
    for (const QPointer<QWidget> &widget : owned) {
        EXPECT_TRUE(widget.isNull());
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
