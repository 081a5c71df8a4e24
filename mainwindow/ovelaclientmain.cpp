// The main window itself: construction in its fixed order, the frameless
// window's shadow and dragging, the click filter on the main page's cards,
// session lock and suspend and the exit path.

#include "mainwindow/ovelaclientmain.h"

#include "core/exitdeadline.h"

#include "capture/virtualmonitorcontrol.h"
#include "connection/desktop_connect_manager_old.h"
#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/exitdeadline.h"
#include "core/loghub.h"
#include "core/singleapplication.h"
#include "core/startupservices.h"
#include "discovery/desktop_mdns.h"
#include "discovery/desktop_mdns_cross.h"
#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"
#include "discovery/dialogloading.h"
#include "discovery/historywidget.h"
#include "localservers/httpserver/httpserver.h"
#include "localservers/localcommunicationreceiver.h"
#include "mainwindow/forms/dialogtips.h"
#include "mainwindow/forms/mirrorbar.h"
#include "mainwindow/forms/widget_voice.h"
#include "mainwindow/keyboardowner.h"
#include "platform/helperprocess.h"
#include "platform/hiddenwindowguard.h"
#include "platform/loginsessionmonitor.h"
#include "receiverview/camerapromonitor.h"
#include "session/mirrorstatemanager.h"
#include "settings/dialognetworkdiagnosis.h"
#include "settings/update/updatemanager.h"
#include "ui_ovelaclientmain.h"
#include "uikit/cardwindowclip.h"
#include "uikit/dialogowner.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogsavefile.h"
#include "uikit/lastwindowkeeper.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QCloseEvent>
#include <QHostInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace
{
constexpr int kDesignWidth = 960;
constexpr int kDesignHeight = 600;
// The title and bottom bars' heights in the form's design (the window's column
// stretches 44, 520, 36).
constexpr int kTitleBarDesignHeight = 44;
constexpr int kBottomBarDesignHeight = 36;
constexpr int kStartupOneShotMs = 2200;
constexpr int kClientNameLength = 13;
constexpr int kTipHideMs = 3000;
// The media report's buffer, and the device class of sound, video and game
// controllers in the class table.
constexpr int kDeviceInfoBytes = 1024 * 1024;
constexpr int kMediaDeviceClass = 5;

bool liesInside(QObject *watched, QWidget *widget)
{
    if (!widget) {
        return false;
    }
    for (QObject *object = watched; object; object = object->parent()) {
        if (object == widget) {
            return true;
        }
    }
    return false;
}
} // namespace

OvelaClientMain::OvelaClientMain(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_OvelaClientMain), mUpdateManager(new UpdateManager(this))
{
    // Step 1 ends with the members above; text connections name the window
    // handle type by its own name.
    qRegisterMetaType<HWND>("HWND");

    ui->setupUi(this);
    connectFormButtons();

    setWindowTitle(QStringLiteral("Kivrun"));
    // A minimized window goes by its icon text to assistive technology; it
    // is minimized for the whole of a cast and must not go unnamed then.
    setWindowIconText(windowTitle());
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The form's rounded corners (the title bar's and the status bar's radius).
    CardWindowClip::install(this, 0, 10);
    // Before anything can show a dialog: the port check may already ask.
    mDialogOwner = new DialogOwner(this);
    // A window the client hides stays off the screen, also where a busy
    // window manager maps it after it was hidden.
    new HiddenWindowGuard(this);
    for (QWidget *dialog : std::initializer_list<QWidget *>{
             &mChangeNameDialog, &mTouchTipDialog, &mPasswordDialog, &mAboutDialog,
             &mReconnectDialog, &mCheckPortDialog, &mInstallDriverDialog, &mShortcutDialog}) {
        mDialogOwner->adopt(dialog);
    }
    // The port check's answer, for the start-up's question and the TV mirror's.
    connect(&mCheckPortDialog, &QDialog::finished, this, &OvelaClientMain::portCheckEnded);
    // The shortcut dialog's key capture comes up over the shortcut dialog.
    (new DialogOwner(&mShortcutDialog))->adopt(mShortcutDialog.captureDialog());

    mNetworkDiagnosisDialog = new DialogNetworkDiagnosis(nullptr);
    mDialogOwner->adopt(mNetworkDiagnosisDialog);
    LOG_INFO() << "[netDiag] ovelaclientmain sees NETDIAG_USE_ICMP_PING=1 (heartbeat feed "
                  "disabled)";

    showWelcomePage();
    initDeviceWidgets();
    initSignalSlots();
    adoptDialogs();
    initClientName();

    mConnectingByUser = false;
    QTimer::singleShot(kStartupOneShotMs, this, &OvelaClientMain::onStartupOneShot);

    reportMediaDevices();
    watchSessionLockAndSleep();
    connect(ui->selectTabBarWidget, &SelectTabItemWidget::currentTabChanged, this,
            &OvelaClientMain::onSelectTabChanged);
    logFirewallRule();
    initMirrorBar();
    initKeyboardPaths();
    // Whatever window of the client goes away, and however, the client is
    // never left running with none on screen.
    new LastWindowKeeper(
        this, [this] { return mEndBegun; },
        [this] {
            if (mKeyboardOwner) {
                mKeyboardOwner->bringBack();
            }
        },
        this);
}

OvelaClientMain::OvelaClientMain(BareWindow, QWidget *parent)
    : QMainWindow(parent), mUpdateManager(new UpdateManager(this))
{
    mDialogOwner = new DialogOwner(this);
}

OvelaClientMain::~OvelaClientMain()
{
    // Also for the ends that do not pass the quit step (a restart, the port
    // check's refusal): a log collection ends with its window, within a
    // bound; one that outlasts it is left to the process's end.
    stopLogCollections();
    if (!waitForLogCollections(kLogCollectionEndMs)) {
        LOG_WARN() << "a log collection did not end within" << kLogCollectionEndMs << "ms";
    }
    // A farewell still under way ends within its connect wait; it is a child
    // of the window and must not be destroyed while it runs.
    if (mByebyeThread && mByebyeThread->isRunning()) {
        mByebyeThread->wait();
    }
    // The workers of a connection still open would run on past the window
    // and the application object and take the process down as it exits;
    // nothing they still send reaches a window being destroyed.
    if (mConnectManagerOld) {
        mConnectManagerOld->disconnect(this);
    }
    endConnectionWorkers(WorkerEnd::Now);
    // A cast still ending plugs the virtual monitor out at its end.
    mEndingSessions.joinAll();
    destroyVirtualMonitor();
    // The discovery threads go with the window that started them, and with
    // them their socket on the discovery port.
    for (QThread *discovery : std::initializer_list<QThread *>{mMdns, mMdnsCross}) {
        if (discovery) {
            discovery->disconnect(this);
            delete discovery;
        }
    }
    mMdns = nullptr;
    mMdnsCross = nullptr;
    // So does the local stop listener, and its share of the stop port.
    if (mLocalReceiver) {
        mLocalReceiver->disconnect(this);
        delete mLocalReceiver;
        mLocalReceiver = nullptr;
    }
    // The file server goes with the window that started it and gives its
    // port back.
    if (mFileServer) {
        mg_stop(mFileServer);
        mFileServer = nullptr;
    }
    // The camera monitor's thread must not outlive the window: it would run
    // on while the process tears down what it logs and signals through.
    if (mCameraMonitor) {
        mCameraMonitor->stopThread();
        delete mCameraMonitor;
        mCameraMonitor = nullptr;
    }
    // The last cast's state client outlives stopMirror (the lost-connection
    // wait reads it); its thread must not run on past the application.
    delete mMirrorStateManager;
    mMirrorStateManager = nullptr;
    if (mNetworkDiagnosisDialog) {
        mNetworkDiagnosisDialog->close();
        delete mNetworkDiagnosisDialog;
        mNetworkDiagnosisDialog = nullptr;
    }
    // The window's own dialogs and its casting bar have no parent: they go
    // with it. Left behind, one still shown (the loading dialog of a connect
    // under way) stays up, modal, and takes the keyboard from the next
    // window of the process.
    for (QWidget *orphan :
         std::initializer_list<QWidget *>{mRequestDialog, mLoadingDialog, mMessageDialog,
                                          mInviteDialog, mSaveFileDialog, mMirrorBar}) {
        delete orphan;
    }
    mRequestDialog = nullptr;
    mLoadingDialog = nullptr;
    mMessageDialog = nullptr;
    mInviteDialog = nullptr;
    mSaveFileDialog = nullptr;
    mMirrorBar = nullptr;
    delete ui;
    ui = nullptr;
}

QSize OvelaClientMain::windowSizeForScreenSide(int side)
{
    const double scaled = side * 0.44;
    const int width = scaled > double(kDesignWidth) ? int(scaled) : kDesignWidth;
    return QSize(width, width * kDesignHeight / kDesignWidth);
}

void OvelaClientMain::initDeviceWidgets()
{
    const QSize size = windowSizeForScreenSide(getScreenMaxSide());
    mUiScale = float(size.width() / double(kDesignWidth));
    resize(size);

    mDevicesWidget = new DevicesWidget(ui->widget_devices);
    mDevicesWidget->setScale(mUiScale);
    mHistoryWidget = new HistoryWidget(ui->widget_devices);
    mHistoryWidget->move(0, int(-1000 * mUiScale));
    mNotFoundWidget = new DeviceNotFoundWidget(ui->widget_not_found);
    mNotFoundWidget->setScale(mUiScale);
    // In their pages' layouts, so that they follow the window as the title
    // and bottom bars do (a maximised window, a tiling manager's column).
    ui->widget_devices->layout()->addWidget(mDevicesWidget);
    ui->widget_not_found->layout()->addWidget(mNotFoundWidget);
    // The bars keep their drawn height at the window's smallest size: its
    // minimum is what they and the pages need, not a share of it.
    ui->widget_main_title->setMinimumHeight(int(kTitleBarDesignHeight * mUiScale));
    ui->stackedWidget_buttom->setMinimumHeight(int(kBottomBarDesignHeight * mUiScale));

    applyFormScale();
    initLivePreviewThumbnail();

    ui->selectTabBarWidget->setCurrentSource(SourceTab::Display);
    onSelectTabChanged(ui->selectTabBarWidget->currentTab());
    refreshReceiverCaptions();
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this,
            &OvelaClientMain::updateBottomBar);
}

void OvelaClientMain::initClientName()
{
    if (!CastSettings::getClientName().isEmpty()) {
        return;
    }
    setClientName(QHostInfo::localHostName().left(kClientNameLength));
    mChangeNameDialog.loadName();
    mChangeNameDialog.setModal(true);
    // The window is not shown yet: the dialog comes up over it once it is,
    // or it would open under it and take what the user types.
    mDialogOwner->showOver(&mChangeNameDialog);
}

void OvelaClientMain::adoptDialogs()
{
    for (QWidget *dialog : std::initializer_list<QWidget *>{
             mRequestDialog, mLoadingDialog, mMessageDialog, mInviteDialog, mSaveFileDialog}) {
        mDialogOwner->adopt(dialog);
    }
}

void OvelaClientMain::reportMediaDevices()
{
    std::unique_ptr<char, decltype(&std::free)> text(
        static_cast<char *>(std::calloc(kDeviceInfoBytes, 1)), &std::free);
    if (!text) {
        LOG_ERROR() << "calloc device info error";
        return;
    }
    const int result = DialogInstallDriver::getDeviceClassInfo(kMediaDeviceClass, 0, -1, text.get(),
                                                               kDeviceInfoBytes);
    if (result == 0) {
        LOG_DEBUG() << "audiodeviceInfo = " << QString::fromUtf8(text.get());
    } else {
        LOG_ERROR() << "audiodeviceInfo error" << result;
    }
}

void OvelaClientMain::watchSessionLockAndSleep()
{
    mLoginSession = new LoginSessionMonitor(this);
    connect(mLoginSession, &LoginSessionMonitor::sessionLocked, this,
            &OvelaClientMain::onSystemCloseEvent);
    connect(mLoginSession, &LoginSessionMonitor::aboutToSleep, this,
            &OvelaClientMain::onSystemCloseEvent);
    mLoginSession->start();
}

void OvelaClientMain::onSystemCloseEvent()
{
    if (ui->stackedWidget->currentWidget() == ui->page_connected) {
        LOG_DEBUG() << "nativeEventFilter get close system event,disconnet";
        updateLayoutStatus(codeOf(LayoutStatus::STATUS_DISCONNECTED));
    }
}

void OvelaClientMain::initMirrorBar()
{
    mMirrorBar = new MirrorBar(nullptr);
    const bool audioOn = CastSettings::getCastVolume() > 0;
    mMirrorBar->setPausedState(false);
    mMirrorBar->setAudioState(audioOn);
    mMirrorBar->setElapsedTime(QStringLiteral("00:00"));
    mMirrorBar->hide();
    connect(mMirrorBar, &MirrorBar::signalMirrorBarStatus, this,
            &OvelaClientMain::onMirrorBarStatus);
    mKeyboardOwner = new KeyboardOwner(this, mMirrorBar, [this] { focusPageStart(); });
    // The offer stands in for the window while it asks; declined, the
    // window is back with the keyboard, as from any other step.
    const QPointer<KeyboardOwner> owner = mKeyboardOwner;
    mUpdateManager->setMainWindowSteps(
        [owner] {
            if (owner) {
                owner->hideWhileAsked();
            }
        },
        [owner] {
            if (owner) {
                owner->bringBack();
            }
        });
    ui->actionShareAudioButton->setChecked(audioOn);
    ui->actionShareAudioButton_2->setChecked(audioOn);
    mMirrorBar->setAudioState(audioOn);
}

QPoint OvelaClientMain::getCenterPos(QWidget *dialog) const
{
    const int x = this->x() + (width() - dialog->width()) / 2;
    const int y =
        int(this->y() +
            ((height() - mDialogBottomReserve * double(mUiScale)) - dialog->height()) * 0.5);
    return QPoint(x, y);
}

void OvelaClientMain::focusAddressEntry()
{
    QWidget *page = ui->stackedWidget->currentWidget();
    if (page == ui->page_devices) {
        mDevicesWidget->focusSearchEdit();
    } else if (page == ui->page_not_find_device) {
        mNotFoundWidget->focusInput();
    }
}

void OvelaClientMain::exitApp()
{
    // Every end (the window's, the tray's, the updater's) comes here; a
    // second one while the first runs has nothing left to do.
    if (mEndBegun) {
        return;
    }
    mEndBegun = true;
    LOG_INFO() << "Application exit requested";
    // From here the process ends within a bound, whatever a receiver or a
    // worker does (the program's main sets it; a test's window has none).
    ExitDeadline::arm();
    // A copy started from now on runs by itself, once this one is gone,
    // rather than handing its arguments to this one (a test's window runs
    // in a plain application).
    if (auto *guard = qobject_cast<SingleApplication *>(QCoreApplication::instance())) {
        guard->stopServing();
    }
    // A log download or packing still under way would hold the process
    // past its window; it is cancelled, and the window's end waits for it.
    stopLogCollections();
    if (mMessenger) {
        mMessenger->sendDisconnect();
    }
    stopMirror();
    QCoreApplication::exit(0);
}

void OvelaClientMain::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event)
    exitApp();
}

void OvelaClientMain::ipHistoryItemClickEvent(QString ip)
{
    if (ui->stackedWidget->currentWidget() == ui->page_devices) {
        mDevicesWidget->connectByText(ip);
    } else {
        mNotFoundWidget->connectByText(ip);
    }
}

bool OvelaClientMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &mChangeNameDialog && event->type() == QEvent::Hide) {
        QTimer::singleShot(0, this, &OvelaClientMain::focusPageStart);
    }
    if (event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
        return QMainWindow::eventFilter(watched, event);
    }
    if (liesInside(watched, ui->lp_edit_placeholder_wrap_4)) {
        showChangeNameDialog();
        return true;
    }
    if (liesInside(watched, ui->widget_12)) {
        const QStringList ownAddresses = HardInfoManager::getPhysicalIps();
        const bool heldByOther =
            !mExclusiveDeviceIp.isEmpty() && !ownAddresses.contains(mExclusiveDeviceIp);
        LOG_DEBUG() << "exclusiveBySelf:" << mExclusiveDeviceIp << ownAddresses.join(',')
                    << !heldByOther;
        if (heldByOther) {
            if (!mTipsDialog) {
                mTipsDialog = new DialogTips(this);
                mDialogOwner->adopt(mTipsDialog);
            }
            mTipsDialog->setTipText(tr("Current device is in exclusive fullscreen mode"));
            const QPoint at((width() - mTipsDialog->width()) / 2, qRound(11 * mUiScale));
            mTipsDialog->move(mapToGlobal(at));
            mTipsDialog->showModal();
            QTimer::singleShot(kTipHideMs, mTipsDialog, &QWidget::hide);
        } else {
            requestScreenShareAuthorization();
        }
        return true;
    }
    if (liesInside(watched, ui->widget_17)) {
        emitStatus(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
        return true;
    }
    if (liesInside(watched, ui->widget_47)) {
        mCastPermitted = false;
        if (ui->stackedWidget->currentWidget() == ui->page_select && mHandshake) {
            on_btn_share_stop_clicked();
        }
        ui->stackedWidget->setCurrentWidget(ui->page_connected);
        if (mStartMirror) {
            emit mStartMirror->signalUpdateWindowList();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void OvelaClientMain::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        mDragging = true;
        const QPoint offset = event->globalPos() - pos();
        mDragOffsetX = offset.x();
        mDragOffsetY = offset.y();
        event->accept();
    }
    if (mTenPresses.press()) {
        HelperProcess::openLocalPath(getAppDataPath());
    }
    if (mVoiceWidget && mVoiceWidget->isVisible()) {
        mVoiceWidget->hide();
    }
}

void OvelaClientMain::mouseMoveEvent(QMouseEvent *event)
{
    if (mDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - QPoint(mDragOffsetX, mDragOffsetY));
        event->accept();
    }
}

void OvelaClientMain::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    mDragging = false;
}

void OvelaClientMain::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(10, 10, width() - 20, height() - 20);
    painter.fillPath(path, QBrush(Qt::transparent));
    for (int i = 0; i < 10; ++i) {
        QColor color(0, 0, 0);
        color.setAlpha(int(15 - 1.5 * i));
        painter.setPen(color);
        painter.drawRect(10 - i, 10 - i, width() - 20 + 2 * i,
                         height() - mDialogBottomReserve - 20 + 2 * i);
    }
}
