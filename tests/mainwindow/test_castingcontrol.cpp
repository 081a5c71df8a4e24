// Casting control on the whole window against the fake receiver: stopping,
// the lost connection with and without the receiver's stop, the restarts of a
// refusing receiver, the closed shared window, statuses of an ended cast,
// pause and resume, the casting bar, switching source, the first touch, the
// receiver's commands during a cast, sound, the hotkeys and the keep-awake
// inhibitor.

#include "tests/mainwindow/castingfixture.h"

#include "chooser/mirroritem.h"
#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/reportpacer.h"
#include "discovery/dialogreconnect.h"
#include "mainwindow/receiverrequestgate.h"
#include "platform/hardinfomanager.h"
#include "platform/windowgeometry.h"
#include "session/mirrorpacket.h"
#include "tests/mainwindow/testnetwork.h"
#include "tests/support/fakelogind.h"
#include "tests/support/mouseclick.h"
#include "tests/support/skipunlessci.h"
#include "uikit/dialogtouchtip.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>

namespace
{

class CastingControlTest : public CastingFixture
{
protected:
    QString volume()
    {
        return SettingsFiles::readSetting(QStringLiteral("/other/volume"), QString()).toString();
    }
    // The bar's item for the request, clicked with the mouse; the bar picks
    // Pause or Resume, and what it sends along, from its own look.
    bool barPress(MirrorBarStatus status)
    {
        switch (status) {
        case MirrorBarStatus::Pause:
        case MirrorBarStatus::Resume:
            return clickBarItem("widget_main_3");
        case MirrorBarStatus::Stop:
            return clickBarItem("widget_main_2");
        case MirrorBarStatus::SwitchSource:
            return clickBarItem("widget_main_4");
        case MirrorBarStatus::FullScreen:
            return clickBarItem("widget_main_5");
        case MirrorBarStatus::ShareAudio:
            return clickBarItem("widget_main_7");
        }
        return false;
    }
};

} // namespace

TEST_F(CastingControlTest, StoppingTwiceOnlyRefreshesTheSecondTime)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    EXPECT_TRUE(window->mirrorBar()->isVisible());
    EXPECT_TRUE(window->castTimer().isActive());
    ASSERT_TRUE(window->languageMenu());
    EXPECT_FALSE(window->languageMenu()->isEnabled()) << "no language change during a cast";

    window->stopMirror();
    EXPECT_TRUE(window->languageMenu()->isEnabled());
    EXPECT_FALSE(window->isCasting());
    EXPECT_FALSE(window->mirrorBar()->isVisible());
    EXPECT_FALSE(window->castTimer().isActive());
    EXPECT_EQ(window->castingWindow(), HWND(0));
    EXPECT_EQ(form().livePreviewElapsedLabel->text(), QStringLiteral("00:00"));
    EXPECT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("TEARDOWN")).size() == 1; }));

    window->stopMirror();
    EXPECT_FALSE(window->isCasting());
    EXPECT_FALSE(window->mirrorBar()->isVisible());
    EXPECT_EQ(requestsOf(QStringLiteral("TEARDOWN")).size(), 1u);
    EXPECT_EQ(starts(), 1);
}

// The receiver's user ended the cast: its stop message came with the loss.
TEST_F(CastingControlTest, LostConnectionAfterTheReceiversStopIsNotRetried)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    session.sendStateText("STOP_MIRROR");
    session.closeControl();
    ASSERT_TRUE(waitUntil(
        [&] { return log->count(QStringLiteral(" is disconnected by user cutoff")) == 1; }));
    // An ordinary end, not an error.
    EXPECT_EQ(log->count(QStringLiteral(" is disconnected by user cutoff"), LogLevel::Info), 1);
    // The line names the receiver.
    ASSERT_FALSE(window->connectedServer().name.isEmpty());
    EXPECT_EQ(log->count(window->connectedServer().name +
                         QStringLiteral(" is disconnected by user cutoff")),
              1);
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->isCasting());
    EXPECT_FALSE(window->reconnectDialog().isVisible());
    EXPECT_FALSE(window->reconnectDialog().isReconnecting());
    EXPECT_EQ(log->count(QStringLiteral("isReconnect is true")), 0);
    EXPECT_EQ(starts(), 1);
}

TEST_F(CastingControlTest, LostConnectionStartsTheSeriesAndARestartThatGoesLiveEndsIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    // The receiver drops the cast and is back at once.
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    session.stop();
    ASSERT_TRUE(startSession());
    // The series begins; its dialog shows only if the restart takes its
    // time, and a restart that goes live at once leaves none.
    ASSERT_TRUE(waitUntil([&] { return log->count(QStringLiteral("isReconnect is true")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return setups() > 0; }));
    EXPECT_GE(sinceLoss.elapsed(), 1000);
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
    EXPECT_FALSE(window->reconnectDialog().isShownOrDue());
    EXPECT_FALSE(window->reconnectDialog().isReconnecting());
    EXPECT_EQ(starts(), 2);
}

TEST_F(CastingControlTest, ARefusingReceiverGetsTenRestartsThenTheDialogCloses)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    // The receiver goes away: every restart is refused.
    session.stop();
    ASSERT_TRUE(waitUntil([&] { return window->reconnectDialog().isReconnecting(); }));
    // A series that lasts shows its dialog.
    EXPECT_TRUE(waitUntil([&] { return window->reconnectDialog().isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !window->reconnectDialog().isReconnecting(); }, 60000));
    EXPECT_EQ(starts(), 11);
    EXPECT_FALSE(window->reconnectDialog().isVisible());
    EXPECT_EQ(window->reconnectDialog().attemptCount(), 0);
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->isCasting());
}

TEST_F(CastingControlTest, ClosingTheSharedWindowReturnsToTheWholeDesktop)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    auto shared = std::make_unique<QWidget>();
    shared->resize(400, 300);
    passForAnotherProgram(shared->winId());
    shared->show();
    ASSERT_TRUE(waitUntil([&] { return WindowGeometry::isWindowShown(HWND(shared->winId())); }));
    // The share card, the window tab, the person's pick, Start Sharing.
    ASSERT_TRUE(openShareCard());
    ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(0)));
    MirrorItem *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        entry = nullptr;
        for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
            if (item->isVisible() && item->sourceWindow() == HWND(shared->winId())) {
                entry = item;
            }
        }
        return entry != nullptr;
    })) << "the chooser does not list the window";
    ASSERT_TRUE(clickWithMouse(entry->preview()));
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
    EXPECT_EQ(window->shareType(), OvelaClientMain::ShareType::Window);
    EXPECT_EQ(window->castingWindow(), HWND(shared->winId()));
    shared.reset();
    ASSERT_TRUE(
        waitUntil([&] { return window->shareType() == OvelaClientMain::ShareType::Screen; }));
    EXPECT_EQ(window->shareWindow(), WindowGeometry::desktopWindow());
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->reconnectDialog().isVisible());
    EXPECT_EQ(starts(), 1);
}

// A status the old session queued before stopMirror ended it reaches neither
// the stopped cast nor the next one.
TEST_F(CastingControlTest, AStatusQueuedBeforeAStopMovesNothing)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    for (int code : {0, 259, 256}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(castLive());
        window->showNormal();
        desktop_rtsp *old = window->castingSession();
        std::thread([old, code] { emit old->notifyStatus(code); }).join();
        ASSERT_TRUE(stopByBar());
        // The next cast starts before the late status is delivered.
        ASSERT_TRUE(startSharing());
        ASSERT_TRUE(window->isCasting());
        QWidget *const starting = page();
        log->clear();
        QCoreApplication::processEvents();
        EXPECT_EQ(log->count(QStringLiteral("status of an ended cast dropped: %1").arg(code)), 1);
        EXPECT_EQ(page(), starting);
        EXPECT_TRUE(window->isCasting());
        EXPECT_FALSE(window->reconnectDialog().isVisible());
        // No mirror success came of it. (Not read from the window's minimized
        // state: with no window manager, the raise that the stop's return to
        // the front writes can come back from the X server as "minimized"
        // at any later moment.)
        EXPECT_EQ(log->count(QStringLiteral("UI layout state changed: 6")), 0);
        ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
        ASSERT_TRUE(stopByBar());
    }
}

// A pause takes effect only after its delay, by whichever of its buttons it
// was pressed. (No press resumes within that delay: the bar, the live
// preview's button and the hotkey each read the cast's paused state, which
// turns only when the delay ends.)
TEST_F(CastingControlTest, PauseWaitsItsDelayFromEachOfItsButtons)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();

    // The bar's Pause asks for 8; the cast pauses once the delay is over.
    ASSERT_TRUE(barPress(MirrorBarStatus::Pause));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_PAUSE));
    EXPECT_FALSE(cast->isMirrorPaused()); // not before 300 ms
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    EXPECT_EQ(log->count(QStringLiteral("mirror pause!")), 1);
    ASSERT_TRUE(barPress(MirrorBarStatus::Resume));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_RESUME));
    EXPECT_FALSE(cast->isMirrorPaused());

    // The live preview's pause button the same way; the hotkey resumes.
    ASSERT_TRUE(clickWithMouse(form().actionPauseSharingButton));
    EXPECT_TRUE(form().actionPauseSharingButton->isChecked());
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_PAUSE));
    EXPECT_FALSE(cast->isMirrorPaused());
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    EXPECT_EQ(log->count(QStringLiteral("mirror pause!")), 2);
    window->shortCutKeyPressedCtrlP();
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_RESUME));
    EXPECT_FALSE(cast->isMirrorPaused());
}

// A pause whose delay ends after the window has moved on to another state
// leaves the cast running: the two presses come one after the other, before
// the window's loop can run the delay's timer, so the full-screen request is
// the state when the delay ends.
TEST_F(CastingControlTest, APauseOvertakenWithinItsDelayLeavesTheCastRunning)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();
    receiver.moderator().pushLine(R"({"multiScreen":2})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().multiScreen == 2; }));

    ASSERT_TRUE(barPress(MirrorBarStatus::Pause));
    ASSERT_TRUE(barPress(MirrorBarStatus::FullScreen));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_REQUEST_FULLSCREEN));
    ASSERT_TRUE(waitUntil([&] {
        return log->count(QStringLiteral("mirror pause but current is not STATUS_MIRROR_PAUSE")) ==
               1;
    }));
    EXPECT_FALSE(cast->isMirrorPaused());
    EXPECT_EQ(log->count(QStringLiteral("mirror pause!")), 0);
}

// Each press on the casting bar, in the order a user could make them.
TEST_F(CastingControlTest, TheBarsSixPresses)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();

    ASSERT_TRUE(barPress(MirrorBarStatus::Pause));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_PAUSE));
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    ASSERT_TRUE(barPress(MirrorBarStatus::Resume));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_RESUME));
    EXPECT_FALSE(cast->isMirrorPaused());

    log->clear();
    ASSERT_TRUE(barPress(MirrorBarStatus::FullScreen));
    EXPECT_EQ(log->count(QStringLiteral("ignore fullscreen request when only one client")), 1);
    EXPECT_FALSE(form().actionFullScreenButton->isChecked());
    receiver.moderator().pushLine(R"({"multiScreen":2})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().multiScreen == 2; }));
    ASSERT_TRUE(barPress(MirrorBarStatus::FullScreen));
    EXPECT_EQ(log->count(QStringLiteral("STATUS_REQUEST_FULLSCREEN")), 1);
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_REQUEST_FULLSCREEN));

    CastSettings::setCastVolume(100);
    ASSERT_TRUE(barPress(MirrorBarStatus::ShareAudio));
    EXPECT_EQ(volume(), QStringLiteral("0"));
    EXPECT_FALSE(form().actionShareAudioButton->isChecked());
    ASSERT_TRUE(barPress(MirrorBarStatus::ShareAudio));
    EXPECT_EQ(volume(), QStringLiteral("100"));
    EXPECT_TRUE(form().actionShareAudioButton_2->isChecked());

    // From a minimized window too. (Whether it came back to the front is
    // not read from its minimized state: with no window manager the X server
    // can report "minimized" after any raise.)
    window->showMinimized();
    ASSERT_TRUE(barPress(MirrorBarStatus::SwitchSource));
    EXPECT_EQ(page(), form().page_select);
    EXPECT_EQ(window->lastShareTab(), SourceTab::Display);
    EXPECT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Display);
    EXPECT_EQ(form().stackwidget->currentIndex(), 1);
    EXPECT_TRUE(window->isCasting());

    ASSERT_TRUE(barPress(MirrorBarStatus::Stop));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->isCasting());
    EXPECT_FALSE(form().actionStopSharingButton->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
}

TEST_F(CastingControlTest, SwitchingSourceToTheSameTabAndWindowOnlyReturnsToTheLivePreview)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();
    // The old session's address may be reused by the next one: watch it go.
    QPointer<desktop_rtsp> first(cast);
    ASSERT_TRUE(barPress(MirrorBarStatus::SwitchSource));
    ASSERT_EQ(page(), form().page_select);
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    EXPECT_EQ(page(), form().page_live_preview);
    EXPECT_EQ(window->castingSession(), cast);
    EXPECT_EQ(starts(), 1);

    // Another tab stops the cast and starts the new source.
    ASSERT_TRUE(barPress(MirrorBarStatus::SwitchSource));
    ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(2)));
    EXPECT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Extend);
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    EXPECT_EQ(window->lastShareTab(), SourceTab::Extend);
    // No remote-control service here: the extended screen falls back to the
    // whole desktop.
    EXPECT_EQ(window->shareType(), OvelaClientMain::ShareType::Screen);
    EXPECT_TRUE(window->isCasting());
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_NE(window->castingSession(), nullptr);
    EXPECT_EQ(starts(), 2);
}

TEST_F(CastingControlTest, TheFirstTouchShowsTheTipOncePerRun)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.input = true;
    ASSERT_NO_FATAL_FAILURE(connectFree(options));
    ASSERT_TRUE(castLive());
    ASSERT_TRUE(receiver.input()->waitForClient(10000));
    ASSERT_TRUE(receiver.input()->send(FakeInputReceiver::mouseMessage(0, 100, 100)));
    ASSERT_TRUE(waitUntil([&] { return window->touchTipDialog().isVisible(); }));
    EXPECT_TRUE(window->touchTipDialog().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->touchTipDialog().pos(),
              window->getCenterPos(const_cast<DialogTouchTip *>(&window->touchTipDialog())) +
                  QPoint(0, 15));
    const_cast<DialogTouchTip &>(window->touchTipDialog()).hide();

    // A new cast in the same run: the session reports its first touch again.
    ASSERT_TRUE(stopByBar());
    receiver.input()->closeClient();
    ASSERT_TRUE(castLive());
    ASSERT_TRUE(receiver.input()->waitForClient(10000));
    ASSERT_TRUE(receiver.input()->send(FakeInputReceiver::mouseMessage(0, 120, 120)));
    ASSERT_TRUE(waitUntil(
        [&] { return log->count(QStringLiteral("First remote control event received")) == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->touchTipDialog().isVisible());
    EXPECT_EQ(log->count(QStringLiteral("show touch tip dialog")), 1);
}

TEST_F(CastingControlTest, ReceiverCommandsDuringACast)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    OvelaClientMain::setInvateCastAutoAccept(0);
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());

    // A lost heartbeat during a cast extends the channel's patience.
    window->dealCMD(short(CmdHeartbeatTimeout));
    EXPECT_EQ(page(), form().page_live_preview);
    EXPECT_NE(window->messenger(), nullptr);
    EXPECT_TRUE(window->isCasting());

    // An invitation while casting is ignored.
    receiver.moderator().pushLine(R"({"inviteCast":"Fake Receiver"})");
    ASSERT_TRUE(waitUntil(
        [&] { return log->count(QStringLiteral("STATUS_INVITE_CAST isMIrroring return!")) == 1; }));
    QElapsedTimer sinceIgnored;
    sinceIgnored.start();
    EXPECT_FALSE(window->inviteDialog()->isVisible());

    // The receiver asks again once the cast has stopped, soon after the
    // ignored one: that one was never put to the person, so this one is,
    // and an accepted invitation casts.
    ASSERT_TRUE(stopByBar());
    // Past the channel's repeat filter, within the window in which an
    // answered request is taken as its repeat.
    QTest::qWait(int(qMax<qint64>(0, ReportPacer::kEventRepeatMs + 100 - sinceIgnored.elapsed())));
    ASSERT_LT(sinceIgnored.elapsed(), ReceiverRequestGate::kQuietMs);
    receiver.moderator().pushLine(R"({"inviteCast":"Fake Receiver"})");
    ASSERT_TRUE(waitUntil([&] { return window->inviteDialog()->isVisible(); }));
    ASSERT_TRUE(
        clickWithMouse(window->inviteDialog()->findChild<QPushButton *>(QStringLiteral("btn_ok"))));
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
    EXPECT_EQ(starts(), 2);
}

// The PC's adapters as the session reads them for its SETUP, read on the
// session's thread only once the test lets it go (or 8 s pass, so that a
// window thread that waits for the session fails the case instead of
// hanging it): what the window hears meanwhile comes before the SETUP.
class HeldSetup
{
public:
    HeldSetup()
    {
        HardInfoManager::setAdapterTableSource([this] {
            if (QThread::currentThread()->objectName() == QLatin1String("kv-session") &&
                !m_held.exchange(true)) {
                m_holding = true;
                m_release.tryAcquire(1, 8000);
                m_holding = false;
            }
            return std::optional<AdapterTable>(wiredTestTable());
        });
    }
    ~HeldSetup()
    {
        release();
        useWiredTestAdapter();
    }
    void release() { m_release.release(); }
    bool holding() const { return m_holding; }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_holding{false};
    QSemaphore m_release;
};

int packetsOfType(const FakeSessionReceiver &session, MirrorPacketType type)
{
    int count = 0;
    for (const FakeSessionReceiver::Packet &packet : session.packets()) {
        count += packet.type == uint16_t(type) ? 1 : 0;
    }
    return count;
}

// The moderator reports safe mode after the cast was asked for, before its
// SETUP went out: the window hands the report to the session, which casts
// every primary frame as a safe one.
TEST_F(CastingControlTest, ASafeModeReportedBeforeTheSetupCastsSafeFrames)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_FALSE(window->receiverState().safeMode);
    HeldSetup held;
    ASSERT_TRUE(startSharing());
    ASSERT_TRUE(waitUntil([&] { return held.holding(); })) << "the session read no adapters";
    ASSERT_EQ(setups(), 0) << "the SETUP went out before the adapters were read";
    receiver.moderator().pushLine(R"({"safeMode":true})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().safeMode; }));
    held.release();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    ASSERT_TRUE(waitUntil([&] {
        return packetsOfType(session, MirrorPacketType::VideoFrameSafe) >= 3;
    })) << "safe frames: "
        << packetsOfType(session, MirrorPacketType::VideoFrameSafe);
    EXPECT_EQ(packetsOfType(session, MirrorPacketType::VideoFrame), 0);
}

// A receiver without the moderator channel starts and stops the cast through
// its heartbeat replies.
TEST_F(CastingControlTest, HeartbeatCommandsStartAndStopACast)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.moderator = false;
    ASSERT_NO_FATAL_FAILURE(connectFree(options));
    receiver.heartbeat().pushCommand(768);
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
    EXPECT_EQ(starts(), 1);
    receiver.heartbeat().pushCommand(769);
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_connected && !window->isCasting(); }));
    EXPECT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
}

TEST_F(CastingControlTest, SoundSettingsAndTheMuteHotkey)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    CastSettings::setCastVolume(30);
    window->shortCutKeyMute();
    EXPECT_EQ(volume(), QStringLiteral("0"));
    EXPECT_FALSE(form().actionShareAudioButton->isChecked());
    window->shortCutKeyMute();
    EXPECT_EQ(volume(), QStringLiteral("50"));
    EXPECT_TRUE(form().actionShareAudioButton->isChecked());
    EXPECT_TRUE(form().actionShareAudioButton_2->isChecked());

    window->dealVolume(73);
    EXPECT_EQ(volume(), QStringLiteral("73"));
    window->onActionShareAudioClicked(false);
    EXPECT_EQ(volume(), QStringLiteral("0"));
    window->onActionShareAudioClicked(true);
    EXPECT_EQ(volume(), QStringLiteral("100"));
}

// The start/stop hotkey by page: the welcome and device pages ignore it, and
// so does every page while no receiver is connected.
TEST_F(CastingControlTest, TheStartHotkeyByPage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    window->shortCutKeyPressedCtrlE();
    EXPECT_TRUE(codes.isEmpty()) << "page_devices";

    form().stackedWidget->setCurrentWidget(form().page_not_find_device);
    window->shortCutKeyPressedCtrlE();
    EXPECT_TRUE(codes.isEmpty()) << "no receiver";
    EXPECT_FALSE(window->isCasting());
    EXPECT_FALSE(window->mirrorBar()->isVisible());
}

TEST_F(CastingControlTest, TheStartHotkeyStopsARunningCast)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    window->shortCutKeyPressedCtrlE();
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_HOTKEY_STOP));
    EXPECT_FALSE(window->isCasting());
    EXPECT_EQ(page(), form().page_connected);
    window->shortCutKeyPressedCtrlE();
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
}

TEST_F(CastingControlTest, TheMachineStaysAwakeWhileTheCastRuns)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeLogindBus bus;
    if (!bus.start()) {
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
    }
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    QList<FakeLogindManager::Inhibitor> inhibitors = bus.inhibitors();
    ASSERT_EQ(inhibitors.size(), 1);
    EXPECT_EQ(inhibitors.first().what, QStringLiteral("sleep:idle"));
    EXPECT_TRUE(inhibitors.first().open);
    ASSERT_TRUE(stopByBar());
    // The session ends on its own thread, so the hold goes a moment after the stop.
    EXPECT_TRUE(waitUntil([&] {
        inhibitors = bus.inhibitors();
        return inhibitors.size() == 1 && !inhibitors.first().open;
    }));
}
