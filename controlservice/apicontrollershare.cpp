// The controller's screen sharing, the receiver's heartbeat commands and the
// moderator channel (the "control server" of the commands).

#include "controlservice/apicontroller.h"

#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/inputsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "receiverview/desktop_preview_v2.h"
#include "session/capturechoice.h"
#include "session/desktop_rtsp.h"
#include "session/mirrorstatemanager.h"
#include "session/mirrorstatuscode.h"

#include <QCoreApplication>

namespace
{

// QVariantMap::value() returns an invalid variant for a missing key. A member that holds false, 0
// or an empty string still counts as present.
bool has(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).isValid();
}

// What signalNotifyStatus carries to updateControlState.
enum ControlStatus : int {
    // These numbers stay inside the controller; updateControlState() translates them into the
    // results that peers see. It does so by subtraction, so 2 to 6, 10 to 12 and 13 to 15 must
    // each stay consecutive and in this order.
    OpenChannel = 0,
    CloseChannel = 1,
    ChannelFailed = 2,
    HandshakeAnswered = 3,
    ChannelHeartbeatTimeout = 4,
    DisconnectedByReceiver = 5,
    NoValidAddress = 6,
    RequestCast = 7,
    CancelFullScreen = 8,
    FullScreenAnswered = 9,
    CastAccepted = 10,
    CastDenied = 11,
    CastRequestTimedOut = 12,
    NameChanged = 13,
    MultiScreenChanged = 14,
    CastStateChanged = 15,
};

// "replyStartShareScreen" results.
enum ShareResult : int {
    // Sent to the peers as they are, so the values must not change. 0 means that the share never
    // got going, 2 that it was lost after an earlier answer.
    ShareFailed = 0,
    ShareStarted = 1,
    ShareFailedLater = 2,
    ShareEndedByReceiver = 3,
    ExtendScreenUnsupported = 4,
};

} // namespace

// A start that is accepted gets no reply here: result 1 follows from mirroringStatus() when the
// first frame has been delivered. Only a missing address or an unsupported extended screen is
// answered at once.
void ApiController::dealStartShareScreen(const QVariantMap &map, QTcpSocket *)
{
    if (!has(map, "IP")) {
        dealShareScreenResult(ShareFailed);
        return;
    }
    castTargetIp = map.value(QStringLiteral("IP")).toString();
    // Both belong to one start command. startMirror() leaves them alone, so automatic restarts use
    // up one common allowance and do not report the start a second time.
    reconnectCount = 0;
    startReplySent = false;
    if (has(map, "touchAble")) {
        gTouchAble = map.value(QStringLiteral("touchAble")).toBool();
    }
    const bool extend =
        has(map, "extendScreen") && map.value(QStringLiteral("extendScreen")).toBool();
    if (extend && !isExtendScreenSupported()) {
        dealShareScreenResult(ExtendScreenUnsupported);
        return;
    }
    // Written before the session is created, and also written as 0, so the choice of an earlier
    // share does not carry over.
    CastSettings::setExtendScreenEnable(extend ? 1 : 0);
    // A share that replaces another begins kRestartDelayMs after the old one was stopped. The
    // timer has to be started after stopMirror(), which stops it.
    if (castSession) {
        stopMirror();
        restartTimer.start();
    } else {
        startMirror(castTargetIp);
    }
}

// Builds session, heartbeat and state client anew for one address, after ending those that exist.
// First starts, delayed starts, restarts and a start asked for by the receiver all come through
// here.
void ApiController::startMirror(const QString &ip)
{
    // A timer left running would fire later and tear down the share that is being started now.
    lostShareTimer.stop();
    restartTimer.stop();
    if (castSession) {
        castSession->stopSession();
        delete castSession;
        castSession = nullptr;
    }
    if (heartbeat) {
        heartbeat->stopThread();
        delete heartbeat;
        heartbeat = nullptr;
    }
    // A fresh client for each share: checkLostShare() reads its mirrorActive and must not take the
    // stop of an earlier share for one of this share.
    delete stateMessageClient;
    stateMessageClient = new MirrorStateManager(ip);

    castSession =
        new desktop_rtsp(ip.toLatin1(), CaptureChoice::desktopWindow(), false, safeModeFlag);
    // Connected before startSession(), so that a status reported early in the start is not missed.
    connect(castSession, &desktop_rtsp::notifyStatus, this, &ApiController::mirroringStatus);
    castSession->startSession();

    // The text is a temporary that is gone after this statement, so the pointer is valid only
    // while the constructor runs.
    heartbeat = new desktop_heartbeat(ip.toLatin1().constData());
    connect(heartbeat, &desktop_heartbeat::signalCmdFromAirplay, this,
            &ApiController::updateLayoutStatus);
    // Casting before the thread starts: its first request goes out at once
    // and must not tell the receiver that nothing is being cast.
    heartbeat->setCastingState(true);
    heartbeat->startThread();
}

// Ends the session and cancels any pending restart; with nothing running it does no harm.
// stateMessageClient is left alive on purpose, as checkLostShare() reads it after the session has
// gone.
void ApiController::stopMirror()
{
    LOG_DEBUG() << "ApiController::stopMirror";
    lostShareTimer.stop();
    restartTimer.stop();
    if (castSession) {
        castSession->stopSession();
        delete castSession;
        castSession = nullptr;
    }
    if (heartbeat) {
        // It keeps the receiver's heartbeat alive until the next share.
        heartbeat->setCastingState(false);
    }
}

// One start command can lead to several of these replies, for example 1 at the first frame and
// later 2 or 3 when the share ends.
void ApiController::dealShareScreenResult(int result)
{
    QJsonObject object = reply(QStringLiteral("replyStartShareScreen"));
    object.insert(QStringLiteral("result"), result);
    sendReply(object);
}

// A first frame confirms the share, a lost connection begins the wait in checkLostShare(), and any
// other status counts as a failed session.
void ApiController::mirroringStatus(int status)
{
    LOG_DEBUG() << "ApiController::mirroringStatus"
                << " status:" << status;
    if (status == FirstFrameDelivered) {
        // A working picture restores the full allowance of restarts. After a restart the peer
        // hears nothing, since startReplySent is already true.
        reconnectCount = 0;
        LOG_INFO() << "the mirror success";
        if (!startReplySent) {
            startReplySent = true;
            dealShareScreenResult(ShareStarted);
        }
        return;
    }
    if (status == ConnectionLost) {
        stopMirror();
        LOG_DEBUG() << "STATUS_ERROR_STREAM_H264";
        // The receiver's "STOP_MIRROR" may still be on its way: give it a
        // second before taking the loss for a broken connection.
        lostShareClock.start();
        // Must come after stopMirror() above, which stops this same timer.
        lostShareTimer.start();
        return;
    }
    stopMirror();
    // Only a share that is already being restarted is tried again here. With the count at 0 the
    // first attempt has failed and is reported at once. After a loss the count is 1: two more
    // failures raise it to 2 and 3 with a new attempt each, and the next one is reported.
    if (reconnectCount >= 1 && reconnectCount < kMaxRestarts) {
        LOG_ERROR() << "reconnect +++++++++++";
        ++reconnectCount;
        startMirror(castTargetIp);
        return;
    }
    LOG_ERROR() << "startMirror error!";
    // Result 0 is used only while this start command has had no answer; after that a failure is 2.
    if (startReplySent) {
        dealShareScreenResult(ShareFailedLater);
    } else {
        startReplySent = true;
        dealShareScreenResult(ShareFailed);
    }
}

// Runs on each tick of lostShareTimer until the receiver's stop is seen or the wait is over. A
// stop ends the share with result 3; without one the loss is taken for a broken connection and the
// share is started again.
void ApiController::checkLostShare()
{
    const bool stoppedByReceiver = stateMessageClient && stateMessageClient->mirrorActive == 0;
    if (stoppedByReceiver) {
        lostShareTimer.stop();
        LOG_INFO() << " is disconnected by user cutoff";
        dealShareScreenResult(ShareEndedByReceiver);
        return;
    }
    if (lostShareClock.elapsed() < kLostShareWaitMs) {
        return;
    }
    lostShareTimer.stop();
    LOG_ERROR() << "isReconnect is true,reset connect count";
    // After three restarts without a first frame in between, the share is given up with result 2.
    if (reconnectCount >= kMaxRestarts) {
        dealShareScreenResult(ShareFailedLater);
    } else {
        startMirror(castTargetIp);
    }
    // Counted after the restart, which does not touch the count. The step from 0 to 1 is what lets
    // mirroringStatus() retry if the restarted session fails.
    ++reconnectCount;
}

// The heartbeat outlives stopMirror(), so the receiver can still ask for a start after a share has
// ended. That start goes to the last castTargetIp and keeps the counters of the last command.
void ApiController::updateLayoutStatus(int state)
{
    LOG_DEBUG() << "ApiController::updateLayoutStatus"
                << " state:" << state;
    if (state == ServerStartMirror) {
        startMirror(castTargetIp);
    } else if (state == ServerStopMirror) {
        stopMirror();
        dealShareScreenResult(ShareEndedByReceiver);
    }
}

void ApiController::dealPauseShareScreen(const QVariantMap &, QTcpSocket *)
{
    if (castSession) {
        castSession->pauseMirror();
    }
    QJsonObject object = reply(QStringLiteral("replyPauseShareScreen"));
    // Says whether there was a session to pause, not whether the pause took effect: 1 with a
    // session, -1 without.
    object.insert(QStringLiteral("result"), castSession ? 1 : -1);
    sendReply(object);
}

void ApiController::dealResumeShareScreen(const QVariantMap &, QTcpSocket *)
{
    if (castSession) {
        castSession->resumeMirror();
    }
    QJsonObject object = reply(QStringLiteral("replyResumeShareScreen"));
    object.insert(QStringLiteral("result"), castSession ? 1 : -1);
    sendReply(object);
}

// Also cancels a restart that is still waiting. The result is 1 even when nothing was being
// shared.
void ApiController::dealStopShareScreen(const QVariantMap &, QTcpSocket *)
{
    stopMirror();
    QJsonObject object = reply(QStringLiteral("replyStopShareScreen"));
    object.insert(QStringLiteral("result"), 1);
    sendReply(object);
}

void ApiController::dealStopRunning(const QVariantMap &, QTcpSocket *)
{
    // The process ends with the loop: its heartbeat thread goes first.
    stopWorkers();
    // Only asks the event loop to end, and no reply is sent.
    QCoreApplication::exit(0);
}

// stopMirror() alone would leave the heartbeat thread running, so it is stopped and deleted here.
// Clearing the pointer makes a second call harmless.
void ApiController::stopWorkers()
{
    stopMirror();
    if (heartbeat) {
        heartbeat->stopThread();
        delete heartbeat;
        heartbeat = nullptr;
    }
}

void ApiController::dealStartControlServer(const QVariantMap &map, QTcpSocket *)
{
    const QString ip = map.value(QStringLiteral("IP")).toString();
    LOG_DEBUG() << "ApiController::dealStartControlServer"
                << "ip" << ip;
    if (!ip.isEmpty() && isValidIp(ip)) {
        // The status signal carries only a number, so the address waits here for
        // updateControlState(). A bad address leaves the previous one and any open channel
        // untouched and is answered with result 4.
        controlServerIp = ip;
        emit signalNotifyStatus(OpenChannel);
    } else {
        emit signalNotifyStatus(NoValidAddress);
    }
}

void ApiController::dealStopControlServer(const QVariantMap &, QTcpSocket *)
{
    emit signalNotifyStatus(CloseChannel);
}

void ApiController::dealControlServerRequestCast(const QVariantMap &map, QTcpSocket *)
{
    // Set anew for each command, so an earlier 8 does not linger. 7 asks for a cast and 8 for full
    // screen; another type, such as 9, falls back to 7.
    requestCastType = 7;
    if (has(map, "type")) {
        const int type = map.value(QStringLiteral("type")).toInt();
        if (type == 7 || type == 8) {
            requestCastType = type;
        }
    }
    emit signalNotifyStatus(RequestCast);
}

void ApiController::dealControlServerCancelFullScreen(const QVariantMap &, QTcpSocket *)
{
    emit signalNotifyStatus(CancelFullScreen);
}

void ApiController::dealDisconnectDevice(const QVariantMap &, QTcpSocket *)
{
    stopMirror();
    if (messenger) {
        messenger->sendDisconnect();
        messenger->dealDisconnect();
        // Deletion waits for the event loop, while the pointer is cleared at once so that later
        // commands see no channel.
        messenger->deleteLater();
        messenger = nullptr;
    }
    resetServerState();
    QJsonObject object = reply(QStringLiteral("replyDisconnectDevice"));
    object.insert(QStringLiteral("result"), 1);
    sendReply(object);
}

// Turns a status into channel work or a reply. Commands and channel messages both end here, so the
// numbers sent to peers are chosen in one place.
void ApiController::updateControlState(int code)
{
    LOG_DEBUG() << "ApiController::updateControlState"
                << "state:" << code;
    switch (code) {
    case OpenChannel:
        // No reply yet: it follows when the channel reports a finished or timed-out handshake
        // through dealCMD().
        startControlChannel(controlServerIp);
        break;
    case CloseChannel: {
        stopControlChannel();
        QJsonObject object = reply(QStringLiteral("replyStopControlServer"));
        object.insert(QStringLiteral("result"), 1);
        sendReply(object);
        break;
    }
    case ChannelFailed:
    case HandshakeAnswered:
    case ChannelHeartbeatTimeout:
    case DisconnectedByReceiver:
    case NoValidAddress: {
        // Indexed by the distance from ChannelFailed: HandshakeAnswered is 3 - 2 = 1 and gives
        // result 1, NoValidAddress is 6 - 2 = 4 and gives 4.
        static const int results[] = {0, 1, 2, 3, 4};
        QJsonObject object = reply(QStringLiteral("replyStartControlServer"));
        object.insert(QStringLiteral("result"), results[code - ChannelFailed]);
        sendReply(object);
        if (code == HandshakeAnswered) {
            // The state is read when the timer fires, so a name and modes that arrive within these
            // 200 ms are included. Their first values are stored without a notice, and this is the
            // reply that delivers them.
            QTimer::singleShot(200, this, [this]() { replyControlServerState(0); });
        }
        break;
    }
    case RequestCast:
        LOG_DEBUG() << "STATU_CONTROL_REQUEST_CAST type " << requestCastType;
        // Without a channel the answer is -1 at once. Otherwise only the request goes out, and the
        // receiver's decision comes back later as CmdReplyCastRequest.
        if (!messenger) {
            QJsonObject object = reply(QStringLiteral("replyControlServerRequestCast"));
            object.insert(QStringLiteral("result"), -1);
            sendReply(object);
        } else if (requestCastType == 8) {
            messenger->sendRequestFullScreenMsg();
        } else if (requestCastType == 7) {
            messenger->sendRequestCast();
        }
        break;
    case CancelFullScreen:
        if (messenger) {
            messenger->sendCancelFullScreenMsg();
        } else {
            QJsonObject object = reply(QStringLiteral("replyControlServerCancelFullScreen"));
            object.insert(QStringLiteral("result"), -1);
            sendReply(object);
        }
        break;
    case FullScreenAnswered: {
        QJsonObject object = reply(QStringLiteral("replyControlServerCancelFullScreen"));
        object.insert(QStringLiteral("result"), 1);
        sendReply(object);
        break;
    }
    case CastAccepted:
    case CastDenied:
    case CastRequestTimedOut: {
        // Indexed from CastAccepted and not in rising order: accepted gives 1, denied 0 and timed
        // out 2.
        static const int results[] = {1, 0, 2};
        QJsonObject object = reply(QStringLiteral("replyControlServerRequestCast"));
        object.insert(QStringLiteral("result"), results[code - CastAccepted]);
        sendReply(object);
        break;
    }
    case NameChanged:
    case MultiScreenChanged:
    case CastStateChanged:
        // State 1 is a new name, 2 a new maxCastScreen and 3 a new fullScreenMode; for example 14
        // - 13 + 1 = 2. State 0 is the first report after the handshake.
        replyControlServerState(code - NameChanged + 1);
        break;
    default:
        break;
    }
}

void ApiController::startControlChannel(const QString &ip)
{
    delete messenger;
    messenger = nullptr;
    // Cleared before the new channel can report, so its first values are told apart from changes.
    resetServerState();
    messenger = new Messenger(ip);
    connect(messenger, QOverload<short, QString>::of(&Messenger::signalCmd), this,
            QOverload<short, QString>::of(&ApiController::dealCMD));
    connect(messenger, QOverload<short, short>::of(&Messenger::signalCmd), this,
            QOverload<short, short>::of(&ApiController::dealCMD));
    connect(messenger, QOverload<short>::of(&Messenger::signalCmd), this,
            QOverload<short>::of(&ApiController::dealCMD));
}

// The receiver is told before the channel is shut down. With no channel open this only clears the
// state.
void ApiController::stopControlChannel()
{
    if (messenger) {
        messenger->sendDisconnect();
        messenger->dealDisconnect();
        messenger->deleteLater();
        messenger = nullptr;
    }
    resetServerState();
}

// -1 and an empty name mean "not reported yet". The dealCMD() overloads rely on them to keep quiet
// about a first value, so they must not become ordinary values.
void ApiController::resetServerState()
{
    serverName.clear();
    maxCastScreen = -1;
    fullScreenMode = -1;
    rotation = 0;
}

void ApiController::replyControlServerState(int state)
{
    QJsonObject object = reply(QStringLiteral("replyControlServerState"));
    object.insert(QStringLiteral("state"), state);
    object.insert(QStringLiteral("serverName"), serverName);
    object.insert(QStringLiteral("maxCastScreen"), maxCastScreen);
    object.insert(QStringLiteral("fullScreenMode"), fullScreenMode);
    sendReply(object);
}

void ApiController::dealCMD(short code)
{
    KIVRUN_LOG_FOR(LogLevel::Debug, QStringLiteral("code %1").arg(code)) << "dealCMD:" << code;
    switch (code) {
    case CmdHandshakeDone:
        emit signalNotifyStatus(HandshakeAnswered);
        break;
    case CmdDisconnectClient:
        emit signalNotifyStatus(DisconnectedByReceiver);
        break;
    case CmdHeartbeatTimeout:
        emit signalNotifyStatus(ChannelHeartbeatTimeout);
        break;
    case CmdHandshakeTimeout:
        emit signalNotifyStatus(ChannelFailed);
        break;
    case CmdReplyExitFullscreen:
        emit signalNotifyStatus(FullScreenAnswered);
        break;
    default:
        break;
    }
}

void ApiController::dealCMD(short code, short value)
{
    KIVRUN_LOG_FOR(LogLevel::Debug, QStringLiteral("code %1").arg(code))
        << "dealCMD code:" << code << " value::" << value;
    switch (code) {
    case CmdMultiScreen: {
        // Only the first value since the reset is stored silently. After that each message is
        // announced, even if the value is the same: 4 and then 4 again sends one state reply.
        const short previous = maxCastScreen;
        maxCastScreen = value;
        if (previous != -1) {
            emit signalNotifyStatus(MultiScreenChanged);
        }
        break;
    }
    case CmdCastState: {
        const short previous = fullScreenMode;
        fullScreenMode = value;
        if (previous != -1) {
            emit signalNotifyStatus(CastStateChanged);
        }
        break;
    }
    case CmdReplyCastRequest:
        // The receiver's 1, 0 and 2 become statuses 10, 11 and 12, which updateControlState()
        // turns back into results 1, 0 and 2. Other values get no reply.
        if (value == 1) {
            emit signalNotifyStatus(CastAccepted);
        } else if (value == 0) {
            emit signalNotifyStatus(CastDenied);
        } else if (value == 2) {
            emit signalNotifyStatus(CastRequestTimedOut);
        }
        break;
    case CmdRotation:
        // Only a change is passed on, and only to a viewer that is previewing; the value is
        // remembered either way. Peers are not told.
        if (value != rotation) {
            rotation = value;
            if (tvMirrorView && tvMirrorView->isPreviewing()) {
                tvMirrorView->resetServerRotation(value);
            }
        }
        break;
    default:
        break;
    }
}

void ApiController::dealCMD(short code, QString value)
{
    KIVRUN_LOG_FOR(LogLevel::Debug, QStringLiteral("code %1").arg(code))
        << "dealCMD code:" << code << " value::" << value;
    // Repeating the current name is ignored, so state 1 goes out only for a real change.
    if (code != CmdDeviceName || value == serverName) {
        return;
    }
    // Taken before the assignment below: the first name after a reset is stored without a notice.
    const bool hadName = !serverName.isEmpty();
    serverName = value;
    if (hadName) {
        emit signalNotifyStatus(NameChanged);
    }
}
