// The layout state machine: every code raised through signalNotifyStatus
// is stored and runs its action here, with the shared steps of those actions
// (the message dialog, the cast clock, the bottom bar) and the slots of the
// receiver list and the connecting dialog.

#include "mainwindow/ovelaclientmain.h"

#include "capture/desktop_dccapture.h"
#include "connection/connectserverhelper.h"
#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "core/tickclock.h"
#include "discovery/deviceswidget.h"
#include "discovery/deviecenotfoundwidget.h"
#include "discovery/dialogloading.h"
#include "discovery/discovereddevice.h"
#include "discovery/ipconnecthistorywidget.h"
#include "discovery/oveladevicelistview.h"
#include "mainwindow/forms/mirrorbar.h"
#include "platform/windowfront.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "session/desktop_rtsp.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogowner.h"
#include "uikit/dialogpublic.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QStackedWidget>
#include <QThread>

#include <memory>

namespace
{
constexpr int kInviteTimeoutMs = 10000;
constexpr int kTopmostReleaseMs = 1000;
constexpr int kPauseStepMs = 300;
constexpr quint32 kRestartGapMs = 1001;
constexpr int kRestartSleepMs = 100;
} // namespace

QString OvelaClientMain::clockText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void OvelaClientMain::updateLayoutStatus(int status)
{
    if (logAdmits(LogLevel::Debug)) {
        LOG_DEBUG() << "UI layout state changed:" << status;
    }
    mLayoutStatus = status;
    if (hasLayoutAction(status)) {
        runLayoutAction(LayoutStatus(status));
    }
}

void OvelaClientMain::runLayoutAction(LayoutStatus status)
{
    switch (status) {
    case LayoutStatus::STATUS_CONNECT_TIMEOUT:
        showMessage(tr("Ovela"), tr("connect time out!!"));
        disconnectServer();
        break;
    case LayoutStatus::STATUS_CONNECTED:
        onConnected();
        break;
    case LayoutStatus::STATUS_DISCONNECTED:
        mCastPermitted = false;
        disconnectServer();
        break;
    case LayoutStatus::STATUS_START_MIRROR:
        onStartMirrorAsked();
        break;
    case LayoutStatus::STATUS_MIRROR_SUCCESS:
        onMirrorSuccess();
        break;
    case LayoutStatus::STATUS_MIRROR_ERROR:
        LOG_DEBUG() << ".....STATUS_MIRROR_ERROR";
        returnToConnectedPage();
        stopMirror();
        showNormal();
        popToFront();
        break;
    case LayoutStatus::STATUS_MIRROR_PAUSE:
        setPausedUi(true);
        announce(tr("Sharing paused"));
        showMinimized();
        QTimer::singleShot(kPauseStepMs, this, &OvelaClientMain::pauseMirrorStep);
        recentreOnPrimary();
        break;
    case LayoutStatus::STATUS_MIRROR_RESUME:
        setPausedUi(false);
        announce(tr("Sharing resumed"));
        if (mHandleshake) {
            mHandleshake->resumeMirror();
        }
        break;
    case LayoutStatus::STATUS_MIRROR_STOP:
    case LayoutStatus::STATUS_SERVER_STOP_MIRROR:
        recentreOnPrimary();
        stopMirror();
        setPausedUi(false);
        clearLivePicture();
        returnToConnectedPage();
        popToFront();
        announce(tr("Sharing stopped"));
        break;
    case LayoutStatus::STATUS_REQUEST_TV_MIRROR:
        requestTvMirror();
        break;
    case LayoutStatus::STATUS_NETWORK_LOST:
        onNetworkLost();
        break;
    case LayoutStatus::STATUS_NETWORK_OK:
        onNetworkBack();
        break;
    case LayoutStatus::RESULT_DENY:
    case LayoutStatus::RESULT_ACCEPT:
    case LayoutStatus::RESULT_TIMEOUT:
    case LayoutStatus::RESULT_CANCEL:
        answerRequest(status);
        break;
    case LayoutStatus::STATUS_INVITE_CAST:
    case LayoutStatus::STATUS_INVITE_TIMEOUT:
    case LayoutStatus::STATUS_INVITE_CANCEL:
    case LayoutStatus::STATUS_INVITE_ACCEPT:
    case LayoutStatus::STATUS_INVITE_DENY:
        inviteCast(status);
        break;
    case LayoutStatus::STATUS_MIRROR_MODE:
        onReceiverModeReport();
        break;
    case LayoutStatus::STATUS_MULTI_SCREEN:
    case LayoutStatus::STATUS_CAST_STATE:
        updateFullScreenUI();
        break;
    case LayoutStatus::STATUS_CLIENT_RENAMED:
        refreshReceiverCaptions();
        if (mServerState.isModeratorPro && mMessenger) {
            mMessenger->senClientInfor();
        }
        break;
    case LayoutStatus::STATUS_SERVER_RENAMED:
        showReceiverLabels();
        refreshReceiverCaptions();
        break;
    case LayoutStatus::STATUS_REQUEST_FULLSCREEN:
        askFullScreen();
        break;
    case LayoutStatus::STATUS_CANCEL_FULLSCREEN:
        if (mServerState.isModeratorPro && mMessenger) {
            mMessenger->sendCancelFullScreenMsg();
        }
        break;
    case LayoutStatus::STATUS_MIRROR_RECONNECT:
        restartCast();
        break;
    case LayoutStatus::STATUS_CONNECTING_DIALOG:
        if (mLoadingDialog) {
            mLoadingDialog->move(getCenterPos(mLoadingDialog));
            mLoadingDialog->showPage(true);
        }
        break;
    case LayoutStatus::STATUS_SERVER_START_MIRROR:
        if (mHandleshake) {
            break;
        }
        if (previewOpen()) {
            showMessage(QString(), tr("Please stop TV Mirror first!"));
        } else {
            startMirror();
        }
        break;
    case LayoutStatus::STATUS_HOTKEY_STOP:
        recentreOnPrimary();
        stopMirror();
        returnToConnectedPage();
        showNormal();
        popToFront();
        break;
    case LayoutStatus::STATUS_SUPPORT_MIRROR:
        updateTVMirrorUI();
        break;
    case LayoutStatus::STATUS_EXIT:
        exitApp();
        break;
    case LayoutStatus::STATUS_SHARE_FILE:
        shareFile();
        break;
    case LayoutStatus::STATUS_RECEIVER_FILE:
        offerFileDownload();
        break;
    case LayoutStatus::STATUS_MIRROR_CONTROL:
        followViewControl();
        break;
    default:
        break;
    }
}

void OvelaClientMain::onNetworkLost()
{
    disconnectServer();
    if (mDevicesWidget) {
        mDevicesWidget->pauseRefresh(true);
    }
    if (mNotFoundWidget) {
        mNotFoundWidget->setInputState(false);
    }
    showEmptyEvent();
}

void OvelaClientMain::onNetworkBack()
{
    if (mDevicesWidget) {
        mDevicesWidget->refreshDeviceList();
        mDevicesWidget->pauseRefresh(false);
    }
    if (mNotFoundWidget) {
        mNotFoundWidget->setInputState(true);
    }
}

void OvelaClientMain::onConnected()
{
    OvelaDeviceListView::recordConnectSuccessSlot(mConnectedServer.ip, mConnectedServer.name);
    ConnectServerHelper::instance()->resetConnectFailedCount();
    if (!ui) {
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_connected);
    showReceiverLabels();
    showConnectedBadge(true);
    refreshReceiverCaptions();
    setMirrorScreen();
    resetNetworkQuality();
    if (mDevicesWidget) {
        mDevicesWidget->clearSearchText();
    }
    if (mNotFoundWidget) {
        mNotFoundWidget->clearInput();
    }
    updateFullScreenUI();
    runLaunchAction();
    if (isWin8Up()) {
        startCameraMonitor();
    }
}

void OvelaClientMain::onStartMirrorAsked()
{
    if (mHandleshake) {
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
    case 0:
        showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
        break;
    case 1:
        startMirror();
        break;
    case 2:
        if (mCastPermitted) {
            startMirror();
        } else {
            showMessage(tr("request cast"), tr("Please request cast permission first."));
        }
        break;
    default:
        LOG_ERROR() << "get unknown server cast mode" << mServerState.castMode;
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
    ui->stackedWidget->setCurrentWidget(ui->page_live_preview);
    if (!mCastTimer.isActive() && mCastSeconds == 0) {
        mCastTimer.start();
    }
    showMinimized();
    mReconnectDialog.closeDialog();
    refreshSharePreview();
}

void OvelaClientMain::inviteCast(LayoutStatus status)
{
    if (status == LayoutStatus::STATUS_INVITE_CAST) {
        if (mHandleshake) {
            LOG_DEBUG() << "STATUS_INVITE_CAST isMIrroring return!";
            return;
        }
        if (getInvateCastAutoAccept() != 0) {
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
    if (!mServerState.isModeratorPro || !mMessenger) {
        return;
    }
    if (status == LayoutStatus::STATUS_INVITE_TIMEOUT) {
        mMessenger->sendInviteCastTimeoutMsg();
    } else if (status == LayoutStatus::STATUS_INVITE_ACCEPT) {
        mMessenger->sendInviteCastAllowMsg();
    } else if (status == LayoutStatus::STATUS_INVITE_DENY) {
        mMessenger->sendInviteCastDenyMsg();
    }
}

void OvelaClientMain::restartCast()
{
    // Restarts that follow each other closely are spaced on the GUI thread.
    while (quint32(TickClock::now() - mLastRestartTick) < kRestartGapMs) {
        QThread::msleep(kRestartSleepMs);
    }
    const bool connectedPage = ui && ui->stackedWidget->currentWidget() == ui->page_connected;
    if (connectedPage && !mHandleshake) {
        showNormal();
        startMirror();
    } else if (!connectedPage) {
        mReconnectDialog.closeDialog();
    }
    mLastRestartTick = TickClock::now();
}

void OvelaClientMain::followViewControl()
{
    if (ui && ui->stackedWidget->currentWidget() != ui->page_connected) {
        LOG_DEBUG() << "mirror mode but current not connected page";
    }
    if (!mPreviewControl || mConnectedServer.ip.isEmpty()) {
        return;
    }
    if (mServerState.mirrorControl) {
        if (!mPreviewControl->isPreviewing()) {
            recentreOnPrimary();
            stopMirror();
            LOG_DEBUG() << "mode change to startPreview";
            // The cast is over: its page and picture go with it, as after a
            // stop.
            if (ui && ui->stackedWidget->currentWidget() == ui->page_live_preview) {
                clearLivePicture();
                returnToConnectedPage();
            }
        }
    } else if (mPreviewControl->isPreviewing()) {
        LOG_DEBUG() << "mode change to stopPreview";
        mPreviewControl->stopPreview();
    }
}

void OvelaClientMain::onReceiverModeReport()
{
    switch (mServerState.mirrorMode) {
    case 0:
        if (previewOpen()) {
            mPreviewControl->stopPreview();
            showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
        }
        break;
    case 1:
    case 3:
        if (mPreviewControl) {
            mPreviewControl->setTouchEnable(true);
        }
        break;
    case 2:
        if (mPreviewControl) {
            mPreviewControl->setTouchEnable(false);
            mPreviewControl->checkDrawPermission();
        }
        break;
    default:
        LOG_ERROR() << "get unknown server mirror mode" << mServerState.mirrorMode;
        break;
    }
}

bool OvelaClientMain::previewOpen() const
{
    return mPreviewControl && mPreviewControl->isPreviewing();
}

void OvelaClientMain::showMessage(QString title, QString text)
{
    if (mRequestDialog) {
        mRequestDialog->reject();
    }
    if (!mMessageDialog) {
        mMessageDialog = new DialogPublic;
        mDialogOwner->adopt(mMessageDialog);
    }
    if (mMessageDialog->isVisible()) {
        mMessageDialog->reject();
    }
    mMessageDialog->activateWindow();
    mMessageDialog->move(getCenterPos(mMessageDialog));
    mMessageDialog->showMessage(title, text);
}

void OvelaClientMain::returnToConnectedPage()
{
    if (!ui) {
        return;
    }
    stopTvMirrorClock();
    ui->actionFullScreenButton_2->setChecked(false);
    ui->stackedWidget->setCurrentWidget(ui->page_connected);
}

void OvelaClientMain::popToFront()
{
    // A cast minimised the window; without a window manager nothing ever
    // takes that state back, and Qt would go on treating the shown window
    // as minimised (the still view would then not keep clear of it).
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    setWindowAbove(winId(), true);
    QTimer::singleShot(kTopmostReleaseMs, this, [this] { setWindowAbove(winId(), false); });
}

void OvelaClientMain::recentreOnPrimary()
{
    if (CastSettings::isExtendScreenEnabled() == 0) {
        return;
    }
    const QRect primary = ScreenMetrics::primaryScreenGeometry();
    if (x() > primary.width()) {
        move((primary.width() - width()) / 2, (primary.height() - height()) / 2);
    }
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

void OvelaClientMain::clearLivePicture()
{
    if (mLivePreviewLabel) {
        mLivePreviewLabel->setPixmap(QPixmap());
    }
}

void OvelaClientMain::showReceiverLabels()
{
    if (!ui) {
        return;
    }
    const QString shown =
        mConnectedServer.name.trimmed().isEmpty() ? mConnectedServer.ip : mConnectedServer.name;
    ui->connectedDeviceNameLabel->setText(shown);
    ui->selectConnectedDeviceLabel->setText(shown);
    ui->connectedDeviceIpLabel->setText(mConnectedServer.ip);
}

void OvelaClientMain::showConnectedBadge(bool shown)
{
    if (!ui) {
        return;
    }
    // The card keeps its rows where they are while the badge is away.
    QSizePolicy policy = ui->widget_27->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ui->widget_27->setSizePolicy(policy);
    ui->widget_27->setVisible(shown);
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

void OvelaClientMain::updateBottomBar()
{
    if (!ui) {
        return;
    }
    QWidget *page = ui->stackedWidget->currentWidget();
    const bool listPage = page == ui->page_devices || page == ui->page_not_find_device;
    if (page == ui->page_select && ui->selectTabBarWidget->currentTab() == 1) {
        QTimer::singleShot(0, this, &OvelaClientMain::refreshSelectScreenshot);
    }
    // The welcome page keeps its empty bar until the device page follows.
    if (page != ui->page_welcome) {
        ui->stackedWidget_buttom->setCurrentWidget(page == ui->page_select ? ui->buttomPage2
                                                                           : ui->buttomPage1);
    }
    ui->btn_upload->setVisible(!listPage);
    ui->btn_shortcut->setVisible(!listPage);
}

void OvelaClientMain::showEmptyEvent()
{
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_devices) {
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_not_find_device);
    carryTypedAddress(mDevicesWidget, mNotFoundWidget);
    updateBottomBar();
}

void OvelaClientMain::carryTypedAddress(QWidget *fromPage, QWidget *toPage)
{
    auto *from = fromPage->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
    auto *to = toPage->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
    if (!from || !to) {
        return;
    }
    const bool typing = from->hasFocus();
    if (!typing && from->text().isEmpty()) {
        return;
    }
    to->setText(from->text());
    to->setCursorPosition(from->cursorPosition());
    if (typing) {
        to->setFocus();
    }
}

void OvelaClientMain::showHistoryEvent(bool show)
{
    QParallelAnimationGroup *animation = show ? mShowHistoryAnimation : mHideHistoryAnimation;
    if (animation) {
        animation->start();
    }
}

void OvelaClientMain::devicesWidgetConnecttingEvent()
{
    LOG_DEBUG() << "Device widget connecting, entering IP connecting state";
    hideIPConnectHistoryEvent();
    emitStatus(LayoutStatus::STATUS_CONNECTING_DIALOG);
}

void OvelaClientMain::dismissLoadingDialogEvent()
{
    LOG_DEBUG() << "Dismissing loading dialog";
    if (mLoadingDialog && mLoadingDialog->isVisible()) {
        mLoadingDialog->reject();
    }
}

void OvelaClientMain::deviceAvailibleList(void *devices)
{
    // The batch is ours to delete.
    std::unique_ptr<DiscoveredDeviceList> batch(static_cast<DiscoveredDeviceList *>(devices));
    mDevicesWidget->updateDevices(batch.get());
    leaveNotFoundPage();
}

void OvelaClientMain::crossDeviceAvailibleList(void *devices)
{
    std::unique_ptr<DiscoveredDeviceList> batch(static_cast<DiscoveredDeviceList *>(devices));
    mDevicesWidget->updateCrossDevices(batch.get());
    leaveNotFoundPage();
}

void OvelaClientMain::leaveNotFoundPage()
{
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_not_find_device) {
        return;
    }
    if (mLayoutStatus == int(LayoutStatus::STATUS_NETWORK_LOST)) {
        LOG_DEBUG() << " current network error return";
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_devices);
    carryTypedAddress(mNotFoundWidget, mDevicesWidget);
}

void OvelaClientMain::updateLoading(QString text)
{
    Q_UNUSED(text)
}

void OvelaClientMain::showIPConnectHistoryEvent(QString input)
{
    // Called on every key: nothing is logged, what is typed least of all.
    Q_UNUSED(input)
}

void OvelaClientMain::hideIPConnectHistoryEvent()
{
    LOG_DEBUG() << "Hiding IP connect history widget";
    if (mIpHistoryWidget && mIpHistoryWidget->isVisible()) {
        mIpHistoryWidget->hide();
    }
}

// Steps that the casting, TV-mirror, launch and file-sharing parts fill in.
