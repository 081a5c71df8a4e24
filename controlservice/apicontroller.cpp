/*
 * Builds the controller and carries out the commands about receivers, settings and the TV-mirror
 * viewer. A command that needs a connection job is checked here and handed to connectHelper, whose
 * result signal later reaches a slot that builds the reply; input that fails the check is answered
 * at once in the same form with result 0. Settings commands are answered before their handler
 * returns, while the viewer commands send no reply. Replies start in reply(), gain their members
 * and leave through sendReply(). The constructor makes the connections all this relies on, so
 * instance() has to run before any command is delivered.
 */
#include "controlservice/apicontroller.h"

#include "capture/driversupportcheck.h"
#include "connection/moderatorline.h"
#include "controlservice/connectdevicehelper.h"
#include "controlservice/devicesmanager.h"
#include "core/castsettings.h"
#include "core/inputsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "receiverview/desktop_preview_v2.h"

#include <QCoreApplication>
#include <QIcon>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace
{

// Stays null until the constructor has returned, so the shutdown routine can tell whether a
// controller was ever made.
std::atomic<ApiController *> s_controller{nullptr};
QMutex s_controllerMutex;

// A member counts as present when it holds a non-null value.
bool has(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).isValid();
}

QString text(const QVariantMap &map, const char *key)
{
    // A missing member gives an empty string, so callers that test isEmpty() treat a missing and
    // an empty member alike. A number is converted to its text.
    return map.value(QLatin1String(key)).toString();
}

} // namespace

// The first check skips the mutex once the object exists; the second, under the mutex, keeps two
// racing first calls from making two controllers. Nothing the constructor calls may come back
// through instance(): the mutex is not recursive and the pointer is not stored yet.
ApiController *ApiController::instance()
{
    if (!s_controller.load()) {
        QMutexLocker lock(&s_controllerMutex);
        if (!s_controller.load()) {
            s_controller = new ApiController;
        }
    }
    return s_controller.load();
}

ApiController::ApiController() : QObject(nullptr)
{
    // The saved setting only gives the starting value. The commands that carry "touchAble" change
    // this flag and leave the setting as it is.
    gTouchAble = InputSettings::getTouchBackEnable() != 0;
    connect(this, &ApiController::signalStartTVMirror, this, &ApiController::startTVMirror);
    connect(this, &ApiController::signalStopTVMirror, this, &ApiController::stopTVMirror);
    devicesManager = DevicesManager::instance();
    connectHelper = new ConnectDeviceHelper(this);
    // The helper has two signals of the same name, and each overload goes to the slot with the
    // same arguments: this one produces a reply without "IP", the next one a reply with it.
    connect(connectHelper, QOverload<int, QString>::of(&ConnectDeviceHelper::connectResultSignal),
            this, QOverload<int, QString>::of(&ApiController::dealConnectResult));
    connect(connectHelper,
            QOverload<int, QString, QString>::of(&ConnectDeviceHelper::connectResultSignal), this,
            QOverload<int, QString, QString>::of(&ApiController::dealConnectResult));
    connect(connectHelper, &ConnectDeviceHelper::checkPsResultSignal, this,
            &ApiController::dealCheckPasswordResult);
    connect(connectHelper, &ConnectDeviceHelper::getExtraInfoSignal, this,
            &ApiController::dealGetExtraInfoResult);
    connect(this, &ApiController::signalNotifyStatus, this, &ApiController::updateControlState);
    CastSettings::ensureClientName();
    MainWindowSettings::setVirtualAudioEnable(1);
    resetServerState();

    // checkLostShare() looks every 20 ms, so a receiver's stop is noticed soon after it arrives
    // and the GUI thread stays free for the rest of the kLostShareWaitMs.
    lostShareTimer.setInterval(20);
    connect(&lostShareTimer, &QTimer::timeout, this, &ApiController::checkLostShare);
    restartTimer.setSingleShot(true);
    restartTimer.setInterval(kRestartDelayMs);
    // The address is read when the timer fires, not when it is started, so the share goes to the
    // target named last.
    connect(&restartTimer, &QTimer::timeout, this, [this]() { startMirror(castTargetIp); });
    // The controller lives as long as the process, but its workers must not
    // outlive the application: a heartbeat still running while the process
    // ends reads settings through a Qt that is already gone.
    qAddPostRoutine([]() {
        // A post routine is a plain function and can capture nothing, hence the global pointer.
        // After "stopRunning" the workers are already gone and this second stopWorkers() finds
        // nothing to end.
        if (ApiController *controller = s_controller.load()) {
            controller->stopWorkers();
        }
    });
}

// The name is itself a member, so a finished reply looks like
// {"replyStopShareScreen":"N","result":1}. QJsonObject keeps its keys sorted, so the order in
// which members are inserted has no effect.
QJsonObject ApiController::reply(const QString &name)
{
    QJsonObject object;
    object.insert(name, QStringLiteral("N"));
    return object;
}

void ApiController::sendReply(const QJsonObject &object)
{
    emit sendMsg(moderatorLine(object));
}

// The helper fills both the count and the array through the pointers, and the reply carries them
// as they were given.
void ApiController::dealGetDeviceList(const QVariantMap &, QTcpSocket *)
{
    int length = 0;
    QJsonArray data;
    devicesManager->getDeviceList(&length, &data);
    QJsonObject object = reply(QStringLiteral("replyGetDeviceList"));
    object.insert(QStringLiteral("length"), length);
    object.insert(QStringLiteral("data"), data);
    sendReply(object);
}

// "IP" wins when both members are present. The text is passed on unchecked because it need not be
// an address; isValidIp() only decides here what the log may show. The reply comes later through
// one of the dealConnectResult() slots.
void ApiController::dealConnectDevice(const QVariantMap &map, QTcpSocket *)
{
    QString target;
    if (has(map, "IP")) {
        target = text(map, "IP");
    } else if (has(map, "pincode")) {
        target = text(map, "pincode");
    } else {
        // With neither member no job starts, and the peer gets result 0 with an empty name and no
        // "IP" member.
        dealConnectResult(0, QString());
        return;
    }
    // The text may be a code or a PIN: it stays out of the log.
    LOG_DEBUG() << "ApiController::dealConnectDevice" << (isValidIp(target) ? target : "***");
    connectHelper->connectDevice(target);
}

void ApiController::dealConnectResult(int result, QString ip, QString name)
{
    QJsonObject object = reply(QStringLiteral("replyConnectDevice"));
    object.insert(QStringLiteral("result"), result);
    object.insert(QStringLiteral("IP"), ip);
    object.insert(QStringLiteral("name"), name);
    sendReply(object);
}

void ApiController::dealConnectResult(int result, QString name)
{
    QJsonObject object = reply(QStringLiteral("replyConnectDevice"));
    object.insert(QStringLiteral("result"), result);
    object.insert(QStringLiteral("name"), name);
    sendReply(object);
}

// The password must not be logged. A missing address, a missing password or a malformed address is
// answered with result 0 without starting a job.
void ApiController::dealCheckPasswod(const QVariantMap &map, QTcpSocket *)
{
    const QString ip = text(map, "IP");
    const QString password = text(map, "password");
    LOG_DEBUG() << "ApiController::dealCheckPasswod"
                << "ip" << ip;
    if (!ip.isEmpty() && !password.isEmpty() && isValidIp(ip)) {
        connectHelper->checkPassword(ip, password);
    } else {
        dealCheckPasswordResult(0);
    }
}

void ApiController::dealCheckPasswordResult(int result)
{
    QJsonObject object = reply(QStringLiteral("replyCheckPassword"));
    object.insert(QStringLiteral("result"), result);
    sendReply(object);
}

void ApiController::dealGetExtraInfo(const QVariantMap &map, QTcpSocket *)
{
    const QString ip = text(map, "IP");
    LOG_DEBUG() << "ApiController::dealGetExtraInfo"
                << "ip" << ip;
    if (!ip.isEmpty() && isValidIp(ip)) {
        connectHelper->getExtraInfo(ip);
        return;
    }
    // Same members as dealGetExtraInfoResult() sends for an empty text, so a peer needs just one
    // way to read a failure.
    QJsonObject object = reply(QStringLiteral("replyGetExtraInfo"));
    object.insert(QStringLiteral("result"), 0);
    object.insert(QStringLiteral("extraInfo"), QString());
    sendReply(object);
}

void ApiController::dealGetExtraInfoResult(QString infor)
{
    QJsonObject object = reply(QStringLiteral("replyGetExtraInfo"));
    object.insert(QStringLiteral("result"), infor.isEmpty() ? 0 : 1);
    object.insert(QStringLiteral("extraInfo"), infor);
    sendReply(object);
}

void ApiController::dealGetClientName(const QVariantMap &, QTcpSocket *)
{
    QJsonObject object = reply(QStringLiteral("replyGetClientName"));
    object.insert(QStringLiteral("name"), CastSettings::getClientName());
    sendReply(object);
}

void ApiController::dealSetClientName(const QVariantMap &map, QTcpSocket *)
{
    const QString name = text(map, "name");
    // An empty or missing name leaves the stored one in place and is answered with result 0.
    if (!name.isEmpty()) {
        CastSettings::setClientName(name);
    }
    QJsonObject object = reply(QStringLiteral("replySetClientName"));
    object.insert(QStringLiteral("result"), name.isEmpty() ? 0 : 1);
    sendReply(object);
}

void ApiController::dealSetShareScreenVolume(const QVariantMap &map, QTcpSocket *)
{
    bool isNumber = false;
    // Starts outside the accepted range, so a command without "volume" fails the check below:
    // nothing is stored and the result is 0. The limits 0 and 100 are both accepted.
    int volume = -1;
    if (has(map, "volume")) {
        volume = map.value(QStringLiteral("volume")).toInt(&isNumber);
        if (!isNumber) {
            volume = 0; // the variant's integer conversion of a non-number
        }
    }
    LOG_DEBUG() << "ApiController::dealSetShareScreenVolume"
                << " value " << volume;
    const bool inRange = volume >= 0 && volume <= 100;
    if (inRange) {
        CastSettings::setCastVolume(volume);
    }
    QJsonObject object = reply(QStringLiteral("replyShareScreenVolume"));
    object.insert(QStringLiteral("result"), inRange ? 1 : 0);
    sendReply(object);
}

void ApiController::dealSetShareScreenTouchable(const QVariantMap &map, QTcpSocket *)
{
    const bool present = has(map, "touchAble");
    if (present) {
        // toBool() also accepts text: "false", "0" and an empty string become false, other strings
        // true.
        gTouchAble = map.value(QStringLiteral("touchAble")).toBool();
    }
    QJsonObject object = reply(QStringLiteral("replySetShareScreenTouchable"));
    object.insert(QStringLiteral("result"), present ? 1 : 0);
    sendReply(object);
}

void ApiController::dealGetShareScreenState(const QVariantMap &, QTcpSocket *)
{
    QJsonObject object = reply(QStringLiteral("replyShareScreenState"));
    // True as soon as a session object exists, so also before the first frame and while paused. It
    // is false during the waits after a lost connection or before a replacing share, because
    // stopMirror() has deleted the session by then.
    object.insert(QStringLiteral("sharing"), castSession != nullptr);
    object.insert(QStringLiteral("touchAble"), gTouchAble.load());
    object.insert(QStringLiteral("supportExtendScreen"), isExtendScreenSupported());
    object.insert(QStringLiteral("installExtendScreenDrive"),
                  DriverSupportCheck::isVirtualMonitorAdapterListed());
    object.insert(QStringLiteral("volume"), CastSettings::getCastVolume());
    sendReply(object);
}

// dealStartShareScreen() refuses an extended screen by this same check, so the state reported to
// peers agrees with what a start will accept.
bool ApiController::isExtendScreenSupported()
{
    return DriverSupportCheck::isWin10After15062();
}

void ApiController::dealStartTVMirror(const QVariantMap &map, QTcpSocket *)
{
    if (!has(map, "IP")) {
        return;
    }
    const QString ip = text(map, "IP");
    LOG_DEBUG() << "start TVMirror " << ip;
    if (isValidIp(ip)) {
        emit signalStartTVMirror(ip);
        LOG_DEBUG() << "ApiController::dealStartTVMirror"
                    << " over";
    } else {
        LOG_DEBUG() << "start TVMirror ip is not format !";
    }
}

// A running preview is stopped before the next one starts. The viewer is created once and then
// reused, so a title or icon set on it stays for later previews.
void ApiController::startTVMirror(QString ip)
{
    LOG_DEBUG() << "ApiController::startTVMirror" << ip;
    if (tvMirrorView && tvMirrorView->isPreviewing()) {
        tvMirrorView->stopPreview();
    }
    if (!tvMirrorView) {
        LOG_DEBUG() << "ApiController::startTVMirror"
                    << " new preview v2";
        tvMirrorView = new desktop_preview_v2(nullptr);
    }
    tvMirrorView->startPreview(ip, QString(), false, false);
}

void ApiController::dealStopTVMirror(const QVariantMap &, QTcpSocket *)
{
    emit signalStopTVMirror();
    LOG_DEBUG() << "ApiController::dealStopTVMirror"
                << " over";
}

// Only the preview ends; the viewer object is kept for the next start.
void ApiController::stopTVMirror()
{
    if (!tvMirrorView) {
        LOG_DEBUG() << "ApiController::stopTVMirror"
                    << "the preview is not ini";
        return;
    }
    if (tvMirrorView->isPreviewing()) {
        tvMirrorView->stopPreview();
    }
    LOG_DEBUG() << "ApiController::stopTVMirror"
                << " over";
}

void ApiController::dealSetTVMirrorTitle(const QVariantMap &map, QTcpSocket *)
{
    LOG_DEBUG() << "ApiController::dealSetTVMirrorTitle";
    if (!has(map, "title")) {
        return;
    }
    const QString title = text(map, "title");
    LOG_DEBUG() << "ApiController::dealSetTVMirrorTitle" << title;
    if (tvMirrorView) {
        tvMirrorView->setWindowTitle(title);
    }
    // Stored even when there is no viewer to show it yet.
    tvMirrorTitle = title;
}

void ApiController::dealSetTVMirrorIcon(const QVariantMap &map, QTcpSocket *)
{
    LOG_DEBUG() << "ApiController::dealSetTVMirrorIcon";
    if (!has(map, "icon")) {
        return;
    }
    const QString path = text(map, "icon");
    LOG_DEBUG() << "ApiController::dealSetTVMirrorIcon" << path;
    // Takes effect only on a viewer that already exists; unlike the title, the path is not kept.
    if (tvMirrorView) {
        tvMirrorView->setWindowIcon(QIcon(path));
    }
}
