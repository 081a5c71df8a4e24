// The layout state machine: every code raised through signalNotifyStatus
// is stored and runs its action here, with the shared steps of those actions
// (the message dialog, the return to the connected page, the bottom bar).

#include "mainwindow/ovelaclientmain.h"

#include "capture/desktop_dccapture.h"
#include "connection/connectserverhelper.h"
#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"
#include "discovery/dialogloading.h"
#include "discovery/oveladevicelistview.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "session/desktop_rtsp.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogowner.h"
#include "uikit/dialogpublic.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>

// Turns a status number into one handler call and holds the window steps that the handlers share.
// The code is stored in mLayoutStatus first, and only then does runLayoutAction pick the handler,
// so a handler already sees the new state. Connecting fills the connected page from
// mConnectedServer, which must therefore be set before the code is raised; losing the network and
// getting it back switch the device pages' input and refresh off and on. Many of the steps can run
// without a form or before a child widget exists, and then skip that part of their work.
void OvelaClientMain::updateLayoutStatus(int status)
{
    // Asked first so that no log line is put together when the debug level is off.
    if (logAdmits(LogLevel::Debug)) {
        LOG_DEBUG() << "UI layout state changed:" << status;
    }
    mLayoutStatus = LayoutStatus(status);
    if (hasLayoutAction(status)) {
        runLayoutAction(LayoutStatus(status));
    }
}

// There is no default branch: a number outside the enumeration matches no case and does nothing.
void OvelaClientMain::runLayoutAction(LayoutStatus status)
{
    switch (status) {
    case LayoutStatus::STATUS_CONNECT_TIMEOUT:
        onConnectTimedOut();
        break;
    case LayoutStatus::STATUS_CONNECTED:
        onConnected();
        break;
    case LayoutStatus::STATUS_DISCONNECTED:
        onDisconnected();
        break;
    case LayoutStatus::STATUS_START_MIRROR:
        onStartMirrorAsked();
        break;
    case LayoutStatus::STATUS_MIRROR_SUCCESS:
        onMirrorSuccess();
        break;
    case LayoutStatus::STATUS_MIRROR_ERROR:
        onMirrorFailed();
        break;
    case LayoutStatus::STATUS_MIRROR_PAUSE:
        onMirrorPaused();
        break;
    case LayoutStatus::STATUS_MIRROR_RESUME:
        onMirrorResumed();
        break;
    case LayoutStatus::STATUS_MIRROR_STOP:
        // The flag tells the shared handler which code ended the cast: false for
        // STATUS_MIRROR_STOP, true for STATUS_SERVER_STOP_MIRROR.
        onMirrorStopped(false);
        break;
    case LayoutStatus::STATUS_SERVER_STOP_MIRROR:
        onMirrorStopped(true);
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
        // The four results share one handler, which gets the code itself to tell them apart; the
        // invite codes below work the same way.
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
        onClientRenamed();
        break;
    case LayoutStatus::STATUS_SERVER_RENAMED:
        onReceiverRenamed();
        break;
    case LayoutStatus::STATUS_REQUEST_FULLSCREEN:
        askFullScreen();
        break;
    case LayoutStatus::STATUS_CANCEL_FULLSCREEN:
        cancelFullScreenAtReceiver();
        break;
    case LayoutStatus::STATUS_MIRROR_RECONNECT:
        restartCast();
        break;
    case LayoutStatus::STATUS_CONNECTING_DIALOG:
        showConnectingDialog();
        break;
    case LayoutStatus::STATUS_SERVER_START_MIRROR:
        onReceiverAskedToCast();
        break;
    case LayoutStatus::STATUS_HOTKEY_STOP:
        onHotkeyStop();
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
    // Stored only: every code is named here, so that a code added later
    // without its case is a -Wswitch warning.
    case LayoutStatus::STATUS_NONE:
    case LayoutStatus::STATUS_IDLE:
    case LayoutStatus::STATUS_CONNECTING:
    case LayoutStatus::STATUS_CAST_MODE:
        break;
    }
}

// The connection is ended first, which also clears a pending launch request, so a launch action
// still waiting on its timer finds nothing to do. Only then are the device pages put to rest.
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

// Undoes the pause and the input lock of onNetworkLost. Nothing here connects again to the
// receiver that was lost.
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
    // The success is recorded and the failure count reset before the form is looked at, so both
    // happen even when there is no form.
    OvelaDeviceListView::recordConnectSuccessSlot(mConnectedServer.ip, mConnectedServer.name);
    ConnectServerHelper::instance()->resetConnectFailedCount();
    if (!ui) {
        return;
    }
    // The page change queues focusPageStart for the next turn of the event loop, so the focus
    // moves only after the labels and buttons below have been set.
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
    // Compares the connected address with the requested one, so it needs mConnectedServer filled.
    // The action itself starts from a timer a second later, when this set-up has long returned.
    runLaunchAction();
    if (isWin8Up()) {
        startCameraMonitor();
    }
}

bool OvelaClientMain::previewOpen() const
{
    return mPreviewControl && mPreviewControl->isPreviewing();
}

// One message dialog is made on first use and then reused, so a new message takes the place of the
// one on screen instead of stacking over it. The title may be empty.
void OvelaClientMain::showMessage(QString title, QString text)
{
    // An open request is ended as a refusal before the message appears, so the two never wait for
    // an answer together.
    if (mRequestDialog) {
        mRequestDialog->reject();
    }
    if (!mMessageDialog) {
        mMessageDialog = new DialogPublic;
        mDialogOwner->adopt(mMessageDialog);
    }
    // Closing the earlier message first ends it as rejected before its text is replaced.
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
    // Cleared on leaving, or the mirror page's tile would still look pressed when that page is
    // shown next.
    ui->actionFullScreenButton_2->setChecked(false);
    ui->stackedWidget->setCurrentWidget(ui->page_connected);
}

// Acts only while the extended screen is enabled and the window's left edge lies beyond the
// primary screen's width. With a 1920 x 1080 primary, a 960 x 640 window at x = 2400 moves to
// (480, 220); one at x = 1920 exactly stays.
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

void OvelaClientMain::clearLivePicture()
{
    if (mLivePreviewLabel) {
        // An empty pixmap takes the last frame away but keeps the label, ready for the next
        // picture.
        mLivePreviewLabel->setPixmap(QPixmap());
    }
}

void OvelaClientMain::showReceiverLabels()
{
    if (!ui) {
        return;
    }
    // Trimming serves the test only: a name of nothing but spaces falls back to the address, while
    // any other name is shown with its spaces as received.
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
    // Set before the visibility changes, so the layout never closes the gap in between.
    // sizePolicy() returns a copy, which is why it is written back.
    policy.setRetainSizeWhenHidden(true);
    ui->widget_27->setSizePolicy(policy);
    ui->widget_27->setVisible(shown);
}

// Everything here follows from the page that is current now, so it has to be called after a page
// change, not before.
void OvelaClientMain::updateBottomBar()
{
    if (!ui) {
        return;
    }
    QWidget *page = ui->stackedWidget->currentWidget();
    const bool listPage = page == ui->page_devices || page == ui->page_not_find_device;
    if (page == ui->page_select && ui->selectTabBarWidget->currentSource() == SourceTab::Display) {
        // Put off to the next turn of the event loop, so the screenshot is taken after the current
        // page or tab change has finished.
        QTimer::singleShot(0, this, &OvelaClientMain::refreshSelectScreenshot);
    }
    // The welcome page keeps its empty bar until the device page follows.
    if (page != ui->page_welcome) {
        ui->stackedWidget_buttom->setCurrentWidget(page == ui->page_select ? ui->buttomPage2
                                                                           : ui->buttomPage1);
    }
    // Both buttons are hidden on the two pages that look for a receiver and shown on every other
    // page.
    ui->btn_upload->setVisible(!listPage);
    ui->btn_shortcut->setVisible(!listPage);
}
