#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class ConnectDeviceHelper;
class DevicesManager;
class Messenger;
class MirrorStateManager;
class QTcpSocket;
class desktop_heartbeat;
class desktop_preview_v2;
class desktop_rtsp;

// The command controller of the local control service: carries out the
// commands that the service's connections read (one handler per command,
// each given the whole command object) with the client's own parts (a
// whole-desktop casting session, the moderator channel, its own TV-mirror
// viewer, the settings, its receiver list and connection jobs) and answers
// with reply lines, each one JSON object on one line, sent to every peer
// through sendMsg.
//
// Thread: one process-wide object on the GUI thread (it owns a widget).
// Handlers, slots and timers all run there; the service queues every
// command to it, so nothing here needs a lock. The socket argument of the
// handlers is never used (it belongs to its connection's thread).
class ApiController : public QObject
{
    Q_OBJECT
public:
    // Made on first use, on the calling thread: call it first on the GUI
    // thread.
    static ApiController *instance();

    using Handler = void (ApiController::*)(const QVariantMap &, QTcpSocket *);

    // The commands, one handler each, in the order of the message handler's
    // command table (apimessagehandler.cpp), which names each one.
    void dealStartShareScreen(const QVariantMap &map, QTcpSocket *socket);
    void dealStopShareScreen(const QVariantMap &map, QTcpSocket *socket);
    void dealStartTVMirror(const QVariantMap &map, QTcpSocket *socket);
    void dealStopTVMirror(const QVariantMap &map, QTcpSocket *socket);
    void dealStopRunning(const QVariantMap &map, QTcpSocket *socket);
    void dealGetShareScreenState(const QVariantMap &map, QTcpSocket *socket);
    void dealSetShareScreenTouchable(const QVariantMap &map, QTcpSocket *socket);
    void dealSetTVMirrorTitle(const QVariantMap &map, QTcpSocket *socket);
    void dealSetTVMirrorIcon(const QVariantMap &map, QTcpSocket *socket);
    void dealGetDeviceList(const QVariantMap &map, QTcpSocket *socket);
    void dealConnectDevice(const QVariantMap &map, QTcpSocket *socket);
    void dealDisconnectDevice(const QVariantMap &map, QTcpSocket *socket);
    void dealCheckPasswod(const QVariantMap &map, QTcpSocket *socket);
    void dealStartControlServer(const QVariantMap &map, QTcpSocket *socket);
    void dealStopControlServer(const QVariantMap &map, QTcpSocket *socket);
    void dealControlServerRequestCast(const QVariantMap &map, QTcpSocket *socket);
    void dealSetShareScreenVolume(const QVariantMap &map, QTcpSocket *socket);
    void dealPauseShareScreen(const QVariantMap &map, QTcpSocket *socket);
    void dealResumeShareScreen(const QVariantMap &map, QTcpSocket *socket);
    void dealSetClientName(const QVariantMap &map, QTcpSocket *socket);
    void dealGetClientName(const QVariantMap &map, QTcpSocket *socket);
    void dealControlServerCancelFullScreen(const QVariantMap &map, QTcpSocket *socket);
    void dealGetExtraInfo(const QVariantMap &map, QTcpSocket *socket);

    // Ends the share and the receiver's heartbeat with their threads, as
    // "stopRunning" does before the process ends; also run when the
    // application object goes, so that no worker outlives it.
    void stopWorkers();

    // Windows 10 build 15063 or later (the platform's fixed version, which
    // tests can change through the driver check's queries).
    static bool isExtendScreenSupported();

    // State, for tests.
    bool isSharing() const { return castSession != nullptr; }
    desktop_rtsp *session() const { return castSession; }
    desktop_heartbeat *heartbeatWorker() const { return heartbeat; }
    MirrorStateManager *stateClient() const { return stateMessageClient; }
    Messenger *controlChannel() const { return messenger; }
    desktop_preview_v2 *viewer() const { return tvMirrorView; }
    ConnectDeviceHelper *connectionJobs() const { return connectHelper; }
    int restartCount() const { return reconnectCount; }
    QString serverNameReported() const { return serverName; }
    // How a lost share waits for the receiver's stop before restarting.
    static constexpr int kLostShareWaitMs = 1000;
    static constexpr int kRestartDelayMs = 1000;
    static constexpr int kMaxRestarts = 3;

signals:
    void signalStartTVMirror(QString ip);
    void signalStopTVMirror();
    void signalNotifyStatus(int code);
    // One finished reply line (UTF-8, ends in "\n").
    void sendMsg(QByteArray line);

public slots:
    void mirroringStatus(int status);
    void updateLayoutStatus(int state);
    void dealShareScreenResult(int result);
    void updateControlState(int code);
    void dealCMD(short code);
    void dealCMD(short code, short value);
    void dealCMD(short code, QString value);
    void startTVMirror(QString ip);
    void stopTVMirror();
    void dealConnectResult(int result, QString name);
    void dealConnectResult(int result, QString ip, QString name);
    void dealCheckPasswordResult(int result);
    void dealGetExtraInfoResult(QString infor);

private:
    ApiController();

    // A reply object: its name with "N", then the members given.
    static QJsonObject reply(const QString &name);
    void sendReply(const QJsonObject &object);

    void startMirror(const QString &ip);
    void stopMirror();
    void checkLostShare();
    void resetServerState();
    void startControlChannel(const QString &ip);
    void stopControlChannel();
    void replyControlServerState(int state);

    desktop_rtsp *castSession = nullptr;
    MirrorStateManager *stateMessageClient = nullptr;
    desktop_heartbeat *heartbeat = nullptr;
    QString castTargetIp;
    int reconnectCount = 0;
    bool startReplySent = false;
    desktop_preview_v2 *tvMirrorView = nullptr;
    DevicesManager *devicesManager = nullptr;
    ConnectDeviceHelper *connectHelper = nullptr;
    Messenger *messenger = nullptr;
    QString serverName;
    short maxCastScreen = -1;
    short fullScreenMode = -1;
    short rotation = 0;
    // No command sets it (the safe mode is the main window's); always off.
    bool safeModeFlag = false;
    QString controlServerIp;
    int requestCastType = -1;

    // The wait after a lost connection, polled instead of spinning a nested
    // event loop; and the delayed start of a share that replaces another.
    // A stop or a new share cancels both.
    QTimer lostShareTimer;
    QElapsedTimer lostShareClock;
    QTimer restartTimer;
};
