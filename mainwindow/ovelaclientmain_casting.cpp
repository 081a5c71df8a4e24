// Casting control: what is cast, starting and stopping the casting session,
// the receiver's cast rule and invitation, following its status and
// restarting it after a lost connection, pause and resume, the cast clock,
// full screen on the receiver, the sound of the cast, the hotkeys, the
// selection page's tabs and the casting bar's presses.

#include "mainwindow/ovelaclientmain.h"

#include "annotation/drawsuspendball.h"
#include "annotation/remotedrawwindow.h"
#include "chooser/startmirror.h"
#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/freedmemory.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "discovery/desktop_mdns.h"
#include "discovery/desktop_mdns_cross.h"
#include "discovery/deviceswidget.h"
#include "discovery/logtext.h"
#include "mainwindow/forms/mirrorbar.h"
#include "mainwindow/forms/widget_voice.h"
#include "mainwindow/keyboardowner.h"
#include "platform/windowgeometry.h"
#include "session/desktop_rtsp.h"
#include "session/mirrorstatemanager.h"
#include "ui_ovelaclientmain.h"
#include "uikit/announcement.h"
#include "uikit/dialogpublic.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"
#include "uikit/vlabel.h"
#include "uikit/vwidgetbutton.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QtDebug>

namespace
{
constexpr int kUserStopWaitMs = 1000;
constexpr int kUserStopPollMs = 10;
constexpr int kTouchTipDropPx = 15;
constexpr int kInviteTimeoutMs = 10000;
constexpr quint32 kRestartGapMs = 1001;
// How long a pause's minimising is given before the cast pauses.
constexpr int kPauseStepMs = 300;

// The process's one annotation window, made at first use.
RemoteDrawWindow *drawWindow()
{
    static RemoteDrawWindow *window = new RemoteDrawWindow(nullptr);
    return window;
}
} // namespace

void OvelaClientMain::startMirror()
{
    if (mKeyboardOwner) {
        mKeyboardOwner->castStarted();
    }
    // A session worker started now would outlive the application object.
    if (mEndBegun) {
        LOG_INFO() << "cast not started: the client is ending";
        return;
    }
    if (previewOpen()) {
        showMessage(QString(), tr("Please stop TV Mirror first!"));
        return;
    }
    if (mMdnsCross) {
        mMdnsCross->setPaused(true);
    }
    if (mMdns) {
        mMdns->setPaused(true);
    }
    if (mDevicesWidget) {
        mDevicesWidget->pauseRefresh(true);
    }
    setPausedUi(false);
    if (mMirrorBar) {
        mMirrorBar->showBar();
    }
    const QString ip = mConnectedServer.ip;
    if (!ip.isEmpty()) {
        LOG_INFO() << "Starting screen mirror to" << ip;
        delete mMirrorStateManager;
        mMirrorStateManager = new MirrorStateManager(ip);
        mCastingHwnd = mShareHwnd;
        mHandshake = new desktop_rtsp(ip.toLatin1(), mShareHwnd, !mServerState.isModeratorPro,
                                      mServerState.safeMode);
        mHandshake->setReceiverHeard(mReceiverHeard);
        mHandshake->setPredecessors(mEndingSessions.pending());
        if (mMessenger) {
            // A safe mode reported before the SETUP goes out still counts.
            desktop_rtsp *session = mHandshake;
            connect(
                mMessenger, qOverload<short, short>(&Messenger::signalCmd), session,
                [session](short cmd, short value) {
                    if (cmd == CmdSafeMode) {
                        session->setSafeMode(value > 0);
                    }
                },
                Qt::DirectConnection);
            QPointer<Messenger> messenger = mMessenger;
            session->setBeforeSetup([messenger] {
                if (messenger) {
                    messenger->settleReports();
                }
            });
        }
        // A status the session queued before stopMirror deleted it belongs
        // to no cast any more: the serial tells it from the next session's
        // (which may even live at the same address).
        const quint64 serial = ++mCastSerial;
        connect(mHandshake, &desktop_rtsp::signalFirstTouch, this,
                &OvelaClientMain::slotFirstTouch);
        connect(mHandshake, &desktop_rtsp::signalMirrorStats, this,
                &OvelaClientMain::onMirrorStatsUpdated);
        connect(mHandshake, &desktop_rtsp::notifyStatus, this, [this, serial](int code) {
            if (serial != mCastSerial || !mHandshake) {
                LOG_DEBUG() << "status of an ended cast dropped:" << code;
                return;
            }
            mirroringStatus(code);
        });
        if (mShareHwnd != WindowGeometry::desktopWindow() && mKeyboardOwner) {
            mKeyboardOwner->bringCastWindowForward(mShareHwnd);
        }
        mHandshake->startSession();
        updateFullScreenUI();
        if (mHeartbeat) {
            mHeartbeat->setCastingState(true);
        }
    }
    // A language change restarts the client: not in the middle of a cast.
    if (mLanguageMenu) {
        mLanguageMenu->setEnabled(false);
    }
}

void OvelaClientMain::stopMirror()
{
    setPausedUi(false);
    if (mMirrorBar) {
        mMirrorBar->hideBar();
    }
    if (mKeyboardOwner) {
        mKeyboardOwner->castEnded();
    }
    if (mMdns) {
        mMdns->setPaused(false);
    }
    if (mDevicesWidget) {
        mDevicesWidget->pauseRefresh(false);
    }
    if (mMdnsCross) {
        mMdnsCross->setPaused(false);
    }
    if (mHandshake) {
        ++mCastSerial;
        // Nothing of it reaches the window any more; it says its goodbyes
        // and stops its workers on its own thread, and the window goes on.
        disconnect(mHandshake, nullptr, this, nullptr);
        mEndingSessions.end(std::unique_ptr<desktop_rtsp>(mHandshake));
        mHandshake = nullptr;
        FreedMemory::handBack();
    }
    mCastingHwnd = 0;
    mCastTimer.stop();
    mCastSeconds = 0;
    refreshCastClock();
    mNetQuality.clearMirrorStats();
    updateFullScreenUI();
    if (mHeartbeat) {
        mHeartbeat->setCastingState(false);
    }
    if (mLanguageMenu) {
        mLanguageMenu->setEnabled(true);
    }
}

void OvelaClientMain::mirroringStatus(int status)
{
    LOG_DEBUG() << "Mirror connection status callback, status=" << status;
    if (status == FirstFrameDelivered) {
        LOG_INFO() << "the mirror success";
        emitStatus(LayoutStatus::STATUS_MIRROR_SUCCESS);
        return;
    }
    emitStatus(LayoutStatus::STATUS_MIRROR_ERROR);
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_connected) {
        return;
    }
    if (status == ConnectionLost) {
        LOG_DEBUG() << "STATUS_ERROR_STREAM_H264";
        // A person who stopped the cast at the receiver is told from a
        // stream that died: the state client says so within a second. Waited
        // for on a timer, so the window hears its receivers meanwhile.
        mUserStopWaited.start();
        mUserStopWait.start(kUserStopPollMs);
        return;
    }
    if (status == CastWindowClosed) {
        setMirrorScreen();
        return;
    }
    if (mReconnectDialog.isReconnecting()) {
        LOG_ERROR() << "reconnect +++++++++++";
        mReconnectDialog.nextAttempt();
        if (mReconnectDialog.isReconnecting()) {
            emitStatus(LayoutStatus::STATUS_MIRROR_RECONNECT);
        }
    }
}

void OvelaClientMain::checkUserStop()
{
    // The connection left the page meanwhile: nothing is to be reconnected.
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_connected) {
        mUserStopWait.stop();
        return;
    }
    // The state client may be a new one by now.
    if (mMirrorStateManager && mMirrorStateManager->mirrorActive.load() == 0) {
        mUserStopWait.stop();
        LOG_INFO().noquote() << singleLineText(mConnectedServer.name) +
                                    " is disconnected by user cutoff";
        mReconnectDialog.closeDialog();
        return;
    }
    if (mUserStopWaited.elapsed() < kUserStopWaitMs) {
        return;
    }
    mUserStopWait.stop();
    LOG_ERROR() << "isReconnect is true,reset connect count";
    mReconnectDialog.setReconnecting(true);
    mReconnectDialog.move(getCenterPos(&mReconnectDialog));
    mReconnectDialog.nextAttempt();
    emitStatus(LayoutStatus::STATUS_MIRROR_RECONNECT);
}

void OvelaClientMain::cancelReconnectEvent()
{
    LOG_DEBUG() << "User cancelled reconnect, stopping mirror";
    mRestartTimer.stop();
    stopMirror();
}

void OvelaClientMain::on_btn_screen_share_clicked()
{
    LOG_DEBUG() << "click to start mirror.";
    emitStatus(LayoutStatus::STATUS_START_MIRROR);
}

void OvelaClientMain::on_btn_share_stop_clicked()
{
    LOG_DEBUG() << "click to stop mirror.";
    emitStatus(LayoutStatus::STATUS_MIRROR_STOP);
}

void OvelaClientMain::on_btn_share_pause_clicked(bool)
{
    LOG_DEBUG() << "click to pause mirror.";
    if (mServerState.productType == ProductType::Lite) {
        showMessage(tr("quanxian"), tr("receiver_not_support_tip"));
        setPausedUi(mHandshake && mHandshake->isMirrorPaused());
        return;
    }
    if (mHandshake) {
        emitStatus(mHandshake->isMirrorPaused() ? LayoutStatus::STATUS_MIRROR_RESUME
                                                : LayoutStatus::STATUS_MIRROR_PAUSE);
    } else {
        setPausedUi(false);
    }
}

void OvelaClientMain::shortCutKeyPressedCtrlP()
{
    LOG_DEBUG() << "Hotkey Ctrl+P triggered";
    if (mHandshake) {
        emitStatus(mHandshake->isMirrorPaused() ? LayoutStatus::STATUS_MIRROR_RESUME
                                                : LayoutStatus::STATUS_MIRROR_PAUSE);
    }
}

void OvelaClientMain::onMirrorFailed()
{
    LOG_DEBUG() << ".....STATUS_MIRROR_ERROR";
    returnToConnectedPage();
    stopMirror();
    // Back on screen, and with the keyboard unless another program has it:
    // the receiver ended the cast, not the person.
    if (mKeyboardOwner) {
        mKeyboardOwner->castFailed();
    }
}

void OvelaClientMain::onMirrorPaused()
{
    setPausedUi(true);
    const bool barTakesKeyboard = mKeyboardOwner && mKeyboardOwner->castPaused();
    // The bar that takes the keyboard is read with what it tells: said once.
    if (barTakesKeyboard) {
        Announcement::notify(mMirrorBar, tr("Sharing paused"));
    } else {
        announce(tr("Sharing paused"));
    }
    QTimer::singleShot(kPauseStepMs, this, &OvelaClientMain::pauseMirrorStep);
    recentreOnPrimary();
}

void OvelaClientMain::onMirrorResumed()
{
    setPausedUi(false);
    announce(tr("Sharing resumed"));
    if (mHandshake) {
        mHandshake->resumeMirror();
    }
    if (mKeyboardOwner) {
        mKeyboardOwner->castResumed();
    }
}

void OvelaClientMain::onMirrorStopped(bool byReceiver)
{
    recentreOnPrimary();
    stopMirror();
    setPausedUi(false);
    clearLivePicture();
    returnToConnectedPage();
    if (mKeyboardOwner) {
        mKeyboardOwner->castStopped(byReceiver ? KeyboardOwner::StopRoad::Receiver
                                               : KeyboardOwner::StopRoad::Person);
    }
    announceStop();
}

void OvelaClientMain::onReceiverAskedToCast()
{
    if (mHandshake) {
        return;
    }
    if (previewOpen()) {
        showMessage(QString(), tr("Please stop TV Mirror first!"));
    } else {
        if (mKeyboardOwner) {
            mKeyboardOwner->castAsked(KeyboardOwner::CastRoad::Receiver);
        }
        startMirror();
    }
}

void OvelaClientMain::onHotkeyStop()
{
    recentreOnPrimary();
    stopMirror();
    returnToConnectedPage();
    if (mKeyboardOwner) {
        mKeyboardOwner->castStopped(KeyboardOwner::StopRoad::Person);
    }
    // Told as a stop from the bar or the page is: the hotkey may have come
    // while another program had the keyboard.
    announceStop();
}

void OvelaClientMain::pauseMirrorStep()
{
    if (mLayoutStatus != LayoutStatus::STATUS_MIRROR_PAUSE) {
        LOG_DEBUG() << "mirror pause but current is not STATUS_MIRROR_PAUSE";
        return;
    }
    if (mHandshake) {
        mHandshake->pauseMirror();
        LOG_DEBUG() << "mirror pause!";
    } else {
        LOG_DEBUG() << "mirror pause but mHandleshake is null!";
    }
}

void OvelaClientMain::selectScreenShare(ShareType shareType)
{
    mShareType = shareType;
    mShareHwnd = WindowGeometry::desktopWindow();
    setExtendScreenEnable(shareType == ShareType::Extended ? 1 : 0);
    setDualScreenMirrorEnable(shareType == ShareType::Dual ? 1 : 0);
    refreshReceiverCaptions();
    refreshSharePreview();
}

void OvelaClientMain::setMirrorScreen()
{
    selectScreenShare(ShareType::Screen);
}

void OvelaClientMain::setExtendScreen()
{
    if (mInstallDriverDialog.isDriverInstallNeeded()) {
        setMirrorScreen();
        mInstallDriverDialog.openDriverInstaller();
        return;
    }
    selectScreenShare(ShareType::Extended);
}

void OvelaClientMain::setDualScreenMirror()
{
    if (mInstallDriverDialog.isDriverInstallNeeded()) {
        setMirrorScreen();
        mInstallDriverDialog.openDriverInstaller();
        return;
    }
    selectScreenShare(ShareType::Dual);
}

void OvelaClientMain::setAppScreen()
{
    mShareType = ShareType::Window;
    setExtendScreenEnable(0);
    setDualScreenMirrorEnable(0);
    connectWindowChooser();
    if (mStartMirror) {
        mStartMirror->ShowIt(false);
    }
    refreshReceiverCaptions();
    refreshSharePreview();
}

void OvelaClientMain::connectWindowChooser()
{
    if (mStartMirror || !ui) {
        return;
    }
    // The chooser of this form has no start control of its own: the page's
    // start button is wired with the form.
    mStartMirror = ui->widget_45Page1;
    mStartMirror->setMainWidget(this);
    connect(mStartMirror, &StartMirror::signalSelectedWindowChange, this,
            &OvelaClientMain::OnWindowMirrorSelected);
}

void OvelaClientMain::OnWindowMirrorSelected(HWND window)
{
    mShareHwnd = window;
}

void OvelaClientMain::applySourceByTab()
{
    if (!ui) {
        setMirrorScreen();
        return;
    }
    switch (ui->selectTabBarWidget->currentSource()) {
    case SourceTab::Window:
        setAppScreen();
        break;
    case SourceTab::Extend:
        setExtendScreen();
        break;
    default:
        setMirrorScreen();
        break;
    }
}

SourceTab OvelaClientMain::currentSourceTab() const
{
    return sourceTabFor(mShareType, CastSettings::isExtendScreenEnabled() != 0);
}

SourceTab OvelaClientMain::sourceTabFor(ShareType shareType, bool extendScreenEnabled)
{
    switch (shareType) {
    case ShareType::Window:
        return SourceTab::Window;
    case ShareType::Extended:
        return SourceTab::Extend;
    case ShareType::Screen:
    case ShareType::Dual:
        break;
    }
    return extendScreenEnabled ? SourceTab::Extend : SourceTab::Display;
}

void OvelaClientMain::onSelectTabChanged(int type)
{
    const SourceTab shown = SourceTab(type);
    if (shown != SourceTab::Window && mStartMirror) {
        emit mStartMirror->signalUpdateWindowList();
    }
    if (!ui) {
        return;
    }
    ui->stackwidget->setCurrentIndex(type); // its pages stand in the tabs' order
    const SourceTab tab = ui->selectTabBarWidget->currentSource();
    ui->widget_window_preview->setChecked(tab == SourceTab::Display);
    ui->widget_window_preview_2->setChecked(tab == SourceTab::Extend);
    if (shown == SourceTab::Display) {
        refreshSharePreview();
    } else if (shown == SourceTab::Extend) {
        if (!DialogInstallDriver::isVirtualMonitorAdapterListed()) {
            mInstallDriverDialog.openDriverInstaller();
        }
        if (VLabel *placeholder = ui->extendPreviewPlaceholderLabel) {
            placeholder->setPixmap(QPixmap());
            // Without the driver Start Sharing casts the display: said here,
            // before the person starts, rather than found out at the receiver.
            placeholder->setWordWrap(true);
            placeholder->setText(mInstallDriverDialog.isDriverInstallNeeded()
                                     ? tr("The extended screen needs the virtual display "
                                          "driver, which is not running: Start Sharing shares "
                                          "this display instead.")
                                     : tr("Preview available after sharing starts"));
            placeholder->setAlignment(Qt::AlignCenter);
        }
    } else if (shown == SourceTab::Window) {
        connectWindowChooser();
        if (mStartMirror) {
            mStartMirror->MirrorToolChanged(MirrorTool::Window);
            mStartMirror->ShowIt(false);
        }
    }
}

void OvelaClientMain::startSelectedSharingWithoutAuthorization()
{
    if (!ui) {
        on_btn_screen_share_clicked();
        return;
    }
    const SourceTab tab = ui->selectTabBarWidget->currentSource();
    if (ui->stackedWidget->currentWidget() == ui->page_select && mHandshake &&
        mShareSource != SourceTab::None) {
        if (tab == mShareSource && mShareHwnd == mCastingHwnd) {
            ui->stackedWidget->setCurrentWidget(ui->page_live_preview);
            if (mStartMirror) {
                emit mStartMirror->signalUpdateWindowList();
            }
            refreshSharePreview();
            return;
        }
        on_btn_share_stop_clicked();
        mShareSource = tab;
    }
    applySourceByTab();
    if (mStartMirror) {
        emit mStartMirror->signalUpdateWindowList();
    }
    ui->selectTabBarWidget->setCurrentSource(SourceTab::Display);
    if (mCastPermitted) {
        on_btn_screen_share_clicked();
    } else if (mServerState.isModeratorPro && mServerState.castMode == CastMode::NeedsPermission) {
        showMessage(tr("request cast"), tr("Please request cast permission first."));
    } else {
        mCastPermitted = true;
        on_btn_screen_share_clicked();
    }
}

void OvelaClientMain::shortCutKeyPressedCtrlE()
{
    LOG_DEBUG() << "Hotkey Ctrl+E triggered";
    if (ui) {
        QWidget *page = ui->stackedWidget->currentWidget();
        if (page == ui->page_welcome || page == ui->page_devices) {
            return;
        }
    }
    if (mHandshake) {
        emitStatus(LayoutStatus::STATUS_HOTKEY_STOP);
        return;
    }
    // Nothing to cast to: no bar, no paused discovery for a cast that
    // cannot start.
    if (mConnectedServer.ip.trimmed().isEmpty()) {
        LOG_DEBUG() << "Hotkey Ctrl+E ignored: no receiver connected";
        return;
    }
    if (ui && ui->stackedWidget->currentWidget() == ui->page_select) {
        applySourceByTab();
    }
    startSelectedSharingWithoutAuthorization();
}

bool OvelaClientMain::isFullScreenState() const
{
    return mHandshake && mServerState.multiScreen > 1 && mServerState.castState == 2;
}

void OvelaClientMain::updateFullScreenUI()
{
    const bool state = isFullScreenState();
    if (ui) {
        ui->actionFullScreenButton->setChecked(state);
        ui->actionFullScreenButton_2->setChecked(state);
    }
    if (mMirrorBar) {
        mMirrorBar->setFullScreenState(state);
    }
}

void OvelaClientMain::on_btn_fullscreen_clicked()
{
    if (mHandshake && mServerState.multiScreen > 1) {
        if (mServerState.castState == 2) {
            LOG_DEBUG() << "STATUS_CANCEL_FULLSCREEN";
            emitStatus(LayoutStatus::STATUS_CANCEL_FULLSCREEN);
        } else {
            LOG_DEBUG() << "STATUS_REQUEST_FULLSCREEN";
            emitStatus(LayoutStatus::STATUS_REQUEST_FULLSCREEN);
        }
        return;
    }
    LOG_DEBUG() << "ignore fullscreen request when only one client is mirroring";
    updateFullScreenUI();
}

void OvelaClientMain::setShareAudioLook(bool on)
{
    if (ui) {
        ui->actionShareAudioButton->setChecked(on);
        ui->actionShareAudioButton_2->setChecked(on);
    }
    if (mMirrorBar) {
        mMirrorBar->setAudioState(on);
    }
}

void OvelaClientMain::onActionShareAudioClicked(bool checked)
{
    setShareAudioLook(checked);
    CastSettings::setCastVolume(checked ? 100 : 0);
}

void OvelaClientMain::shortCutKeyMute()
{
    const int volume = CastSettings::getCastVolume() != 0 ? 0 : 50;
    CastSettings::setCastVolume(volume);
    if (mVoiceWidget) {
        mVoiceWidget->setVolume(volume);
    }
    setShareAudioLook(volume > 0);
}

void OvelaClientMain::dealVolume(int value)
{
    CastSettings::setCastVolume(value);
}

void OvelaClientMain::on_btn_voice_clicked()
{
    if (mVoiceWidget && mVoiceWidget->isVisible()) {
        mVoiceWidget->hide();
    }
}

void OvelaClientMain::slotFirstTouch()
{
    if (!mFirstTouchTip) {
        return;
    }
    LOG_DEBUG() << "show touch tip dialog";
    mTouchTipDialog.move(getCenterPos(&mTouchTipDialog) + QPoint(0, kTouchTipDropPx));
    mTouchTipDialog.setAttribute(Qt::WA_ShowWithoutActivating);
    mTouchTipDialog.show();
    mFirstTouchTip = false;
}

void OvelaClientMain::openDrawBoard(bool open)
{
    mDrawBoardOpen = open;
    if (open) {
        drawWindow()->LocalShowDrawBoard(true);
    } else {
        DrawSuspendBall::instance()->setBallVisible(false);
    }
    connect(DrawSuspendBall::instance(), &DrawSuspendBall::signalLocalShowDraw, drawWindow(),
            &RemoteDrawWindow::LocalShowDrawBoard, Qt::UniqueConnection);
}

void OvelaClientMain::on_btn_draw_clicked()
{
    openDrawBoard(!mDrawBoardOpen);
}

void OvelaClientMain::onMirrorBarStatus(MirrorBarStatus status, bool checked)
{
    if (!ui) {
        return;
    }
    switch (status) {
    case MirrorBarStatus::Pause:
    case MirrorBarStatus::Resume:
        on_btn_share_pause_clicked(ui->actionPauseSharingButton->isChecked());
        break;
    case MirrorBarStatus::Stop:
        on_btn_share_stop_clicked();
        ui->actionStopSharingButton->setChecked(false);
        ui->actionStopSharingButton_2->setChecked(false);
        ui->stackedWidget->setCurrentWidget(ui->page_connected);
        break;
    case MirrorBarStatus::FullScreen:
        on_btn_fullscreen_clicked();
        break;
    case MirrorBarStatus::SwitchSource:
        // The person asked for the window: back with the keyboard.
        if (mKeyboardOwner) {
            mKeyboardOwner->bringBack();
        }
        switchShareSource();
        break;
    case MirrorBarStatus::ShareAudio:
        onActionShareAudioClicked(!checked);
        break;
    }
}

void OvelaClientMain::stopSharingFromLivePreview()
{
    on_btn_share_stop_clicked();
    ui->actionStopSharingButton->setChecked(false);
    ui->stackedWidget->setCurrentWidget(ui->page_connected);
}

void OvelaClientMain::switchShareSource()
{
    ui->actionSwitchSourceButton->setChecked(false);
    mShareSource = currentSourceTab();
    // A window being cast is shown on the Window tab, still picked, so that
    // Start Sharing keeps it; the Display tab would replace it by the whole
    // desktop at once.
    const SourceTab tab = isCastingWindow() ? SourceTab::Window : SourceTab::Display;
    if (ui->selectTabBarWidget->currentSource() != tab) {
        ui->selectTabBarWidget->setCurrentSource(tab); // its change shows the tab's page
    } else {
        onSelectTabChanged(int(tab));
    }
    ui->stackedWidget->setCurrentWidget(ui->page_select);
}

bool OvelaClientMain::isCastingWindow() const
{
    return mHandshake && mShareType == ShareType::Window && mCastingHwnd != 0 &&
           mCastingHwnd != WindowGeometry::desktopWindow();
}

// Every button labelled Disconnect ends the connection, as the connected
// page's does: a cast of its page stops first, then the receiver is told
// and the device list shows.
void OvelaClientMain::disconnectFromSelectPage()
{
    if (ui->stackedWidget->currentWidget() == ui->page_select && mHandshake) {
        on_btn_share_stop_clicked();
    }
    on_btn_disconnect_device_clicked();
    if (mStartMirror) {
        emit mStartMirror->signalUpdateWindowList();
    }
}

void OvelaClientMain::disconnectFromLivePreview()
{
    if (mHandshake) {
        on_btn_share_stop_clicked();
    }
    on_btn_disconnect_device_clicked();
}

void OvelaClientMain::onStartMirrorAsked()
{
    if (mHandshake) {
        LOG_DEBUG() << "isMirroring return !";
        return;
    }
    if (previewOpen()) {
        showMessage(QString(), tr("Please stop TV Mirror first!"));
        return;
    }
    if (!mServerState.isModeratorPro) {
        startMirror();
        return;
    }
    switch (mServerState.castMode) {
    case CastMode::Disabled:
        showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
        break;
    case CastMode::Free:
        startMirror();
        break;
    case CastMode::NeedsPermission:
        if (mCastPermitted) {
            startMirror();
        } else {
            showMessage(tr("request cast"), tr("Please request cast permission first."));
        }
        break;
    default:
        LOG_ERROR() << "get unknown server cast mode" << int(mServerState.castMode);
        break;
    }
}

void OvelaClientMain::onMirrorSuccess()
{
    if (!ui) {
        return;
    }
    QWidget *page = ui->stackedWidget->currentWidget();
    if (page != ui->page_connected && page != ui->page_select) {
        LOG_WARN() << "mirror success on unexpected page, keep mirror and switch to live preview";
    }
    // The window minimised and the keyboard handed on before the page
    // changes: nothing moves inside the window that goes.
    if (mKeyboardOwner) {
        mKeyboardOwner->castLive(isCastingWindow() ? mCastingHwnd : 0);
    }
    ui->stackedWidget->setCurrentWidget(ui->page_live_preview);
    if (!mCastTimer.isActive() && mCastSeconds == 0) {
        mCastTimer.start();
    }
    mReconnectDialog.closeDialog();
    refreshSharePreview();
}

void OvelaClientMain::inviteCast(LayoutStatus status)
{
    if (status == LayoutStatus::STATUS_INVITE_CAST) {
        // Commands read in the loop's last pass before the end still come
        // here, the cast already stopped: the person is not asked then.
        if (mEndBegun) {
            LOG_INFO() << "invitation not asked: the client is ending";
            return;
        }
        if (mHandshake) {
            LOG_DEBUG() << "STATUS_INVITE_CAST isMIrroring return!";
            // Never put to the person: not an answer, so asked again once
            // the cast is over, it is asked.
            mInviteGate.notShown();
            return;
        }
        if (getInvateCastAutoAccept() != 0) {
            // Accepted by the setting: the receiver's request, not the person's.
            if (mKeyboardOwner) {
                mKeyboardOwner->castAsked(KeyboardOwner::CastRoad::Receiver);
            }
            emitStatus(LayoutStatus::STATUS_INVITE_ACCEPT);
            return;
        }
        mInviteTimer->start(kInviteTimeoutMs);
        mInviteDialog->move(getCenterPos(mInviteDialog));
        mInviteDialog->showInvitation(tr("invite cast"),
                                      tr("%1,invite cast").arg(mConnectedServer.name));
        return;
    }
    mInviteTimer->stop();
    if (status == LayoutStatus::STATUS_INVITE_CANCEL) {
        mInviteGate.clear();
    } else {
        mInviteGate.answered(int(status));
    }
    if (status == LayoutStatus::STATUS_INVITE_ACCEPT) {
        if (previewOpen()) {
            mPreviewControl->stopPreview();
        }
        startMirror();
        if (mInviteDialog->isVisible()) {
            mInviteDialog->accept();
        }
    } else if (mInviteDialog->isVisible()) {
        mInviteDialog->reject();
    }
    sendInviteAnswer(int(status));
}

void OvelaClientMain::restartCast()
{
    // Restarts that follow each other closely are a second apart; the rest
    // of that second is waited for on a timer, so the window goes on
    // answering (Cancel among it). Restarts asked for meanwhile are that one.
    if (mRestartTimer.isActive()) {
        return;
    }
    const quint32 since = quint32(TickClock::now() - mLastRestartTick);
    if (since < kRestartGapMs) {
        mRestartTimer.start(int(kRestartGapMs - since));
        return;
    }
    restartCastNow();
}

void OvelaClientMain::restartCastNow()
{
    const bool connectedPage = ui && ui->stackedWidget->currentWidget() == ui->page_connected;
    if (connectedPage && !mHandshake) {
        // The failure brought the main window back already; the cast set up
        // again moves neither it nor the keyboard.
        if (mKeyboardOwner) {
            mKeyboardOwner->castAsked(KeyboardOwner::CastRoad::Restart);
        }
        startMirror();
    } else if (!connectedPage) {
        mReconnectDialog.closeDialog();
    }
    mLastRestartTick = TickClock::now();
}

void OvelaClientMain::setPausedUi(bool paused)
{
    if (ui) {
        ui->actionPauseSharingButton->setChecked(paused);
    }
    if (mMirrorBar) {
        mMirrorBar->setPausedState(paused);
    }
}

QString OvelaClientMain::clockText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void OvelaClientMain::tickCastClock()
{
    mCastSeconds += 1;
    refreshCastClock();
}

void OvelaClientMain::refreshCastClock()
{
    const QString text = clockText(mCastSeconds);
    if (ui) {
        ui->livePreviewElapsedLabel->setText(text);
    }
    if (mMirrorBar) {
        mMirrorBar->setElapsedTime(text);
    }
}
