#pragma once

#include "core/launchtypes.h"
#include "core/netquality.h"
#include "core/pinnedreceiver.h"
#include "discovery/dialogreconnect.h"
#include "discovery/discovereddevice.h"
#include "localservers/dialogcheckport.h"
#include "mainwindow/forms/dialogabout.h"
#include "mainwindow/forms/dialogchangename.h"
#include "mainwindow/layoutstatus.h"
#include "mainwindow/receiverrequestgate.h"
#include "mainwindow/receiverstate.h"
#include "mainwindow/sharepreviewgrabber.h"
#include "mainwindow/tenpressgesture.h"
#include "platform/hardinfomanager.h"
#include "platform/windowhandle.h"
#include "prompts/dialoginstalldriver.h"
#include "prompts/dialogpassword.h"
#include "session/sessionends.h"
#include "settings/dialogshortcut.h"
#include "uikit/dialogtouchtip.h"
#include "uikit/sourcetab.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AfterPaintCall;
class CameraProMonitor;
class ConnectServerHelper;
class DevicesWidget;
class DeviceNotFoundWidget;
class DialogLoading;
class DialogNetworkDiagnosis;
class DialogOwner;
class DialogPublic;
class DialogSaveFile;
class DialogTips;
class DownloadManager;
class FileAnnouncement;
class HistoryWidget;
class IPConnectHistoryWidget;
class LocalCommunicationReceiver;
class LoginSessionMonitor;
class Messenger;
class MirrorBar;
class KeyboardOwner;
class MirrorStateManager;
class QAction;
class ReceiverHeard;
class QActionGroup;
class QDir;
class QLabel;
class QMenu;
class LogTaskStop;
class ZipStreamWriter;
class QParallelAnimationGroup;
class QThread;
class SettingsMenuWidget;
class StartMirror;
class Ui_OvelaClientMain;
class UpdateManager;
class desktop_connect_manager_old;
class desktop_heartbeat;
class desktop_mdns;
class desktop_mdns_cross;
class desktop_preview;
class desktop_preview_control;
class desktop_preview_v2;
class desktop_rtsp;
struct mg_context;
enum class MirrorBarStatus : int;
class widget_voice;

// The one main window and the hub of the client: it owns or reaches every
// dialog, view, worker thread and session object, and turns what happens into
// layout codes (signalNotifyStatus). GUI thread only. The destructor ends
// what would otherwise run on past it: the connection's workers, the
// discovery threads, the camera monitor, the file server, the virtual monitor
// and the last cast's state client; it deletes its parentless dialogs, the
// casting bar, the network diagnosis dialog and the form. The other objects
// it creates without a parent (the local listener, the receiver views until
// a port check replaces them, the download manager, heap timers) live until
// the process ends.
//
// The slots are declared in one fixed order and connected by member pointer,
// so a renamed signal or slot fails to build.
class OvelaClientMain : public QMainWindow
{
    Q_OBJECT
public:
    // What a cast shares: the whole desktop, the extended screen (a virtual
    // second monitor), the dual screen, or one application window.
    enum class ShareType { Screen = 0, Extended = 1, Dual = 2, Window = 3 };
    // The kind of the pending permission request; None before the first.
    enum class RequestType { None = -1, ShareScreen = 0, TvMirror = 1, FullScreen = 2, File = 3 };

    explicit OvelaClientMain(QWidget *parent = nullptr);
    ~OvelaClientMain() override;

    void dealStartArgs(int argc, char **argv);
    void dealInstanceMessage(const QString &text);
    // The person asked for the window (the client started, or started
    // again): on screen with the keyboard.
    void bringBackWithKeyboard();

    const ShortcutInfor &launchRequest() const { return mLaunchRequest; }
    void resetLaunchRequest();

    // The point that centres `dialog` over the window, vertically within the
    // window's height less the bottom reserve; screen coordinates, unclamped.
    QPoint getCenterPos(QWidget *dialog) const;
    // The window size for a screen whose longer side is `side`, and its UI
    // scale (width / 960).
    static QSize windowSizeForScreenSide(int side);

    // Settings accessors. Each opens its INI file afresh (settings.ini, or
    // Kivrun.ini for the client name and the hotkey), so any thread may call
    // them and the next read anywhere sees a write. Missing keys read as their
    // defaults, text that is not a number as 0; writes are not checked.
    static int getScreenMaxSide();
    static bool getComplexNetworkSupport(); // true only for the value 1
    static int getDesktopShortcut();
    static int getInvateCastAutoAccept();
    static int getTouchBackEnable();
    static QString getPauseCastShortcut(); // "Ctrl+P" when empty
    static void setClientName(const QString &name);
    static void setComplexNetworkSupport(int value);
    static void setLanguage(const QString &code);
    static void setDesktopShortcut(int value);
    static void setDualScreenMirrorEnable(int value);
    static void setHardwareEncode(int value);
    static void setInvateCastAutoAccept(int value);
    static void setExtendScreenEnable(int value);
    static void setTouchBackEnable(int value);
    static void setTvmirrorCrossNetworkMode(int value);
    static void setVirtualAudioEnable(int value);
    static void setSettingsValue(const QString &key, const QVariant &value);

    // Reads the pinned receiver into mPinnedReceiver (once, at start-up).
    void loadPinnedReceiver();
    const PinnedReceiver &pinnedReceiver() const { return mPinnedReceiver; }

    // Installs the virtual audio device when it is missing; true when the
    // installer was started.
    bool installVirtualAudioDriver();

    // The IPv4 address whose hardware address is `mac` in the neighbour
    // table (/proc/net/arp), or empty; both sides compared normalised.
    static QString findIpByMac(const QString &mac);

    // Reconnects to the pinned receiver, once per run.
    void connectLastDevice();
    void showWelcomePage();
    // Puts the keyboard focus into the address entry of the page in view.
    void focusAddressEntry();

    // Scales the form's fonts and fixed sizes by the UI scale, then sets up
    // the action bars.
    void applyFormScale();
    void initActionBars();

    // What tests and neighbours read.
    float uiScale() const { return mUiScale; }
    int layoutStatus() const { return codeOf(mLayoutStatus); }
    // The entries of a page of the main stack in reading order; each entry
    // stands for itself and what lies below it.
    QList<QWidget *> pageControls(QWidget *page) const;
    bool isConnectingByUser() const { return mConnectingByUser; }
    Ui_OvelaClientMain *form() const { return ui; }
    const QTimer &thumbnailTimer() const { return mThumbnailTimer; }
    const QTimer &castTimer() const { return mCastTimer; }
    const QTimer &tvMirrorTimer() const { return mTvMirrorTimer; }
    const QTimer &staleCheckTimer() const { return mStaleCheckTimer; }
    QTimer *networkCheckTimer() const { return mNetworkCheckTimer; }
    QTimer *connectRetryTimer() const { return mConnectRetryTimer; }
    DialogChangeName &changeNameDialog() { return mChangeNameDialog; }
    DialogAbout &aboutDialog() { return mAboutDialog; }
    DialogShortcut &shortcutDialog() { return mShortcutDialog; }
    DevicesWidget *devicesWidget() const { return mDevicesWidget; }
    LoginSessionMonitor *loginSessionMonitor() const { return mLoginSession; }
    const ReceiverState &receiverState() const { return mServerState; }
    const ConnectedServer &connectedServer() const { return mConnectedServer; }
    int productType() const { return mProductType; }
    RequestType requestType() const { return mRequestType; }
    bool isCastPermitted() const { return mCastPermitted; }
    QString exclusiveDeviceIp() const { return mExclusiveDeviceIp; }
    QString downloadUrl() const { return mDownloadUrl; }
    QTimer *requestTimer() const { return mRequestTimer; }
    QTimer *inviteTimer() const { return mInviteTimer; }
    DialogPublic *messageDialog() const { return mMessageDialog; }
    DialogPublic *requestDialog() const { return mRequestDialog; }
    DialogPublic *inviteDialog() const { return mInviteDialog; }
    DialogLoading *loadingDialog() const { return mLoadingDialog; }
    DialogOwner *dialogOwner() const { return mDialogOwner; }
    KeyboardOwner *keyboardOwner() const { return mKeyboardOwner; }
    DialogPassword &passwordDialog() { return mPasswordDialog; }
    Messenger *messenger() const { return mMessenger; }
    desktop_heartbeat *heartbeat() const { return mHeartbeat; }
    desktop_connect_manager_old *connectManagerOld() const { return mConnectManagerOld; }
    // The farewell thread of the last legacy disconnect, null once it ended.
    QThread *byebyeThread() const { return mByebyeThread; }
    quint32 lastRestartTick() const { return mLastRestartTick; }
    // The view that the TV-mirror steps steer; tests put their own in place.
    desktop_preview_control *previewControl() const { return mPreviewControl; }
    void setPreviewControl(desktop_preview_control *control) { mPreviewControl = control; }

signals:
    void signalNotifyStatus(int status);
    void report_connected_signal();

public slots:
    void exitApp();
    void OnWindowMirrorSelected(HWND window);
    void deviceAvailableList(DiscoveredDeviceBatch devices);
    void crossDeviceAvailableList(DiscoveredDeviceBatch devices);
    void on_btn_voice_clicked();
    void showSettingsPanel(QWidget *anchor);
    void onSettingsMenuActionTriggered(int action);
    void showChangeNameDialog();
    void dealVolume(int value);
    void onActionShareAudioClicked(bool checked);
    void on_btn_close_clicked();
    void on_btn_min_clicked();
    void on_clicked_connect_device(QString ip, bool isPro, QString name, bool havePassword,
                                   bool byIp, bool isPreviewV2Version, bool isProVersion,
                                   QString pincode, bool byCmd, bool isWindows, int product_type);
    void on_clicked_connect_device(QString ip, bool isPro, QString name, bool havePassword,
                                   bool byIp, bool isPreviewV2Version, bool isProVersion,
                                   QString pincode, bool byCmd, bool isWindows);
    void saveConnectData(QString ip, bool isPro, QString name, bool havePassword, bool byIp);
    void startConnectDevices(QString ip, bool isPro, QString name, bool havePassword,
                             bool isPreviewV2Version, QString password, bool isWindows);
    void updateLayoutStatus(int status);
    void updateLoading(QString text);
    void checkNetwork();
    void dealCMD(short cmd, short value);
    void dealCMD(short cmd, QString text);
    void dealCMD(short cmd);
    void on_btn_settings_2_clicked();
    void startMirror();
    void stopMirror();
    void playFile();
    void on_btn_screen_share_clicked();
    void requestScreenShareAuthorization();
    void bringBackUnlessShown();
    void startSelectedSharingWithoutAuthorization();
    void on_btn_tv_mirror_clicked();
    void on_btn_disconnect_device_clicked();
    void mirroringStatus(int status);
    void on_btn_share_stop_clicked();
    void on_btn_share_pause_clicked(bool checked);
    void showMessage(QString title, QString text);
    void requestTimeoutEvent();
    void cancelRequestEvent();
    void denyInviteCastEvent();
    void allowInviteCastEvent();
    void requestInviteCastTimoutEvent();
    void restoreMainWindow();
    void systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void showAboutDialog();
    void disconnectServer();
    void changeNameEvent();
    void enterIPErrorEvent();
    void showEmptyEvent();
    void showHistoryEvent(bool show);
    void updateFullScreenUI();
    void on_btn_fullscreen_clicked();
    void setMirrorScreen();
    void setExtendScreen();
    void setDualScreenMirror();
    void setAppScreen();
    void onLanguageTriggered();
    void connectManagerUpdateUI(int status);
    void showIPConnectHistoryEvent(QString input);
    void hideIPConnectHistoryEvent();
    void ipHistoryItemClickEvent(QString ip);
    void devicesWidgetConnecttingEvent();
    void dismissLoadingDialogEvent();
    void connectLimitEvent();
    void connectFailedRetryEvent();
    void inviteCastAcceptEvent();
    void inviteCastNeedAuthEvent();
    void cancelReconnectEvent();
    void onHeartbeatRttUpdated(int rttMs);
    void refreshNetworkIndicatorIfStale();
    void onMirrorStatsUpdated(int frameCount, int fpsTarget, int avgSendTimeMs, int bitrateKBps);
    void checkUpdateEvent();
    void alreadyNewestVerson();
    void newVersionEvent();
    void doSayByebye();
    void on_btn_shortcut_clicked();
    // Runs the virtual audio installation first, then flips
    // "virtual_audio_enable" (1 when it reads 0, else 0).
    void enableVirtualSound();
    void openDrawBoard(bool open);
    // Flips "touch_back_enable" (1 when it reads 0, else 0) and gTouchAble
    // with it.
    void enableTouchBack();
    void shortCutKeyPressedCtrlE();
    void shortCutKeyPressedCtrlP();
    void on_btn_upload_clicked();
    void shortCutKeyMute();
    void dealServerStopPreview();
    void updaterNetworkErrorEvent();
    void on_btn_doc_clicked();
    void doPlayFile();
    void shortCutSetting();
    void showLogDir();
    void disableHeartbeatSecends();
    void on_btn_draw_clicked();
    void on_btn_camera_clicked();
    void camera_connected_slot();
    void camera_disconnect_slot();
    void report_camera_exit_slot();
    void camera_support_slot(bool available);
    void dealDizuRequestAgain();
    void camera_restart_slot();
    void slotFirstTouch();
    void slotRepairTouch();
    void onSelectTabChanged(int type);
    void onFrameInfoChanged(int frameWidth, int frameHeight, bool isPortrait);
    void mousePressSlot(int x, int y);

protected:
    // A window without its construction steps (no form, no workers): for
    // tests of the form alone, which set the form up on it themselves.
    struct BareWindow {
    };
    explicit OvelaClientMain(BareWindow, QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab follow the reading order, also through controls
    // made since the page showed (a receiver found, a window listed).
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Construction steps.
    void connectFormButtons();
    void initDeviceWidgets();
    void initClientName();
    void adoptDialogs();
    void reportMediaDevices();
    void watchSessionLockAndSleep();
    void initMirrorBar();
    // The keyboard's ways through the window: focus marks, the Tab chain in
    // reading order and the focus put on each page's first control.
    void initKeyboardPaths();
    // The Tab chain's entries in reading order: the title bar, the pages,
    // the bottom bars.
    QList<QWidget *> readingOrder() const;
    // Orders the chain again (the chooser fills itself later) and gives
    // the page in view's first control the focus.
    void focusPageStart();
    // Tells a screen reader of a change of the cast: on the casting bar
    // while it shows, else on the window.
    void announce(const QString &text);
    // "Sharing stopped", whatever road the stop took: a notification only,
    // since the window comes back with the keyboard and is read then.
    void announceStop();
    void onStartupOneShot();
    // The welcome page gives way to the device list once, 3 s after start.
    void leaveWelcomePage();
    // A session lock or a suspend: disconnects while the connected page shows.
    void onSystemCloseEvent();

    // The wiring step and its parts.
    void initSignalSlots();
    void startDiscovery();
    void connectReceiverHelper();
    // The TV mirror's two views, made and connected in one step: the still
    // view, and `mirrorView` as the mirror view (the form's, or a window of
    // its own after a port check). Views they replace are stopped and
    // deleted, the form's excepted.
    void initReceiverViews();
    void makeReceiverViews(desktop_preview_v2 *mirrorView);
    // The view the connected receiver is steered through: the mirror view
    // for a receiver with the newer view, else the still view.
    void chooseReceiverView();
    void initRequestDialogs();
    void buildHistoryAnimations();
    void connectButtonsAndTiles();
    void installCardFilters();
    void initPageTimers();
    void buildFullscreenStyles();
    void connectHistoryAndUpdates();
    void startNetworkChecks();
    void buildVolumeStyles();
    void initUpdateDownload();

    // Steps of other parts of the window, called from the wiring.
    void resetServerState();
    void checkPortsAndServer();
    // After a port check that ended with the ports free: the built-in
    // receiver listens on them.
    void takeFreedPorts();
    void initMenus();
    void updateBottomBar();
    void refreshSharePreview();
    void refreshCastClock();
    void refreshTvMirrorClock();
    void stopTvMirrorClock();
    void tickCastClock();
    void tickTvMirrorClock();
    // "mm:ss", two digits each at least.
    static QString clockText(int seconds);
    void initLivePreviewThumbnail();
    void refreshReceiverCaptions();
    void restorePagesAfterRequest();
    void resetNetworkQuality();
    void onTvMirrorReturn();
    void onTvMirrorStop();
    void onDownloadStart();
    void onDownloadError();
    void onDownloadFinish(const QString &path);

    // Steps of the layout states.
    // The signal carries the code as an int (see layoutstatus.h).
    void emitStatus(LayoutStatus status) { emit signalNotifyStatus(int(status)); }
    void runLayoutAction(LayoutStatus status);
    void showReceiverLabels();
    // The connected page's "Connected" badge: shown only once the receiver
    // has confirmed the connection and its name and address are on the page
    // (a launch shows the page while it still connects).
    void showConnectedBadge(bool shown);
    void returnToConnectedPage();
    void recentreOnPrimary();
    void setPausedUi(bool paused);
    void clearLivePicture();
    bool isWaitingApproval() const;
    void showDeniedPage();
    // A refused or unanswered request, wherever it showed: the denied page
    // (refused) or the message `why`, and its dialog or safe-mode view gone.
    void endUnansweredRequest(const QString &why, bool denied);
    // Back to the connected page, whatever showed before the request.
    void leaveRequestPages();
    // The denied page's buttons: back to the connected page, or the same
    // request once more.
    void leaveDeniedPage();
    void repeatDeniedRequest();
    void showCastRequestWaiting(const QString &title, const QString &text);
    void startTvMirrorClock();
    bool previewOpen() const;
    void onConnected();
    void onStartMirrorAsked();
    void onMirrorSuccess();
    void onNetworkLost();
    void onNetworkBack();
    void askFullScreen();
    void requestTvMirror();
    // The TV mirror's steps once the port check (when one was asked) has
    // ended with the ports free.
    void tvMirrorPortCheckEnded(int result);
    void openTvMirrorForReceiver();
    // Which question the port check answers: the start-up's or the TV
    // mirror's, asked of the receiver at mPortCheckReceiver.
    enum class PortCheckFor { None, Startup, TvMirror };
    void portCheckEnded(int result);
    PortCheckFor mPortCheckFor = PortCheckFor::None;
    QString mPortCheckReceiver;
    void openTvMirrorView(bool noToolbar);
    void answerRequest(LayoutStatus status);
    void inviteCast(LayoutStatus status);
    // A receiver's invitation and file offer, put to the person once.
    void offerInvitation(const QString &inviter);
    void sendInviteAnswer(int status);
    void offerFile(const QString &url);
    void restartCast();
    // The restart itself, once its second has passed.
    void restartCastNow();
    void followViewControl();
    void onReceiverModeReport();
    // The layout codes' steps, each in the file of its concern.
    void onConnectTimedOut();
    void onDisconnected();
    void showConnectingDialog();
    void onMirrorFailed();
    void onMirrorPaused();
    void onMirrorResumed();
    // A stop by the bar or the page (the person), or by the receiver (its
    // heartbeat's stop command), which takes no keyboard from another program.
    void onMirrorStopped(bool byReceiver);
    void onReceiverAskedToCast();
    void onHotkeyStop();
    void onClientRenamed();
    void onReceiverRenamed();
    void cancelFullScreenAtReceiver();
    // Steps that other parts of the window fill in.
    void refreshLaunchShortcut();
    bool isServerAppRunning() const;
    void updateTVMirrorUI();
    void startCameraMonitor();
    void shareFile();
    void offerFileDownload();
    // Opens the save dialog for one offer without waiting for it (false
    // without a dialog); fileOfferFinished answers the receiver when the
    // dialog ends (1 taken, 2 not), and the next offer waiting follows.
    bool askFileDownload(const QString &url);
    void fileOfferFinished(int result);
    void offerNextFile();
    // The receiver's questions still open (its file offer, its invitation)
    // closed without an answer: the connection that asked them has ended.
    void dropReceiverQuestions();
    void runLaunchAction();
    // The pause of state 8, 300 ms later (only while the state is still 8).
    void pauseMirrorStep();
    void leaveNotFoundPage();
    // The address a person is typing follows them from one page's entry
    // field to the other's when the list's change switches the page.
    static void carryTypedAddress(QWidget *fromPage, QWidget *toPage);
    // Connecting and disconnecting.
    bool refuseConnect(const QString &message, bool byIp);
    // A connect that waits for the receiver's password prompt.
    struct PasswordConnect {
        QString ip;
        bool isPro = false;
        QString name;
        bool byIp = false;
        bool isPreviewV2Version = false;
        bool byCmd = false;
        bool isWindows = false;
    };
    void passwordPromptAnswered(bool accepted);
    void finishPasswordConnect(const PasswordConnect &attempt, bool accepted);
    std::optional<PasswordConnect> mPasswordConnect;
    // The one end of a connection's workers: the moderator channel, the
    // legacy keep-alive and the heartbeat, in this order, the channel and
    // the heartbeat cut off from the window before they stop. The channel
    // is deleted on the next turn of the event loop, as it may be what
    // reported the end, unless the window is being destroyed and no such
    // turn comes.
    enum class WorkerEnd { Deferred, Now };
    void endConnectionWorkers(WorkerEnd end = WorkerEnd::Deferred);
    // Each ends one worker of the current connection (stopped and deleted).
    void dropModeratorChannel(WorkerEnd end);
    void dropKeepAlive();
    void dropHeartbeat();
    void endByReceiver();
    static void sayByebyeTo(const QString &ip, const QString &clientName);

    Ui_OvelaClientMain *ui = nullptr;
    float mUiScale = 1.0f;
    QImage mScreenPicture;
    DevicesWidget *mDevicesWidget = nullptr;
    DeviceNotFoundWidget *mNotFoundWidget = nullptr;
    widget_voice *mVoiceWidget = nullptr;
    desktop_mdns *mMdns = nullptr;
    desktop_mdns_cross *mMdnsCross = nullptr;
    SettingsMenuWidget *mSettingsMenu = nullptr;
    ShareType mShareType = ShareType::Screen;
    DialogChangeName mChangeNameDialog;
    DialogTouchTip mTouchTipDialog;
    int mDragOffsetX = 0;
    int mDragOffsetY = 0;
    bool mDragging = false;
    DialogPassword mPasswordDialog;
    QTimer *mConnectRetryTimer = nullptr;
    Messenger *mMessenger = nullptr;
    QTimer *mNetworkCheckTimer = nullptr;
    HardInfoManager mHardInfo;
    QString mNetworkText;
    bool mNetworkUp = true;
    LayoutStatus mLayoutStatus = LayoutStatus::STATUS_NONE;
    ConnectedServer mConnectedServer;
    MirrorStateManager *mMirrorStateManager = nullptr;
    desktop_rtsp *mHandshake = nullptr;
    SourceTab mShareSource = SourceTab::None;
    desktop_preview_v2 *mPreviewV2 = nullptr;
    desktop_preview *mPreview = nullptr;
    desktop_preview_control *mPreviewControl = nullptr;
    DialogPublic *mRequestDialog = nullptr;
    QTimer *mRequestTimer = nullptr;
    QWidget *mPageBeforeRequest = nullptr;
    QWidget *mStatusPageBeforeRequest = nullptr;
    RequestType mRequestType = RequestType::None;
    // How long a permission request waits for the receiver's answer.
    static constexpr int kRequestTimeoutMs = 11000;
    bool mCastPermitted = false;
    QString mExclusiveDeviceIp;
    // Keeps every dialog of the window transient for it and above it.
    DialogOwner *mDialogOwner = nullptr;
    DialogTips *mTipsDialog = nullptr;
    DialogPublic *mInviteDialog = nullptr;
    QTimer *mInviteTimer = nullptr;
    // One invitation dialog for a receiver that repeats its invitation.
    ReceiverRequestGate mInviteGate;
    DialogPublic *mMessageDialog = nullptr;
    DialogAbout mAboutDialog;
    DialogNetworkDiagnosis *mNetworkDiagnosisDialog = nullptr;
    DialogLoading *mLoadingDialog = nullptr;
    HistoryWidget *mHistoryWidget = nullptr;
    QParallelAnimationGroup *mShowHistoryAnimation = nullptr;
    QParallelAnimationGroup *mHideHistoryAnimation = nullptr;
    QString mFullscreenExitStyle;
    QString mFullscreenEnterStyle;
    desktop_connect_manager_old *mConnectManagerOld = nullptr;
    DialogReconnect mReconnectDialog;
    int mDialogBottomReserve = 150;
    IPConnectHistoryWidget *mIpHistoryWidget = nullptr;
    quint32 mLastRestartTick = 0;
    // A cast restart waiting for its second since the one before.
    QTimer mRestartTimer;
    // Sessions asked to end and still ending, off the window's thread.
    SessionEnds mEndingSessions;
    // When the connected receiver was last heard, on any channel; one per
    // connection, shared with its channels and its casts.
    std::shared_ptr<ReceiverHeard> mReceiverHeard;
    UpdateManager *mUpdateManager = nullptr;
    ShortcutInfor mLaunchRequest;
    ConnectServerHelper *mConnectServerHelper = nullptr;
    desktop_heartbeat *mHeartbeat = nullptr;
    QString mLocalIp;
    int mNetworkCheckCount = 0;
    QString mVolumeStyle;
    QString mMuteStyle;
    int mProductType = -1;
    DialogCheckPort mCheckPortDialog;
    bool mPortConflict = false;
    LocalCommunicationReceiver *mLocalReceiver = nullptr;
    DialogInstallDriver mInstallDriverDialog;
    int mFileServerPort = 8989;
    DialogShortcut mShortcutDialog;
    StartMirror *mStartMirror = nullptr;
    DownloadManager *mDownloadManager = nullptr;
    QString mDownloadUrl;
    // One save dialog for each file a receiver offers, however often it asks.
    // A file offer that is not taken up is answered 2.
    ReceiverRequestGate mFileOfferGate{2};
    DialogSaveFile *mSaveFileDialog = nullptr;
    // The offer the save dialog shows (empty when it shows none).
    QString mOfferedUrl;
    bool mDownloading = false;
    bool mDrawBoardOpen = false;
    // Set once exitApp has begun: nothing starts a cast after that.
    bool mEndBegun = false;
    desktop_preview_v2 *mStandaloneViewer = nullptr;
    CameraProMonitor *mCameraMonitor = nullptr;
    QTimer *mCameraRestartTimer = nullptr;
    QTimer *mCameraConnectedTimer = nullptr;
    QLabel *mLivePreviewLabel = nullptr;
    QTimer mThumbnailTimer;
    QTimer mCastTimer;
    int mCastSeconds = 0;
    QTimer mTvMirrorTimer;
    int mTvMirrorSeconds = 0;
    LoginSessionMonitor *mLoginSession = nullptr;
    bool mFirstTouchTip = true;
    QTimer mStaleCheckTimer;
    PinnedReceiver mPinnedReceiver;
    bool mConnectingByUser = false;
    MirrorBar *mMirrorBar = nullptr;
    // Where the keyboard goes, and the window's own state; a child of the
    // window.
    KeyboardOwner *mKeyboardOwner = nullptr;
    TenPressGesture mTenPresses;
    ReceiverState mServerState;
    QString mByebyeIp;
    // Waited for by the destructor while it still connects or writes.
    QPointer<QThread> mByebyeThread;
    HWND mShareHwnd = 0;
    // Launch requests: the parser, the launch connect, the pinned-receiver
    // fallback, the action at state 3 and the desktop shortcut.
public:
    // Reads one launch argument into `request`; `index` is only logged.
    static void parseLaunchArgument(ShortcutInfor &request, const QString &argument, int index);
    // Writes the desktop shortcut (ShortcutUtils::createShortcutWithInfor
    // unless a test replaces it).
    using ShortcutWriter =
        std::function<bool(const ConnectedServer &, const ShortcutInfor &, bool)>;
    void setShortcutWriter(ShortcutWriter writer) { mShortcutWriter = std::move(writer); }

private:
    void launchConnect();
    void pinnedReceiverFallback();
    void runPendingLaunchAction();
    ShortcutWriter mShortcutWriter;

    // Receiver view, TV mirror and camera control.
public:
    // Where the embedded TV-mirror view goes for a frame of frameWidth x
    // frameHeight in a container of `container` (origin 0, 0).
    static QRect fitFrame(int frameWidth, int frameHeight, bool isPortrait, const QSize &container);
    void refreshSelectScreenshot();
    void clearSharePreview(const QString &reason);
    // What the thumbnail pictures now: the shared window or screen area.
    SharePreviewGrabber::Request sharePreviewRequest() const;
    void releaseWhenLeft(SharePreviewGrabber *grabber, QWidget *page);
    // The window the thumbnail follows: the one handed to the running cast,
    // else the one chosen for the next.
    HWND sharePreviewWindow() const { return mCastingHwnd != 0 ? mCastingHwnd : mShareHwnd; }
    QLabel *livePreviewLabel() const { return mLivePreviewLabel; }
    CameraProMonitor *cameraMonitor() const { return mCameraMonitor; }
    desktop_preview_v2 *cameraView() const { return mStandaloneViewer; }
    // The TV mirror's two views now (the form's mirror view until a port
    // check replaced it).
    desktop_preview *stillView() const { return mPreview; }
    desktop_preview_v2 *mirrorView() const { return mPreviewV2; }
    QTimer *cameraConnectedTimer() const { return mCameraConnectedTimer; }
    // Tests: what is shared, and the session that casts it (not owned).
    void setShareTarget(ShareType shareType, HWND shareWindow, desktop_rtsp *session);
    void refreshSharePreviewNow() { refreshSharePreview(); }

private:
    void showSharePreview(const QImage &picture);
    // The TV-mirror view's own ends (the receiver's stop, no picture after
    // its retries) reach the window: it leaves the mirror page with them.
    void connectTvMirrorEnds(desktop_preview_v2 *view);
    void leaveEndedTvMirror();
    // No picture came after the view's retries: the page goes, with a word.
    void endSilentTvMirror();
    // The still view keeps clear of the window's controls while it shows.
    void placeStillViewBesideWindow(desktop_preview *view);
    // A view closed by the user: the receiver's next two view-control
    // reports are not followed.
    void quietenMirrorControl();
    // The mirror page's Stop Mirroring, for the view in use.
    void stopTvMirrorFromMirrorPage();
    // The mirror page's Full Screen, for the view that runs (none: nothing).
    void toggleTvMirrorFullScreen();
    // Where the still view may lie while the mirror page shows: the screen
    // left of the page's controls and above the bottom bar, and the screen
    // beside, above and below the window; nothing while another page shows
    // or the window is hidden.
    QVector<QRect> stillViewAreas() const;
    std::unique_ptr<SharePreviewGrabber> mSharePreviewGrabber;
    // The select page's desktop picture, read and fitted on a thread of its
    // own and shown when it comes back; a refresh asked while one runs is
    // made when that one is in.
    void showSelectScreenshot(const QImage &picture);
    std::unique_ptr<SharePreviewGrabber> mSelectScreenshotGrabber;
    bool mSelectScreenshotAgain = false;
    // The refresh waits for the page's next paint, at most this long.
    void requestSelectScreenshot();
    static constexpr int kSelectShotLatestMs = 300;
    QPointer<AfterPaintCall> mSelectScreenshotCall;

    // File sharing: state 39 and 40, the file server and the announcement.
public:
    // The MIME type of a file suffix (without its dot, any case); empty
    // when the table has none.
    static QString mimeTypeForSuffix(const QString &suffix);
    // The file chooser of doPlayFile, opened without blocking: `answer` is
    // called once with the chosen path, empty on cancel, now or later. Tests
    // answer it; by default the toolkit's dialog.
    using FileChooser =
        std::function<void(const QString &caption, const QString &folder, const QString &filter,
                           std::function<void(const QString &path)> answer)>;
    void setFileChooser(FileChooser chooser) { mFileChooser = std::move(chooser); }
    void startFileServer();
    int fileServerPort() const { return mFileServerPort; }
    // Tests: where the port search begins.
    void setFileServerPort(int port) { mFileServerPort = port; }
    bool hasFileServer() const { return mFileServer != nullptr; }
    QString sharedFilePath() const { return QString::fromUtf8(mSharedFilePath); }
    DownloadManager *downloadManager() const { return mDownloadManager; }
    DialogSaveFile *saveFileDialog() const { return mSaveFileDialog; }

private:
    void announceFile(const QString &path);
    // A receiver that has left can no longer fetch the last file.
    void clearSharedFile();
    mg_context *mFileServer = nullptr;
    FileAnnouncement *mFileAnnouncement = nullptr;
    QByteArray mSharedFilePath;
    FileChooser mFileChooser;
    // The file chooser is open.
    bool mChoosingFile = false;

    // Start-up checks and maintenance.
public:
    // The fixed modern system answers every version gate (true).
    static bool isWin8OrLater();
    // Starts a new copy of the client with "--restart" and quits; when it
    // cannot be started this copy goes on.
    void restartApplication();
    // A process other than this one whose executable's base name is exeName.
    static bool isOtherInstanceRunning(const QString &exeName);
    bool portConflict() const { return mPortConflict; }
    // Seams for tests: what restartApplication starts (empty: this
    // executable), where the neighbour table and the remote helper script are
    // looked for (empty: /proc/net/arp, the program folder), and what runs the
    // script with elevated rights (empty: pkexec, when installed).
    static void setRestartProgram(const QString &program);
    static void setNeighbourTablePath(const QString &path);
    static void setRemoteHelperFolder(const QString &folder);
    static void setElevationProgram(const QString &program);
    // How the port check's Cancel asks the application to end, a moment
    // later: QCoreApplication::exit(code) unless a test set its own (empty:
    // that again). A test process goes on with more cases after it.
    static void setQuitRequest(std::function<void(int code)> request);

private:
    static std::function<void(int code)> sQuitRequest;
    static QString sRestartProgram;
    static QString sNeighbourTablePath;
    static QString sRemoteHelperFolder;
    static QString sElevationProgram;

    // Tray icon, menus and language.
public:
    QSystemTrayIcon *trayIcon() const { return mTrayIcon; }
    SettingsMenuWidget *settingsMenu() const { return mSettingsMenu; }

private:
    void initLanguageMenu();
    void initShortcutMenu();
    void initEncodeMenu();
    void checkCurrentLanguage();
    QSystemTrayIcon *mTrayIcon = nullptr;
    QMenu *mTrayMenu = nullptr;
    QAction *mDeviceNameAction = nullptr;
    QAction *mShortcutAction = nullptr;
    QAction *mAboutAction = nullptr;
    QAction *mGetLogAction = nullptr;
    QAction *mOpenAction = nullptr;
    QAction *mExitAction = nullptr;
    QActionGroup *mInviteGroup = nullptr;
    QMenu *mInviteCastMenu = nullptr;
    QAction *mAutoAcceptAction = nullptr;
    QAction *mNotifyAction = nullptr;
    QAction *mVirtualSoundAction = nullptr;
    QAction *mTouchBackAction = nullptr;
    QMenu *mShortcutMenu = nullptr;
    QActionGroup *mShortcutGroup = nullptr;
    QActionGroup *mEncodeGroup = nullptr;
    QAction *mSoftwareEncodeAction = nullptr;
    QAction *mHardwareEncodeAction = nullptr;
    QMenu *mEncodeMenu = nullptr;
    QActionGroup *mLanguageGroup = nullptr;
    QMenu *mLanguageMenu = nullptr;

    // Receiver log download and incoming files.
public:
    // The receiver's log service: its port (8000). A transfer ends when a
    // whole window of 30 s, from the request on, brings fewer than 4 KiB
    // (a silent receiver, or one that drips bytes); tests shorten both.
    static constexpr int kServerLogPort = 8000;
    static constexpr int kServerLogWindowMs = 30000;
    static constexpr qint64 kServerLogMinimumBytes = 4096;
    static void setServerLogTimeoutMs(int ms);
    static void setServerLogMinimumBytes(qint64 bytes);
    // The largest receiver archive that is stored (64 MiB); a larger one is
    // stopped, with an Error line, and nothing of it is kept.
    static constexpr qint64 kServerLogCapBytes = qint64(64) * 1024 * 1024;
    static void setServerLogCapBytes(qint64 bytes);
    bool isDownloading() const { return mDownloading; }

private:
    static void deleteOldServerLogs();
    static void cleanDataFolder(const QString &dataFolder);
    // The pool task: touches nothing of the window, and the dialog only on
    // the GUI thread. `stop` is asked for by the person's Cancel on the
    // loading page and by the client's quit.
    static void downloadServerLog(const QPointer<DialogLoading> &dialog, const QString &receiverIp,
                                  const std::shared_ptr<LogTaskStop> &stop);
    // Skipped, or given up between pieces, once the client is quitting.
    static void packClientLogs(const std::shared_ptr<LogTaskStop> &stop);
    static void addDirToZip(ZipStreamWriter &zip, const QDir &dir, const QString &prefix);
    // The quit step's part: every running collection is stopped (its
    // download aborted, its packing given up); the window's end waits for
    // them within a bound.
    static void stopLogCollections();
    static bool waitForLogCollections(int ms);
    static constexpr int kLogCollectionEndMs = 1500;

    // Casting control.
public:
    bool isCasting() const { return mHandshake != nullptr; }
    desktop_rtsp *castingSession() const { return mHandshake; }
    MirrorBar *mirrorBar() const { return mMirrorBar; }
    DialogReconnect &reconnectDialog() { return mReconnectDialog; }
    const DialogTouchTip &touchTipDialog() const { return mTouchTipDialog; }
    ShareType shareType() const { return mShareType; }
    HWND shareWindow() const { return mShareHwnd; }
    HWND castingWindow() const { return mCastingHwnd; }
    QMenu *languageMenu() const { return mLanguageMenu; }
    SourceTab lastShareTab() const { return mShareSource; }

private:
    void onMirrorBarStatus(MirrorBarStatus status, bool checked);
    // Casts a whole screen (the desktop, the extended or the dual screen);
    // the two screen settings follow the choice.
    void selectScreenShare(ShareType shareType);
    void connectWindowChooser();
    void applySourceByTab();
    SourceTab currentSourceTab() const;
    // The tab that shows a cast of `shareType` (a whole screen is the
    // Extend tab's while the extended screen is on).
    static SourceTab sourceTabFor(ShareType shareType, bool extendScreenEnabled);
    bool isFullScreenState() const;
    void setShareAudioLook(bool on);
    // The live-preview page's Stop Sharing and Switch Source, and the
    // Disconnect buttons of the select and live-preview pages (a running
    // cast stops first).
    void stopSharingFromLivePreview();
    void switchShareSource();
    // A cast runs and it casts one window (not a screen).
    bool isCastingWindow() const;
    void disconnectFromSelectPage();
    void disconnectFromLivePreview();
    HWND mCastingHwnd = 0;
    // Counts casts; a status carries the count of the cast that sent it.
    quint64 mCastSerial = 0;
    // After a lost stream: whether the person stopped the cast at the
    // receiver (polled), or it is to be reconnected.
    void checkUserStop();
    QTimer mUserStopWait;
    QElapsedTimer mUserStopWaited;

    // Network state and connection quality.
public:
    int networkQualityLevel() const { return mNetQuality.level(); }
    bool isNetworkUp() const { return mNetworkUp; }
    QString localIp() const { return mLocalIp; }

private:
    void updateNetworkQuality(int level, int rttMs);
    NetQuality mNetQuality;
};
