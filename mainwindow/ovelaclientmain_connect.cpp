// Connecting to a receiver and disconnecting from it: the product and version
// rules, the password prompt, the objects that live for one connection, the
// limit on failed attempts, and the farewell to a receiver without the
// moderator channel.

#include "mainwindow/ovelaclientmain.h"

#include "connection/connectserverhelper.h"
#include "connection/desktop_connect_manager_old.h"
#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "connection/receiverheard.h"
#include "connection/receivertextchannel.h"
#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "discovery/deviceswidget.h"
#include "discovery/ipconnectdatahelper.h"
#include "platform/windowgeometry.h"
#include "receiverview/camerapromonitor.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "settings/dialognetworkdiagnosis.h"
#include "settings/update/downloadmanager.h"
#include "ui_ovelaclientmain.h"
#include "uikit/selecttabitemwidget.h"

#include <QStackedWidget>
#include <QTcpSocket>
#include <QThread>

namespace
{
constexpr int kConnectLimit = 5;
constexpr int kConnectRetryMs = 60000;
constexpr int kByebyeConnectMs = 3000;
constexpr int kByebyeWriteMs = 1000;

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}
} // namespace

// Sorts an attempt by product, version and password. Without a password to ask for, the connection
// starts before this returns; otherwise the details wait in mPasswordConnect and
// passwordPromptAnswered finishes the attempt, so a return from here does not mean that connecting
// has begun.
void OvelaClientMain::on_clicked_connect_device(QString ip, bool isPro, QString name,
                                                bool havePassword, bool byIp,
                                                bool isPreviewV2Version, bool isProVersion,
                                                QString pincode, bool byCmd, bool isWindows,
                                                int product_type)
{
    mConnectingByUser = true;
    dismissLoadingDialogEvent();
    // startConnectDevices takes no product argument and reads this member, so it has to be set
    // before either path leads there.
    mProductType = product_type;

    if (product_type == 1) {
        refuseConnect(tr("ZAD E2V is not abel connect"), byIp);
        return;
    }
    // Product type 2 passes even with both flags false. With the -1 that the shorter overload
    // sends, one of isProVersion and isWindows must be true.
    if (!isProVersion && !isWindows && product_type != 2) {
        refuseConnect(tr("%1 is not proversion").arg(name), byIp);
        return;
    }
    if (byCmd) {
        LOG_DEBUG() << "on_clicked_connect_device by cmd";
    }

    if (!havePassword) {
        // The PIN or code the user typed is kept as the password.
        startConnectDevices(ip, isPro, name, false, isPreviewV2Version, pincode, isWindows);
        saveConnectData(ip, isPro, name, false, byIp);
        if (byCmd && !mLaunchRequest.pin.isEmpty() && mLaunchRequest.fromShortcut) {
            refreshLaunchShortcut();
        }
        return;
    }

    mPasswordDialog.move(getCenterPos(&mPasswordDialog));
    // Only a launch by command has a PIN to hand to the prompt; for a click in the window the
    // prompt gets an empty text.
    const QString stored = byCmd ? mLaunchRequest.pin : QString();
    // Copied by value, because this call and its arguments are gone by the time the person
    // answers.
    const PasswordConnect attempt{ip, isPro, name, byIp, isPreviewV2Version, byCmd, isWindows};
    // The prompt is answered later, from its signal; one already up refuses
    // this attempt at once and keeps its own.
    if (mPasswordDialog.openForDevice(ip, name, stored, byCmd)) {
        mPasswordConnect = attempt;
    } else {
        finishPasswordConnect(attempt, false);
    }
}

// Finishes the attempt that on_clicked_connect_device left waiting. An answer that comes while
// none is waiting is dropped.
void OvelaClientMain::passwordPromptAnswered(bool accepted)
{
    if (!mPasswordConnect) {
        return;
    }
    const PasswordConnect attempt = *mPasswordConnect;
    // Emptied before the attempt is acted on: a new attempt stored while this one finishes would
    // otherwise be wiped, and a second answer would connect twice.
    mPasswordConnect.reset();
    finishPasswordConnect(attempt, accepted);
}

// Reached with the prompt's answer, or at once with accepted false when the prompt was already
// taken. A refusal reports the disconnected state, and for a typed address outside a command
// launch it puts the focus back on the entry.
void OvelaClientMain::finishPasswordConnect(const PasswordConnect &attempt, bool accepted)
{
    if (accepted) {
        const QString password = mPasswordDialog.acceptedPassword();
        startConnectDevices(attempt.ip, attempt.isPro, attempt.name, true,
                            attempt.isPreviewV2Version, password, attempt.isWindows);
        saveConnectData(attempt.ip, attempt.isPro, attempt.name, true, attempt.byIp);
        // The shortcut is rewritten only when the password that was accepted differs from the PIN
        // it was launched with.
        if (attempt.byCmd && mLaunchRequest.fromShortcut && password != mLaunchRequest.pin) {
            refreshLaunchShortcut();
        }
        return;
    }
    emitStatus(LayoutStatus::STATUS_DISCONNECTED);
    if (!attempt.byCmd && attempt.byIp) {
        focusAddressEntry();
    }
    // The failures are counted in enterIPErrorEvent; here they are merely compared. A count of 4
    // passes in silence, 5 or more brings the limit message.
    if (ConnectServerHelper::instance()->connectFailedCount() >= kConnectLimit) {
        connectLimitEvent();
    }
}

// The product type is unknown to these callers. -1 matches neither the refused type 1 nor the
// exempt type 2, so the version flags alone decide.
void OvelaClientMain::on_clicked_connect_device(QString ip, bool isPro, QString name,
                                                bool havePassword, bool byIp,
                                                bool isPreviewV2Version, bool isProVersion,
                                                QString pincode, bool byCmd, bool isWindows)
{
    on_clicked_connect_device(ip, isPro, name, havePassword, byIp, isPreviewV2Version, isProVersion,
                              pincode, byCmd, isWindows, -1);
}

// Shows the reason and returns to the disconnected state. The result is false in every case.
bool OvelaClientMain::refuseConnect(const QString &message, bool byIp)
{
    showMessage(QString(), message);
    emitStatus(LayoutStatus::STATUS_DISCONNECTED);
    if (byIp) {
        focusAddressEntry();
    }
    return false;
}

// Sets up one connection in a fixed order: the old workers end, the state is emptied and filled
// for the new receiver, then the heartbeat starts, and last the channel that fits the receiver:
// Messenger for a Pro one, desktop_connect_manager_old for the rest.
void OvelaClientMain::startConnectDevices(QString ip, bool isPro, QString name, bool havePassword,
                                          bool isPreviewV2Version, QString password, bool isWindows)
{
    Q_UNUSED(havePassword)
    // A connection that was left without a disconnect must not keep polling
    // its receiver beside the new one: its workers end first.
    endConnectionWorkers();
    dropReceiverQuestions();
    // Must come before the assignments below, since it replaces the whole of mServerState and
    // empties mConnectedServer. The arguments are taken by value, so a caller may pass those very
    // members to connect again.
    resetServerState();
    mConnectedServer.ip = ip;
    mConnectedServer.name = name;
    mConnectedServer.password = password;
    mServerState.isModeratorPro = isPro;
    mServerState.isPreviewV2 = isPreviewV2Version;
    mServerState.isWindows = isWindows;
    mServerState.productType = ProductType(mProductType);
    LOG_DEBUG() << "Connecting to device:" << ip << "name=" << name
                << "previewV2=" << yesNo(isPreviewV2Version) << "isWindows=" << yesNo(isWindows);

    resetNetworkQuality();
    if (mNetworkDiagnosisDialog) {
        mNetworkDiagnosisDialog->resetForNewConnection();
    }
    chooseReceiverView();

    // Every channel of this connection notes when the receiver is heard;
    // its casts tell a receiver that has fallen silent by it.
    mReceiverHeard = std::make_shared<ReceiverHeard>();
    // The bytes behind this pointer live only until the end of this statement.
    mHeartbeat = new desktop_heartbeat(ip.toLatin1().constData());
    mHeartbeat->setHeard(mReceiverHeard);
    static_assert(ServerStartMirror == int(LayoutStatus::STATUS_SERVER_START_MIRROR) &&
                      ServerStopMirror == int(LayoutStatus::STATUS_SERVER_STOP_MIRROR),
                  "the heartbeat raises the receiver's start and stop as layout states");
    connect(mHeartbeat, &desktop_heartbeat::signalCmdFromAirplay, this,
            &OvelaClientMain::updateLayoutStatus);
    // The round-trip time has one source per connection: the heartbeat here, the Messenger for a
    // Pro receiver. Connecting both would mix two measurements in onHeartbeatRttUpdated.
    if (!isPro) {
        connect(mHeartbeat, &desktop_heartbeat::signalHeartbeatRtt, this,
                &OvelaClientMain::onHeartbeatRttUpdated);
    }
    // Started after the connects above, so that its first signals already have a listener.
    mHeartbeat->startThread();

    if (isPro) {
        LOG_DEBUG() << "================is Moderator Pro servr version";
        // A Pro connection reports the connecting state itself; with the old manager it comes from
        // the manager's own status through connectManagerUpdateUI.
        emitStatus(LayoutStatus::STATUS_CONNECTING);
        mMessenger = new Messenger(ip);
        mMessenger->setHeard(mReceiverHeard);
        connect(mMessenger, qOverload<short, QString>(&Messenger::signalCmd), this,
                qOverload<short, QString>(&OvelaClientMain::dealCMD));
        connect(mMessenger, qOverload<short, short>(&Messenger::signalCmd), this,
                qOverload<short, short>(&OvelaClientMain::dealCMD));
        connect(mMessenger, qOverload<short>(&Messenger::signalCmd), this,
                qOverload<short>(&OvelaClientMain::dealCMD));
        connect(mMessenger, &Messenger::signalHeartbeatRtt, this,
                &OvelaClientMain::onHeartbeatRttUpdated);
    } else {
        LOG_DEBUG() << "================is old Server version";
        mConnectManagerOld = new desktop_connect_manager_old(ip);
        connect(mConnectManagerOld, &desktop_connect_manager_old::report_status_signal, this,
                &OvelaClientMain::connectManagerUpdateUI);
        mConnectManagerOld->startThread();
    }
    LOG_DEBUG() << "startConnectDevices complete";
}

void OvelaClientMain::saveConnectData(QString ip, bool isPro, QString name, bool havePassword,
                                      bool byIp)
{
    Q_UNUSED(isPro)
    Q_UNUSED(havePassword)
    if (byIp) {
        IPConnectDataHelper::instance()->addConnectData(ip, name);
    }
}

void OvelaClientMain::onConnectTimedOut()
{
    showMessage(tr("Ovela"), tr("connect time out!!"));
    disconnectServer();
}

// The permission is withdrawn ahead of disconnectServer, whose own reset of it comes only after
// stopMirror has run.
void OvelaClientMain::onDisconnected()
{
    mCastPermitted = false;
    disconnectServer();
}

void OvelaClientMain::connectManagerUpdateUI(int status)
{
    switch (status) {
    case desktop_connect_manager_old::Connecting:
        emitStatus(LayoutStatus::STATUS_CONNECTING);
        break;
    case desktop_connect_manager_old::Connected:
        emitStatus(LayoutStatus::STATUS_CONNECTED);
        break;
    case desktop_connect_manager_old::Lost:
        emitStatus(LayoutStatus::STATUS_DISCONNECTED);
        break;
    case desktop_connect_manager_old::ConnectFailed:
        emitStatus(LayoutStatus::STATUS_CONNECT_TIMEOUT);
        break;
    default:
        break;
    }
}

// Takes the connection down from the outside in: casting, a running download and the preview stop
// while the channel still exists, then the workers end, and then the state and the pages go back
// to their unconnected form.
void OvelaClientMain::disconnectServer()
{
    stopMirror();
    resetNetworkQuality();
    if (mDownloading) {
        if (mDownloadManager) {
            mDownloadManager->pause();
        }
        // Has to be sent before endConnectionWorkers removes the Messenger. The 0 is the same
        // report that onDownloadError gives.
        if (mMessenger) {
            mMessenger->sendShareFileState(0);
        }
        mDownloading = false;
    }
    if (previewOpen()) {
        mPreviewControl->stopPreview();
    }
    if (ui && mDevicesWidget) {
        ui->stackedWidget->setCurrentWidget(
            mDevicesWidget->isDeviceListEmpty() ? ui->page_not_find_device : ui->page_devices);
    }
    endConnectionWorkers();
    mRestartTimer.stop();
    dropReceiverQuestions();
    mReconnectDialog.closeDialog();
    // From here on the connected address is empty, which also makes a file chooser that is still
    // open drop its answer instead of announcing the file.
    resetServerState();
    if (ui) {
        ui->selectTabBarWidget->setCurrentSource(SourceTab::Display);
        onSelectTabChanged(ui->selectTabBarWidget->currentTab());
    }
    refreshReceiverCaptions();
    resetLaunchRequest();
    updateTVMirrorUI();
    clearSharedFile();
    openDrawBoard(false);
    // The camera is told to stop while its monitor still exists; the monitor's thread ends and the
    // object goes right after.
    if (mStandaloneViewer && mStandaloneViewer->isCameraReady() && mCameraMonitor) {
        if (getComplexNetworkSupport()) {
            mCameraMonitor->setCrossCameraStart(true, false);
        } else {
            mCameraMonitor->setCameraStart(true, false);
        }
        LOG_INFO() << "disconnect to stop camera";
    }
    if (mCameraMonitor) {
        mCameraMonitor->stopThread();
        delete mCameraMonitor;
        mCameraMonitor = nullptr;
    }
}

// Each step does nothing when its object is absent, so this suits both kinds of receiver and may
// be called again when nothing is left.
void OvelaClientMain::endConnectionWorkers(WorkerEnd end)
{
    dropModeratorChannel(end);
    dropKeepAlive();
    dropHeartbeat();
}

void OvelaClientMain::dropModeratorChannel(WorkerEnd end)
{
    if (mMessenger) {
        // What it still holds from its receiver belongs to no connection.
        disconnect(mMessenger, nullptr, this, nullptr);
        mMessenger->dealDisconnect();
        // A deferred delete keeps the Messenger alive until control is back in the event loop,
        // which matters to a caller that was itself reached through one of its signals. Either way
        // the member is null at once.
        if (end == WorkerEnd::Now) {
            delete mMessenger;
        } else {
            mMessenger->deleteLater();
        }
        mMessenger = nullptr;
    }
}

void OvelaClientMain::dropKeepAlive()
{
    if (mConnectManagerOld) {
        mConnectManagerOld->stopThread();
        delete mConnectManagerOld;
        mConnectManagerOld = nullptr;
    }
}

void OvelaClientMain::dropHeartbeat()
{
    if (mHeartbeat) {
        disconnect(mHeartbeat, &desktop_heartbeat::signalCmdFromAirplay, this,
                   &OvelaClientMain::updateLayoutStatus);
        disconnect(mHeartbeat, &desktop_heartbeat::signalHeartbeatRtt, this,
                   &OvelaClientMain::onHeartbeatRttUpdated);
        // The thread is stopped before the object is deleted, as it must not run on in freed
        // memory.
        mHeartbeat->stopThread();
        delete mHeartbeat;
        mHeartbeat = nullptr;
    }
}

void OvelaClientMain::resetServerState()
{
    mCastPermitted = false;
    mExclusiveDeviceIp.clear();
    mConnectedServer.name.clear();
    mConnectedServer.ip.clear();
    mConnectedServer.password.clear();
    // Assigning a fresh value resets every field at once, so a new field needs only a default in
    // ReceiverState to be covered here.
    mServerState = ReceiverState();
    mShareHwnd = WindowGeometry::desktopWindow();
    showConnectedBadge(false);
}

void OvelaClientMain::enterIPErrorEvent()
{
    LOG_DEBUG() << "IP connection failed, showing error dialog";
    ConnectServerHelper::instance()->countFailedTypedAttempt();
    mPasswordDialog.move(getCenterPos(&mPasswordDialog));
    mPasswordDialog.showRetryPage();
    emitStatus(LayoutStatus::STATUS_DISCONNECTED);
    focusAddressEntry();
}

void OvelaClientMain::connectLimitEvent()
{
    showMessage(tr("Ovela"), tr("Input limit reached."));
    // A running timer is left alone, so further attempts do not lengthen the wait: reached at 0 s
    // and again at 40 s, the limit still ends 60 s after the first.
    if (mConnectRetryTimer && !mConnectRetryTimer->isActive()) {
        mConnectRetryTimer->start(kConnectRetryMs);
    }
}

void OvelaClientMain::connectFailedRetryEvent()
{
    ConnectServerHelper::instance()->resetConnectFailedCount();
}

// Says goodbye on the Messenger when there is one, and otherwise on a short connection of its own.
// The disconnected state is reported without waiting for that farewell.
void OvelaClientMain::on_btn_disconnect_device_clicked()
{
    LOG_DEBUG() << "click to disconnect.";
    if (mMessenger) {
        mMessenger->sendDisconnect();
    } else {
        // Taken before the state changes below, because resetServerState empties the connected
        // address.
        mByebyeIp = mConnectedServer.ip;
        // The thread runs the farewell and ends: it carries its own copies,
        // so nothing of the window is read while it runs.
        const QString ip = mByebyeIp;
        const QString clientName = CastSettings::getClientName();
        QThread *thread = QThread::create([ip, clientName] { sayByebyeTo(ip, clientName); });
        thread->setObjectName(QStringLiteral("kv-byebye"));
        thread->setParent(this);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        mByebyeThread = thread;
        thread->start();
    }
    emitStatus(LayoutStatus::STATUS_DISCONNECTED);
}

// Runs the farewell on the calling thread, which blocks for as long as its waits take.
void OvelaClientMain::doSayByebye()
{
    sayByebyeTo(mByebyeIp, CastSettings::getClientName());
}

// Static in its needs: it uses its two arguments and no member, which is what lets it run on the
// farewell's thread. An address that does not parse, or a receiver that cannot be reached, ends it
// without a retry.
void OvelaClientMain::sayByebyeTo(const QString &ip, const QString &clientName)
{
    const std::optional<QHostAddress> address = parseIpv4(ip);
    if (!address) {
        return;
    }
    QTcpSocket socket;
    if (!ReceiverTextChannel::connectTo(socket, *address, kByebyeConnectMs)) {
        LOG_DEBUG() << "sayByebye: receiver not reachable" << ip;
        return;
    }
    socket.write(ReceiverTextCommand::sayByebye(clientName));
    socket.flush();
    // No event loop turns in the farewell's thread, so this wait is what gets the bytes written
    // before the socket closes, for at most one second.
    socket.waitForBytesWritten(kByebyeWriteMs);
    socket.close();
}
