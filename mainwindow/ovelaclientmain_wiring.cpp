// The main window's start-up wiring: its workers, views, dialogs and timers,
// and every connection that reaches its slots, in one fixed order; the
// welcome page, the start-up one-shot and the reconnect to the pinned
// receiver.

#include "mainwindow/ovelaclientmain.h"

#include "capture/virtualmonitorcontrol.h"
#include "connection/connectserverhelper.h"
#include "core/castsettings.h"
#include "core/loghub.h"
#include "discovery/desktop_mdns.h"
#include "discovery/desktop_mdns_cross.h"
#include "discovery/deviceswidget.h"
#include "discovery/dialogloading.h"
#include "discovery/historywidget.h"
#include "discovery/ipconnecthistorywidget.h"
#include "localservers/localcommunicationreceiver.h"
#include "mainwindow/forms/widget_voice.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "session/audioutils.h"
#include "settings/desktop_hooks_mouse.h"
#include "settings/update/downloadmanager.h"
#include "settings/update/updatemanager.h"
#include "ui_ovelaclientmain.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogsavefile.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>

#include <utility>

namespace
{
constexpr int kWelcomeMs = 3000;
constexpr int kThumbnailMs = 2000;
constexpr int kClockMs = 1000;
constexpr int kNetworkCheckMs = 3000;
constexpr int kStaleCheckMs = 1500;
constexpr int kPinnedFallbackMs = 4500;
constexpr int kHistorySlideMs = 300;
} // namespace

void OvelaClientMain::showWelcomePage()
{
    ui->stackedWidget->setCurrentWidget(ui->page_welcome);
    ui->stackedWidget_buttom->setCurrentWidget(ui->buttomPage0);
    updateBottomBar();
    QTimer::singleShot(kWelcomeMs, this, &OvelaClientMain::leaveWelcomePage);
}

void OvelaClientMain::leaveWelcomePage()
{
    // Only the welcome page gives way: a page that a launch request, a
    // connection or a cast put up meanwhile stays.
    if (ui->stackedWidget->currentWidget() != ui->page_welcome) {
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_devices);
    ui->stackedWidget_buttom->setCurrentWidget(ui->buttomPage1);
    updateBottomBar();
}

void OvelaClientMain::initSignalSlots()
{
    // Each step may use what the steps before it made: they run in this order.

    // A clean receiver state, the built-in receiver's ports, and the menus.
    resetServerState();
    checkPortsAndServer();
    initMenus();

    // The volume slider on the connected page.
    mVoiceWidget = new widget_voice(ui->page_connected);
    mVoiceWidget->setScale(mUiScale);
    mVoiceWidget->hide();
    mVoiceWidget->setVolume(CastSettings::getCastVolume());
    connect(mVoiceWidget, &widget_voice::sliderMoved, this, &OvelaClientMain::dealVolume);

    // The discovery workers and the device list's own signals.
    startDiscovery();

    // The connection coordinator's answers, and the window's own layout states.
    connectReceiverHelper();

    // The share thumbnail, the two clocks and the connect retry.
    initPageTimers();

    // The TV mirror's views, the camera view and its timers.
    initReceiverViews();

    // The request, loading, message and invitation dialogs.
    initRequestDialogs();

    // The history list's slide in and out.
    buildHistoryAnimations();

    // The full-screen button's two looks.
    buildFullscreenStyles();

    // The address history popup, the reconnect and about dialogs, the updater.
    connectHistoryAndUpdates();

    // No launch request yet, the pinned receiver, a fresh network quality.
    resetLaunchRequest();
    loadPinnedReceiver();
    resetNetworkQuality();

    // The network checks.
    startNetworkChecks();

    // The volume button's two looks.
    buildVolumeStyles();

    // The shortcut dialog's global hotkeys.
    connect(&mShortcutDialog, &DialogShortcut::signal_start_cast, this,
            &OvelaClientMain::shortCutKeyPressedCtrlE);
    connect(&mShortcutDialog, &DialogShortcut::signal_pause_cast, this,
            &OvelaClientMain::shortCutKeyPressedCtrlP);
    connect(&mShortcutDialog, &DialogShortcut::signal_mute, this,
            &OvelaClientMain::shortCutKeyMute);

    // The update download and its save dialog.
    initUpdateDownload();

    // The connected page's cards pressed as buttons.
    installCardFilters();

    // The pages' buttons and action tiles.
    connectButtonsAndTiles();

    // The virtual monitor; both network settings read 0 every run until a
    // receiver reports them.
    createVirtualMonitor();
    setComplexNetworkSupport(0);
    setTvmirrorCrossNetworkMode(0);

    // The global mouse hook.
    desktop_hooks_mouse *hook = desktop_hooks_mouse::instance();
    connect(hook, &desktop_hooks_mouse::mousePress, this, &OvelaClientMain::mousePressSlot);
    hook->installHook();
    hook->startHook();
}

void OvelaClientMain::initPageTimers()
{
    mThumbnailTimer.setInterval(kThumbnailMs);
    connect(&mThumbnailTimer, &QTimer::timeout, this, &OvelaClientMain::refreshSharePreview);
    mThumbnailTimer.start();
    mCastTimer.setInterval(kClockMs);
    connect(&mCastTimer, &QTimer::timeout, this, &OvelaClientMain::tickCastClock);
    mRestartTimer.setSingleShot(true);
    connect(&mRestartTimer, &QTimer::timeout, this, &OvelaClientMain::restartCastNow);
    mTvMirrorTimer.setInterval(kClockMs);
    connect(&mTvMirrorTimer, &QTimer::timeout, this, &OvelaClientMain::tickTvMirrorClock);
    connect(&mUserStopWait, &QTimer::timeout, this, &OvelaClientMain::checkUserStop);
    mConnectRetryTimer = new QTimer;
    mConnectRetryTimer->setSingleShot(true);
    connect(mConnectRetryTimer, &QTimer::timeout, this, &OvelaClientMain::connectFailedRetryEvent);
}

void OvelaClientMain::buildFullscreenStyles()
{
    mFullscreenExitStyle =
        QStringLiteral("QPushButton#btn_fullscreen{") + QStringLiteral("background:none;") +
        QStringLiteral(
            "border-image:url(:/res/ui/connected_control_cancel_full_btn_normal.png);}") +
        QStringLiteral("QPushButton#btn_fullscreen:hover{") +
        QStringLiteral(
            "border-image:url(:/res/ui/connected_control_cancel_full_btn_pressed.png);}");
    mFullscreenEnterStyle =
        QStringLiteral("QPushButton#btn_fullscreen{") + QStringLiteral("background:none;") +
        QStringLiteral(
            "border-image:url(:/res/ui/connected_control_screen_full_btn_normal.png);}") +
        QStringLiteral("QPushButton#btn_fullscreen:hover{") +
        QStringLiteral(
            "border-image:url(:/res/ui/connected_control_screen_full_btn_pressed.png);}");
}

void OvelaClientMain::connectHistoryAndUpdates()
{
    mIpHistoryWidget = new IPConnectHistoryWidget(this);
    mIpHistoryWidget->hide();
    connect(mIpHistoryWidget, &IPConnectHistoryWidget::ipClickSignal, this,
            &OvelaClientMain::ipHistoryItemClickEvent);
    connect(&mReconnectDialog, &DialogReconnect::reconnectCancelSignal, this,
            &OvelaClientMain::cancelReconnectEvent);
    connect(&mAboutDialog, &DialogAbout::updateClickSignal, this,
            &OvelaClientMain::checkUpdateEvent);
    connect(mUpdateManager, &UpdateManager::EventAlreadyNewestVersion, this,
            &OvelaClientMain::alreadyNewestVerson);
    connect(mUpdateManager, &UpdateManager::signalNewVersion, this,
            &OvelaClientMain::newVersionEvent);
    connect(mUpdateManager, &UpdateManager::signalNetworkError, this,
            &OvelaClientMain::updaterNetworkErrorEvent);
    // The hand-off and the update windows end the client as its Quit does.
    mUpdateManager->setQuit([this](int) { exitApp(); });
}

void OvelaClientMain::startNetworkChecks()
{
    mNetworkCheckTimer = new QTimer;
    connect(mNetworkCheckTimer, &QTimer::timeout, this, &OvelaClientMain::checkNetwork);
    mNetworkCheckTimer->start(kNetworkCheckMs);
    checkNetwork();
    mStaleCheckTimer.setInterval(kStaleCheckMs);
    connect(&mStaleCheckTimer, &QTimer::timeout, this,
            &OvelaClientMain::refreshNetworkIndicatorIfStale);
    mStaleCheckTimer.start();
}

void OvelaClientMain::buildVolumeStyles()
{
    mVolumeStyle = QStringLiteral(
        "QPushButton{ background:none; "
        "border-image:url(:/res/ui/connected_volume_btn_normal.png);}QPushButton:pressed{border-"
        "image:url(:/res/ui/connected_volume_btn_pressed.png);}");
    mMuteStyle = QStringLiteral(
        "QPushButton{background:none; "
        "border-image:url(:/res/ui/mute_volume_btn_normal.png);}QPushButton:pressed{border-image:"
        "url(:/res/ui/mute_volume_btn_pressed.png);}");
}

void OvelaClientMain::initUpdateDownload()
{
    mDownloadManager = new DownloadManager(nullptr);
    connect(mDownloadManager, &DownloadManager::EventDownloadStart, this,
            &OvelaClientMain::onDownloadStart);
    connect(mDownloadManager, &DownloadManager::EventDownloadError, this,
            &OvelaClientMain::onDownloadError);
    connect(mDownloadManager, &DownloadManager::EventDownloadFinish, this,
            &OvelaClientMain::onDownloadFinish);
    mSaveFileDialog = new DialogSaveFile(nullptr);
    connect(mSaveFileDialog, &QDialog::finished, this, &OvelaClientMain::fileOfferFinished);
}

void OvelaClientMain::startDiscovery()
{
    // Each worker starts before its result is connected; a round lost in
    // between comes again with the next one.
    mMdns = new desktop_mdns;
    mMdns->startThread();
    connect(mMdns, &desktop_mdns::notifyResults, this, &OvelaClientMain::deviceAvailableList);
    mLocalReceiver = new LocalCommunicationReceiver;
    mLocalReceiver->startReceive();
    static_assert(LocalCommunicationReceiver::kExitRequestStatus == int(LayoutStatus::STATUS_EXIT),
                  "the stop listener raises the exit state");
    connect(mLocalReceiver, &LocalCommunicationReceiver::signalNotifyStatus, this,
            &OvelaClientMain::updateLayoutStatus);
    mMdnsCross = new desktop_mdns_cross;
    mMdnsCross->startThread();
    connect(mMdnsCross, &desktop_mdns_cross::notifyCrossResults, this,
            &OvelaClientMain::crossDeviceAvailableList);
    connect(mDevicesWidget, &DevicesWidget::signalShowEmpty, this,
            &OvelaClientMain::showEmptyEvent);
    connect(mDevicesWidget, &DevicesWidget::devicesListed, this,
            &OvelaClientMain::leaveNotFoundPage);
    connect(mDevicesWidget, &DevicesWidget::showHistorySignal, this,
            &OvelaClientMain::showHistoryEvent);
}

void OvelaClientMain::connectReceiverHelper()
{
    mConnectServerHelper = ConnectServerHelper::instance();
    connect(mConnectServerHelper, &ConnectServerHelper::connect_device_signal, this,
            qOverload<QString, bool, QString, bool, bool, bool, bool, QString, bool, bool, int>(
                &OvelaClientMain::on_clicked_connect_device));
    connect(mConnectServerHelper, &ConnectServerHelper::signalIPError, this,
            &OvelaClientMain::enterIPErrorEvent);
    connect(mConnectServerHelper, &ConnectServerHelper::signalGetServerInforError, this,
            &OvelaClientMain::enterIPErrorEvent);
    connect(mConnectServerHelper, &ConnectServerHelper::showIPConnectHistorySignal, this,
            &OvelaClientMain::showIPConnectHistoryEvent);
    connect(mConnectServerHelper, &ConnectServerHelper::hideIPConnectHistorySignal, this,
            &OvelaClientMain::hideIPConnectHistoryEvent);
    connect(mConnectServerHelper, &ConnectServerHelper::connecttingSignal, this,
            &OvelaClientMain::devicesWidgetConnecttingEvent);
    connect(mConnectServerHelper, &ConnectServerHelper::connectLimitSignal, this,
            &OvelaClientMain::connectLimitEvent);
    connect(mConnectServerHelper, &ConnectServerHelper::connectFinishSignal, this,
            &OvelaClientMain::dismissLoadingDialogEvent);
    connect(this, &OvelaClientMain::signalNotifyStatus, this, &OvelaClientMain::updateLayoutStatus);
    connect(&mPasswordDialog, &DialogPassword::deviceAnswered, this,
            &OvelaClientMain::passwordPromptAnswered);
}

void OvelaClientMain::initRequestDialogs()
{
    mRequestDialog = new DialogPublic;
    connect(mRequestDialog, &DialogPublic::cancelRequestSignal, this,
            &OvelaClientMain::cancelRequestEvent);
    mRequestTimer = new QTimer;
    connect(mRequestTimer, &QTimer::timeout, this, &OvelaClientMain::requestTimeoutEvent);
    mLoadingDialog = new DialogLoading;
    connect(mLoadingDialog, &DialogLoading::cancelConnectSignal, mConnectServerHelper,
            &ConnectServerHelper::cancelConnectEvent);
    if (!mMessageDialog) {
        // Shown once off the screen, so that its first real showing is fast.
        mMessageDialog = new DialogPublic;
        mMessageDialog->setAttribute(Qt::WA_DontShowOnScreen, true);
        mMessageDialog->show();
        mMessageDialog->hide();
        mMessageDialog->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    mInviteDialog = new DialogPublic;
    connect(mInviteDialog, &DialogPublic::denyInviteCastSignal, this,
            &OvelaClientMain::denyInviteCastEvent);
    connect(mInviteDialog, &DialogPublic::allowInviteCastSignal, this,
            &OvelaClientMain::allowInviteCastEvent);
    mInviteTimer = new QTimer;
    connect(mInviteTimer, &QTimer::timeout, this, &OvelaClientMain::requestInviteCastTimoutEvent);
    connect(&mChangeNameDialog, &DialogChangeName::signalNameChange, this,
            &OvelaClientMain::changeNameEvent);
}

void OvelaClientMain::buildHistoryAnimations()
{
    const int d = int(312 * mUiScale);
    const auto slide = [](QWidget *widget, QPoint from, QPoint to) {
        auto *animation = new QPropertyAnimation(widget, "pos");
        animation->setDuration(kHistorySlideMs);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        return animation;
    };
    mShowHistoryAnimation = new QParallelAnimationGroup(this);
    mShowHistoryAnimation->addAnimation(slide(mDevicesWidget, QPoint(0, 0), QPoint(0, d)));
    mShowHistoryAnimation->addAnimation(slide(mHistoryWidget, QPoint(0, -d), QPoint(0, 0)));
    mHideHistoryAnimation = new QParallelAnimationGroup(this);
    mHideHistoryAnimation->addAnimation(slide(mDevicesWidget, QPoint(0, d), QPoint(0, 0)));
    mHideHistoryAnimation->addAnimation(slide(mHistoryWidget, QPoint(0, 0), QPoint(0, -d)));
}

void OvelaClientMain::installCardFilters()
{
    const auto clickable = [this](QWidget *widget) {
        widget->installEventFilter(this);
        widget->setCursor(Qt::PointingHandCursor);
    };
    for (QWidget *card : {static_cast<QWidget *>(ui->widget_12), ui->widget_17, ui->widget_47}) {
        clickable(card);
        for (QWidget *inside : card->findChildren<QWidget *>()) {
            clickable(inside);
        }
    }
    clickable(ui->lp_edit_placeholder_wrap_4);
    clickable(ui->livePreviewEditNameIconLabel);
    // A screen reader presses the cards, the back link and the pencil as the
    // mouse does, and Tab reaches them for Space or Return to press; a card
    // goes by its title, the pictures by what they do.
    const std::pair<QWidget *, QString> pressable[] = {
        {ui->widget_12, ui->shareScreenActionTitleLabel->text()},
        {ui->widget_17, ui->mirrorPanelActionTitleLabel->text()},
        {ui->widget_47, tr("Back")},
        {ui->lp_edit_placeholder_wrap_4, tr("Edit Name")},
    };
    for (const auto &entry : pressable) {
        entry.first->setAccessibleName(entry.second);
        AccessiblePressItem::markForKeyboard(entry.first);
    }
    ui->widget_12->setAccessibleDescription(ui->shareScreenActionDescriptionLabel->text());
    ui->widget_17->setAccessibleDescription(ui->mirrorPanelActionDescriptionLabel->text());
}

void OvelaClientMain::connectButtonsAndTiles()
{
    connect(ui->connectedDisconnectButton, &QPushButton::clicked, this,
            &OvelaClientMain::on_btn_disconnect_device_clicked);
    connect(ui->selectPageDisconnectButton, &QPushButton::clicked, this,
            &OvelaClientMain::disconnectFromSelectPage);
    connect(ui->approvalCancelButton, &QPushButton::clicked, this,
            &OvelaClientMain::cancelRequestEvent);
    connect(ui->deniedGoBackButton, &QPushButton::clicked, this, &OvelaClientMain::leaveDeniedPage);
    connect(ui->deniedTryAgainButton, &QPushButton::clicked, this,
            &OvelaClientMain::repeatDeniedRequest);
    connect(ui->startSharingButton, &QPushButton::clicked, this,
            &OvelaClientMain::startSelectedSharingWithoutAuthorization);
    for (TabChooseWidget *tile : {ui->actionShareAudioButton, ui->actionShareAudioButton_2}) {
        connect(tile, &TabChooseWidget::clicked, this,
                [this, tile](int) { onActionShareAudioClicked(tile->isChecked()); });
    }
    connect(ui->actionFullScreenButton, &TabChooseWidget::clicked, this,
            &OvelaClientMain::on_btn_fullscreen_clicked);
    connect(ui->actionFullScreenButton_2, &TabChooseWidget::clicked, this,
            &OvelaClientMain::toggleTvMirrorFullScreen);
    connect(ui->actionPauseSharingButton, &TabChooseWidget::clicked, this,
            [this](int) { on_btn_share_pause_clicked(ui->actionPauseSharingButton->isChecked()); });
    connect(ui->actionStopSharingButton, &TabChooseWidget::clicked, this,
            &OvelaClientMain::stopSharingFromLivePreview);
    connect(ui->actionStopSharingButton_2, &TabChooseWidget::clicked, this,
            &OvelaClientMain::stopTvMirrorFromMirrorPage);
    connect(ui->actionSwitchSourceButton, &TabChooseWidget::clicked, this,
            &OvelaClientMain::switchShareSource);
    connect(ui->livePreviewDisconnectButton, &QPushButton::clicked, this,
            &OvelaClientMain::disconnectFromLivePreview);
    connect(ui->btn_upload_2, &QPushButton::clicked, this, &OvelaClientMain::on_btn_upload_clicked);
    connect(ui->btn_shortcut_2, &QPushButton::clicked, this,
            &OvelaClientMain::on_btn_shortcut_clicked);
    connect(&mTouchTipDialog, &DialogTouchTip::signalRepairTouch, this,
            &OvelaClientMain::slotRepairTouch);
    connect(ui->widget_view_video, &desktop_preview_v2::frameInfoChanged, this,
            &OvelaClientMain::onFrameInfoChanged);
}

void OvelaClientMain::onStartupOneShot()
{
    AudioUtils::instance()->switchToNoOvelaAudio();
    if (mLaunchRequest.hasTarget || ui->stackedWidget->currentWidget() != ui->page_devices) {
        return;
    }
    connectLastDevice();
    if (!mConnectingByUser) {
        mDevicesWidget->autoConnect();
    }
}

void OvelaClientMain::connectLastDevice()
{
    if (mConnectingByUser || mPinnedReceiver.ip.isEmpty() || mConnectServerHelper->isBusy()) {
        return;
    }
    if (mNetworkUp) {
        ui->stackedWidget->setCurrentWidget(ui->page_connected);
    }
    mConnectServerHelper->startConnectByCmd(mPinnedReceiver.ip, QString());
    mConnectingByUser = true;
    QTimer::singleShot(kPinnedFallbackMs, this, &OvelaClientMain::pinnedReceiverFallback);
}

// The form is built without connection by name, which would warn for each
// on_ slot that no child of the form sends: its five buttons with a slot of
// their name are connected here, in the order the form would connect them.
// The picture buttons are named for assistive technology as they show no
// caption.
void OvelaClientMain::connectFormButtons()
{
    connect(ui->btn_min, &QPushButton::clicked, this, &OvelaClientMain::on_btn_min_clicked);
    connect(ui->btn_close, &QPushButton::clicked, this, &OvelaClientMain::on_btn_close_clicked);
    connect(ui->btn_upload, &QPushButton::clicked, this, &OvelaClientMain::on_btn_upload_clicked);
    connect(ui->btn_shortcut, &QPushButton::clicked, this,
            &OvelaClientMain::on_btn_shortcut_clicked);
    connect(ui->btn_settings_2, &QPushButton::clicked, this,
            &OvelaClientMain::on_btn_settings_2_clicked);
    const std::pair<QPushButton *, QString> names[] = {
        {ui->btn_min, tr("Minimize")},
        {ui->btn_close, tr("Close")},
        {ui->btn_upload, tr("Share File")},
        {ui->btn_upload_2, tr("Share File")},
        {ui->btn_shortcut, tr("Desktop Shortcut")},
        {ui->btn_shortcut_2, tr("Desktop Shortcut")},
        {ui->btn_settings_2, tr("Settings")},
    };
    for (const auto &entry : names) {
        entry.first->setAccessibleName(entry.second);
    }
}
