/*
 * Turns the bytes of one control connection into calls on the controller and sends the
 * controller's lines back. Bytes pass through handleMessage, which cuts them into lines, to
 * handleLine, where the first non-empty line must satisfy authenticate; later lines are matched
 * against a command table and queued to the controller's thread. Replies come through write, which
 * is connected only after the token was accepted. closeConnection sets m_closing, which stops both
 * directions at once, while the socket is aborted a little later.
 */
#include "controlservice/apimessagehandler.h"

#include "controlservice/apicontroller.h"
#include "core/ipv4text.h"
#include "core/jsontext.h"
#include "core/loghub.h"

#include <QJsonDocument>
#include <QTcpSocket>

namespace
{

struct ApiCommand {
    const char *name;
    ApiController::Handler handler;
};

// Row order is run order: an object that names both stopShareScreen and startShareScreen queues
// the start first. apiCommandNames is built from these rows, so moving one changes both.
const ApiCommand kCommands[] = {
    {"startShareScreen", &ApiController::dealStartShareScreen},
    {"stopShareScreen", &ApiController::dealStopShareScreen},
    {"startTVMirror", &ApiController::dealStartTVMirror},
    {"stopTVMirror", &ApiController::dealStopTVMirror},
    {"stopRunning", &ApiController::dealStopRunning},
    {"getShareScreenState", &ApiController::dealGetShareScreenState},
    {"setShareScreenTouchable", &ApiController::dealSetShareScreenTouchable},
    {"setTVMirrorTitle", &ApiController::dealSetTVMirrorTitle},
    {"setTVMirrorIcon", &ApiController::dealSetTVMirrorIcon},
    {"getDeviceList", &ApiController::dealGetDeviceList},
    {"connectDevice", &ApiController::dealConnectDevice},
    {"disconnectDevice", &ApiController::dealDisconnectDevice},
    {"checkPassword", &ApiController::dealCheckPasswod},
    {"startControlServer", &ApiController::dealStartControlServer},
    {"stopControlServer", &ApiController::dealStopControlServer},
    {"controlServerRequestCast", &ApiController::dealControlServerRequestCast},
    {"setShareScreenVolume", &ApiController::dealSetShareScreenVolume},
    {"pauseShareScreen", &ApiController::dealPauseShareScreen},
    {"resumeShareScreen", &ApiController::dealResumeShareScreen},
    {"setClientName", &ApiController::dealSetClientName},
    {"getClientName", &ApiController::dealGetClientName},
    {"controlServerCancelFullScreen", &ApiController::dealControlServerCancelFullScreen},
    {"getExtraInfo", &ApiController::dealGetExtraInfo},
};

QStringList commandNames()
{
    QStringList names;
    for (const ApiCommand &command : kCommands) {
        names << QLatin1String(command.name);
    }
    return names;
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // An empty text never matches, so an empty m_token admits nobody. Only the length can end the
    // comparison early: the loop gathers differing bits with OR, so one mismatch such as 'a' ^ 'b'
    // = 3 stays set to the end.
    if (a.isEmpty() || a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    }
    return difference == 0;
}

} // namespace

const QStringList apiCommandNames = commandNames();

ApiMessageHandler::ApiMessageHandler(QTcpSocket *socket, const QString &peerAddress,
                                     const QByteArray &token)
    : QObject(nullptr), controller(ApiController::instance()), socket(socket),
      peerAddress(peerAddress), m_token(token)
{
    LOG_INFO() << "ApiMessageHandler::ApiMessageHandler" << this;
    m_tokenTimer.setSingleShot(true);
    connect(&m_tokenTimer, &QTimer::timeout, this,
            [this]() { closeConnection("no token within 10 s"); });
    m_tokenTimer.start(kTokenWaitMs);
}

ApiMessageHandler::~ApiMessageHandler()
{
    disconnect(controller, &ApiController::sendMsg, this, &ApiMessageHandler::write);
}

void ApiMessageHandler::handleMessage(const QByteArray &data)
{
    if (m_closing) {
        return;
    }
    const QList<QByteArray> lines = m_framer.take(data);
    for (const QByteArray &line : lines) {
        // An earlier line of this chunk may have failed as the token; without this check the next
        // line would be tried as a token again.
        if (m_closing) {
            return;
        }
        handleLine(line);
    }
    // Checked after the loop, so lines the framer did hand out are handled before the connection
    // closes.
    if (m_framer.overflowed() && !m_closing) {
        closeConnection("a line longer than 64 KiB");
    }
}

void ApiMessageHandler::handleLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        return;
    }
    if (!m_authenticated) {
        // The token line is used up here: a command in the same object is not run.
        authenticate(line);
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = parseJsonDocument(line, &error);
    if (error.error != QJsonParseError::NoError) {
        LOG_ERROR() << "JsonParseError::" << int(error.error);
        LOG_ERROR() << QString::fromUtf8(line);
        return;
    }
    if (!document.isObject()) {
        LOG_ERROR() << "Json is Null" << QString::fromUtf8(line);
        return;
    }
    const QJsonObject object = document.object();
    const QVariantMap map = commandMap(object);
    for (const ApiCommand &command : kCommands) {
        // Only the key counts, not its value: false, 0 or an empty string still runs the command,
        // while a missing or null member does not.
        if (!map.value(QLatin1String(command.name)).isValid()) {
            continue;
        }
        LOG_INFO() << "Message: " << loggableLine(line, object);
        // On the controller's thread, in this order.
        ApiController *target = controller;
        const ApiController::Handler handler = command.handler;
        // The lambda carries its own copy of the map and does not touch this handler, which may be
        // gone when the call runs.
        QMetaObject::invokeMethod(
            target, [target, handler, map]() { (target->*handler)(map, nullptr); },
            Qt::QueuedConnection);
    }
}

void ApiMessageHandler::authenticate(const QByteArray &line)
{
    const QJsonDocument document = parseJsonDocument(line);
    const QJsonValue token = document.object().value(QStringLiteral("token"));
    if (!document.isObject() || !token.isString() ||
        !sameSecret(token.toString().toUtf8(), m_token)) {
        closeConnection("the first line is not the service's token");
        return;
    }
    m_tokenTimer.stop();
    m_authenticated = true;
    // Connected only now, so a peer that has not shown the token receives nothing. A signal
    // emitted on another thread is queued to this object's thread, where the socket may be used.
    connect(controller, &ApiController::sendMsg, this, &ApiMessageHandler::write);
    LOG_INFO() << "ApiMessageHandler: peer admitted" << peerAddress << this;
}

void ApiMessageHandler::closeConnection(const char *reason)
{
    m_closing = true;
    m_tokenTimer.stop();
    LOG_WARN() << "ApiMessageHandler: closing the connection of" << peerAddress << ":" << reason;
    // The QPointer turns null if the socket is deleted before the queued call runs; with this as
    // the context, the call is dropped if the handler goes first.
    QPointer<QTcpSocket> target = socket;
    QMetaObject::invokeMethod(
        this,
        [target]() {
            if (target) {
                target->abort();
            }
        },
        Qt::QueuedConnection);
}

void ApiMessageHandler::write(QByteArray Data)
{
    if (m_closing) {
        return;
    }
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        LOG_DEBUG() << "ApiMessageHandler::write"
                    << "socket disconnect!";
        return;
    }
    LOG_DEBUG() << "ApiMessageHandler::write"
                << " " << Data;
    socket->write(Data);
    socket->flush();
}

QVariantMap ApiMessageHandler::commandMap(const QJsonObject &object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A JSON null would convert to a variant that holds nullptr and counts as valid, so
        // handleLine would run the command; QVariant() makes it absent.
        map.insert(it.key(), it.value().isNull() ? QVariant() : it.value().toVariant());
    }
    return map;
}

QString ApiMessageHandler::loggableLine(const QByteArray &line, const QJsonObject &object)
{
    QJsonObject shown = object;
    bool changed = false;
    for (const char *key : {"password", "pincode", "token"}) {
        if (shown.contains(QLatin1String(key))) {
            shown.insert(QLatin1String(key), QStringLiteral("***"));
            changed = true;
        }
    }
    // connectDevice also takes a code or a PIN in "IP".
    const QString ip = shown.value(QStringLiteral("IP")).toVariant().toString();
    if (shown.contains(QStringLiteral("connectDevice")) && shown.contains(QStringLiteral("IP")) &&
        !isValidIp(ip)) {
        shown.insert(QStringLiteral("IP"), QStringLiteral("***"));
        changed = true;
    }
    // An unmasked line is logged as received; a masked one is written anew in compact form, so its
    // spacing and key order can differ.
    if (!changed) {
        return QString::fromUtf8(line);
    }
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}
