#include "connection/messenger.h"

#include "connection/channelclock.h"
#include "connection/moderatorline.h"
#include "connection/moderatorlinereader.h"
#include "connection/receiverheard.h"
#include "connection/socketowner.h"
#include "core/castsettings.h"
#include "core/jsontext.h"
#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "core/tickclock.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QVariantMap>

#include <algorithm>
#include <iterator>

namespace
{
constexpr int kHeartbeatIntervalMs = 1000;
// The channel silent this long while another of the receiver's channels
// has just heard it is stale: its path came back, and its connection waits
// for TCP to retransmit into it, seconds later, while a fresh one is
// answered at once. The casting session keeps the same rule.
constexpr uint32_t kStaleChannelMs = 9000;
constexpr uint32_t kHeardJustNowMs = 2000;
// Longer between two heartbeat ticks, the PC itself was away (stopped,
// asleep): that time is not the channel's silence.
constexpr uint32_t kAwayMs = 4000;
constexpr int kHandshakeTimeoutMs = 9000;
constexpr int kFirstRetryMs = 3000;
constexpr int kSecondRetryMs = 6000;
constexpr int kSendTimesPruneAbove = 240;
constexpr int kSendTimesKeep = 200;
constexpr int kStartLimit = 10;
// A setting a receiver changes is written at most this often.
constexpr int kSettingWriteGapMs = 3000;
// Names the heartbeat lines in the socket worker's reports.
constexpr quint64 kHeartbeatTag = 1;
// Names the answers to the receiver's "reportInfo".
constexpr quint64 kReplyInfoTag = 2;

const QString kMarker = QStringLiteral("N");

QString clientNameForWire()
{
    QString name = CastSettings::getClientName();
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return name;
}

QJsonObject single(const char *key, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(QLatin1String(key), value);
    return object;
}
} // namespace

Messenger::Messenger(const QString &ip, QObject *parent)
    : QObject(parent), m_ip(ip), m_heartbeatPacer(kHeartbeatIntervalMs)
{
    m_clientInfo.insert(QStringLiteral("reportClientInfo"), kMarker);
    m_clientInfo.insert(QStringLiteral("clientName"), clientNameForWire());
    m_clientInfo.insert(QStringLiteral("clientType"), 0);
    m_clientInfo.insert(QStringLiteral("versionName"), QStringLiteral("4.6.1027"));
    m_clientInfo.insert(QStringLiteral("versionCode"), 121);
    m_heartbeat = single("heartbeat", 0);
    m_requestCast = single("requestCast", 7);
    m_cancelCastRequest = single("cancelCastRequest", kMarker);
    m_exitFullscreen = single("exitFullscreen", kMarker);
    m_disconnect = single("disconnect", kMarker);
    m_replyInfo = single("replyInfo", kMarker);
    m_inviteReply.insert(QStringLiteral("replayInviteCast"), 1);
    m_inviteReply.insert(QStringLiteral("replyCastInvite"), 1);
    m_replyShareFile = single("replyShareFile", 0);
    m_shareFileStatus = single("shareFileStatus", 0);

    LOG_DEBUG() << "Messenger created, serverIP=" << m_ip;

    m_reader = std::make_unique<ChannelReader>(
        QStringLiteral("Moderator"), std::make_unique<ModeratorLineFramer>(),
        [this](const QByteArray &line) { handleLine(line); });
    m_socketOwner = std::make_unique<SocketOwner>(m_ip);
    connect(this, &Messenger::send, m_socketOwner.get(), &SocketOwner::write, Qt::DirectConnection);
    connect(m_socketOwner.get(), &SocketOwner::receCmd, this, &Messenger::dealStateMessage,
            Qt::QueuedConnection);
    connect(m_socketOwner.get(), &SocketOwner::socketConnectSignal, this,
            &Messenger::slotSocketConnect);
    connect(m_socketOwner.get(), &SocketOwner::lineWritten, this, &Messenger::heartbeatWritten,
            Qt::QueuedConnection);
    connect(m_socketOwner.get(), &SocketOwner::lineDropped, this, &Messenger::heartbeatDropped,
            Qt::QueuedConnection);
    m_socketOwner->startThread();

    connect(this, &Messenger::signalStartHeartbeat, this, &Messenger::startHeartbeatTimer);
    m_heartbeatTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which the pacer would only
    // answer with a second short wait.
    m_heartbeatTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &Messenger::heartbeatTimerFired,
            Qt::QueuedConnection);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &Messenger::connectTimeout,
            Qt::QueuedConnection);
    m_handshakeTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the 9 s limit is a promise.
    m_handshakeTimer.setTimerType(Qt::PreciseTimer);
    m_handshakeTimer.start(kHandshakeTimeoutMs);

    LOG_DEBUG() << "Messenger initialized, connection timeout set to 9s";
}

Messenger::~Messenger()
{
    LOG_DEBUG() << "Messenger destroyed";
    m_heartbeatOn = false;
    m_heartbeatTimer.stop();
    m_handshakeTimer.stop();
    m_reader->stop();
    // A setting the receiver changed and that still waits is written now.
    m_settingPacer.flush("complexNetworkSupport");
    if (m_socketOwner) {
        m_socketOwner->stopThread();
        m_socketOwner.reset();
    }
}

void Messenger::sendObject(const QJsonObject &object)
{
    emit send(moderatorLine(object));
}

void Messenger::sendRequestCast()
{
    m_requestCast.insert(QStringLiteral("requestCast"), 7);
    sendObject(m_requestCast);
}

void Messenger::sendRequestFullScreenMsg()
{
    m_requestCast.insert(QStringLiteral("requestCast"), 8);
    sendObject(m_requestCast);
}

void Messenger::sendRequestTVMirrorMsg()
{
    m_requestCast.insert(QStringLiteral("requestCast"), 9);
    sendObject(m_requestCast);
}

void Messenger::senCancelRequestMsg()
{
    sendObject(m_cancelCastRequest);
}

void Messenger::sendCancelFullScreenMsg()
{
    sendObject(m_exitFullscreen);
}

void Messenger::sendDisconnect()
{
    sendObject(m_disconnect);
}

void Messenger::senClientInfor()
{
    m_clientInfo.insert(QStringLiteral("clientName"), clientNameForWire());
    sendObject(m_clientInfo);
}

void Messenger::sendInviteReply(int value)
{
    m_inviteReply.insert(QStringLiteral("replayInviteCast"), 1);
    m_inviteReply.insert(QStringLiteral("replyCastInvite"), value);
    sendObject(m_inviteReply);
}

void Messenger::sendInviteCastAllowMsg()
{
    sendInviteReply(1);
}

void Messenger::sendInviteCastDenyMsg()
{
    sendInviteReply(0);
}

void Messenger::sendInviteCastTimeoutMsg()
{
    sendInviteReply(2);
}

void Messenger::sendReplyShareFile(int sate)
{
    m_replyShareFile.insert(QStringLiteral("replyShareFile"), sate);
    sendObject(m_replyShareFile);
}

void Messenger::sendShareFileState(int sate)
{
    m_shareFileStatus.insert(QStringLiteral("shareFileStatus"), sate);
    sendObject(m_shareFileStatus);
}

void Messenger::addTimeOutCount()
{
    m_unansweredLimit += 5;
    LOG_DEBUG() << "Heartbeat timeout window extended, new limit=" << m_unansweredLimit;
}

void Messenger::dealDisconnect()
{
    m_heartbeatOn = false;
    m_heartbeatTimer.stop();
    if (m_socketOwner) {
        m_socketOwner->stopThread();
    }
}

void Messenger::disableMirrorControlSecends()
{
    if (m_mirrorControl != -1) {
        m_ignoreMirrorControl = 2;
    }
}

void Messenger::slotSocketConnect()
{
    m_lastLineTick = TickClock::now();
    m_replyReceived = false;
    m_replyInfoInFlight = false;
    m_reader->reset();
    LOG_INFO() << "Socket connected to moderator server, sending client info";
    sendObject(m_clientInfo);
    QTimer::singleShot(kFirstRetryMs, this, [this] {
        if (!m_replyReceived) {
            LOG_DEBUG() << "No handshake reply after 3s, retrying client info";
            sendObject(m_clientInfo);
        }
    });
    QTimer::singleShot(kSecondRetryMs, this, [this] {
        if (!m_replyReceived) {
            LOG_DEBUG() << "No handshake reply after 6s, retrying client info";
            sendObject(m_clientInfo);
        }
    });
}

void Messenger::connectTimeout()
{
    LOG_WARN() << "Connection to moderator server timed out (9s), no handshake reply";
    slotConnectFailed();
}

void Messenger::slotConnectFailed()
{
    LOG_WARN() << "Connection to moderator server failed";
    emit signalCmd(short(CmdHandshakeTimeout));
    m_heartbeatOn = false;
    m_heartbeatTimer.stop();
}

void Messenger::startHeartbeatTimer()
{
    m_heartbeatOn = true;
    if (!m_heartbeatTimer.isActive()) {
        // One still on its way re-arms the timer when it has left.
        m_heartbeatTimer.start(m_heartbeatInFlight
                                   ? kHeartbeatIntervalMs
                                   : int(m_heartbeatPacer.msUntilDue(TickClock::now())));
    }
}

void Messenger::remakeStaleChannel()
{
    const std::optional<uint32_t> heard = m_heard ? m_heard->lastTick() : std::nullopt;
    const uint32_t now = TickClock::now();
    if (uint32_t(now - m_lastTick) > kAwayMs) {
        m_lastLineTick = now;
    }
    m_lastTick = now;
    if (m_reader->holding()) {
        // What the receiver sent is still being handled here.
        m_lastLineTick = now;
        return;
    }
    if (!heard || uint32_t(now - *heard) > kHeardJustNowMs ||
        uint32_t(now - m_lastLineTick) < kStaleChannelMs) {
        return;
    }
    LOG_INFO() << "Moderator channel silent for" << uint32_t(now - m_lastLineTick) / 1000
               << "s while the receiver answers on another channel; connecting again";
    m_lastLineTick = now;
    // The receiver is there: its heartbeats count afresh on the new connection.
    m_unansweredCount = 0;
    m_socketOwner->reconnect();
}

void Messenger::heartbeatTimerFired()
{
    if (!m_heartbeatOn) {
        return;
    }
    remakeStaleChannel();
    const uint32_t waitMs = m_heartbeatPacer.msUntilDue(TickClock::now());
    if (waitMs > 0) {
        m_heartbeatTimer.start(int(waitMs));
        return;
    }
    sendHeartbeat();
}

void Messenger::sendHeartbeat()
{
    if (m_heartbeatInFlight) {
        // The last one has not left yet (no connection, or a slow writer): a
        // second one would follow it out at once. The beat still counts as
        // unanswered, so a stalled channel times out as a silent one does.
        LOG_DEBUG() << "Heartbeat held: the previous one has not been sent yet";
        if (m_heartbeatOn) {
            m_heartbeatTimer.start(kHeartbeatIntervalMs);
        }
        countUnanswered();
        return;
    }
    const int seq = m_heartbeatSeq++;
    const qint64 now = ChannelClock::now();
    m_lastSendTime = now;
    m_sentSinceAnswer = true;
    m_sendTimes.insert(seq, now);
    if (m_sendTimes.size() > kSendTimesPruneAbove) {
        for (auto it = m_sendTimes.begin(); it != m_sendTimes.end();) {
            if (it.key() < seq - kSendTimesKeep) {
                it = m_sendTimes.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_heartbeat.insert(QStringLiteral("heartbeat"), seq);
    // Paced by the time it leaves the socket, which the worker reports
    // (heartbeatWritten); until then no other heartbeat is queued.
    m_heartbeatInFlight = true;
    m_socketOwner->writeTagged(moderatorLine(m_heartbeat), kHeartbeatTag);
    if (m_heartbeatOn) {
        m_heartbeatTimer.start(kHeartbeatIntervalMs);
    }
    countUnanswered();
}

void Messenger::countUnanswered()
{
    if (m_unansweredCount > m_unansweredLimit) {
        LOG_WARN() << "Heartbeat timeout: unanswered count=" << m_unansweredCount
                   << ", threshold=" << m_unansweredLimit;
        emit signalCmd(short(CmdHeartbeatTimeout));
    }
    ++m_unansweredCount;
}

void Messenger::heartbeatWritten(quint64 tag, quint32 tickMs)
{
    if (tag == kReplyInfoTag) {
        m_replyInfoInFlight = false;
        return;
    }
    if (tag != kHeartbeatTag) {
        return;
    }
    m_heartbeatInFlight = false;
    m_heartbeatPacer.markSent(tickMs);
    // The next is due an interval after this one left, not after it was
    // queued.
    if (m_heartbeatOn) {
        m_heartbeatTimer.start(int(m_heartbeatPacer.msUntilDue(TickClock::now())));
    }
}

void Messenger::heartbeatDropped(quint64 tag)
{
    if (tag == kHeartbeatTag) {
        m_heartbeatInFlight = false;
    } else if (tag == kReplyInfoTag) {
        m_replyInfoInFlight = false;
    }
}

void Messenger::dealStateMessage(QString cmd, qint64 receiveTime)
{
    m_receiveTime = receiveTime;
    m_lastLineTick = TickClock::now();
    if (m_heard) {
        m_heard->heard();
    }
    // Only once the chunk's lines are handled may the socket worker read
    // on: what the receiver sends beyond waits in the kernel meanwhile.
    SocketOwner *owner = m_socketOwner.get();
    m_reader->feed(cmd.toUtf8(), [owner] {
        if (owner) {
            owner->chunkTaken();
        }
    });
}

void Messenger::drainLines()
{
    m_reader->drain();
}

void Messenger::settleReports()
{
    m_reader->drain();
    m_pacer.flush("safeMode");
}

void Messenger::handleLine(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = parseJsonDocument(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // A few lines a second at most, each cut short, however many come.
        m_unparsed.note(error.errorString().toUtf8() + " | raw: " + bytes);
        return;
    }
    if (!document.isObject()) {
        m_reader->unknown(bytes);
        return;
    }
    handleObject(document.object().toVariantMap(), m_receiveTime);
}

void Messenger::reportChange(const QVariantMap &map, const char *key, short code)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.constEnd()) {
        return;
    }
    const short value = short(it.value().toInt());
    if (m_reader->changed(key, value)) {
        m_pacer.report(key, value,
                       [this, code](const QVariant &v) { emit signalCmd(code, short(v.toInt())); });
    }
}

void Messenger::reportText(const char *key, short code, const QString &text)
{
    if (m_reader->changed(key, text)) {
        m_pacer.report(key, text,
                       [this, code](const QVariant &v) { emit signalCmd(code, v.toString()); });
    }
}

bool Messenger::eventDue(const char *key, const QVariant &value)
{
    if (m_pacer.eventDue(key, value)) {
        return true;
    }
    m_reader->changes().log().note(QByteArray(key) + " repeated");
    return false;
}

void Messenger::handleObject(const QVariantMap &map, qint64 receiveTime)
{
    auto has = [&map](const char *key) { return map.contains(QLatin1String(key)); };
    auto value = [&map](const char *key) { return map.value(QLatin1String(key)); };
    // A report is acted on when its value changed, a few times a second at
    // most with the last value winning; an event (an answer, a request, an
    // invitation) each time it comes, except a repeat of the last one.
    auto changed = [this](const char *key, const QVariant &v) { return m_reader->changed(key, v); };
    auto paced = [this](const char *key, short code, const QVariant &v) {
        m_pacer.report(key, v, [this, code](const QVariant &acted) {
            emit signalCmd(code, short(acted.toInt()));
        });
    };

    if (has("replyHeartbeat")) {
        handleHeartbeatReply(value("replyHeartbeat"), receiveTime);
    }
    reportChange(map, "castMode", CmdCastMode);
    if (has("mirrorControl")) {
        if (m_ignoreMirrorControl > 0) {
            --m_ignoreMirrorControl;
            LOG_DEBUG() << "TV mirror state change skipped (debounce remaining:"
                        << m_ignoreMirrorControl << ")";
        } else {
            const short mirrorControl = short(value("mirrorControl").toInt());
            if (mirrorControl != m_mirrorControl) {
                m_mirrorControl = mirrorControl;
                // A receiver may change it as fast as it writes: a few
                // lines a second, then counts.
                m_changes.note("TV mirror control state " + QByteArray::number(m_mirrorControl));
                paced("mirrorControl", short(CmdMirrorControl), m_mirrorControl);
            } else {
                m_reader->changes().log().note("mirrorControl=" +
                                               QByteArray::number(mirrorControl));
            }
        }
    }
    reportChange(map, "mirrorMode", CmdMirrorMode);
    reportChange(map, "hardCodeState", CmdHardCodeState);
    reportChange(map, "isProVersion", CmdIsProVersion);
    reportChange(map, "multiScreen", CmdMultiScreen);
    reportChange(map, "castState", CmdCastState);
    if (has("exclusiveDeviceIp")) {
        const QString ip = value("exclusiveDeviceIp").toString();
        reportText("exclusiveDeviceIp", short(CmdExclusiveDeviceIp), ip);
    }
    if (has("disconnectClient") && eventDue("disconnectClient", QVariant())) {
        emit signalCmd(short(CmdDisconnectClient));
    }
    if (has("supportMirror")) {
        const int support = value("supportMirror").toInt();
        if ((support == 0 || support == 1) && changed("supportMirror", support)) {
            paced("supportMirror", short(CmdSupportMirror), support);
        }
    }
    if (has("supportDualScreen")) {
        const int support = value("supportDualScreen").toInt();
        if ((support == 0 || support == 1) && changed("supportDualScreen", support)) {
            paced("supportDualScreen", short(CmdSupportDualScreen), support);
        }
    }
    if (has("safeMode")) {
        const short safeMode = short(value("safeMode").toBool() ? 1 : 0);
        if (changed("safeMode", safeMode)) {
            paced("safeMode", short(CmdSafeMode), safeMode);
        }
    }
    if (has("rotation")) {
        const int rotation = value("rotation").toInt();
        if (rotation >= 0 && rotation <= 360 && changed("rotation", rotation)) {
            paced("rotation", short(CmdRotation), rotation);
        }
    }
    if (has("replyCastRequest")) {
        const short answer = short(value("replyCastRequest").toInt());
        if (eventDue("replyCastRequest", answer)) {
            emit signalCmd(short(CmdReplyCastRequest), answer);
        }
    }
    if (has("replySafeModeCastRequest")) {
        const short answer = short(value("replySafeModeCastRequest").toInt());
        if (eventDue("replySafeModeCastRequest", answer)) {
            emit signalCmd(short(CmdReplySafeModeCastRequest), answer);
        }
    }
    if (has("inviteCast")) {
        const QString inviter = value("inviteCast").toString();
        if (eventDue("inviteCast", inviter)) {
            emit signalCmd(short(CmdInviteCast), inviter);
        }
    }
    if (has("cancelCastInvite") && eventDue("cancelCastInvite", QVariant())) {
        emit signalCmd(short(CmdCancelCastInvite));
    }
    if (has("reportInfo")) {
        // One answer on its way at a time: a receiver that asks faster than
        // it reads cannot grow the queue of lines going out.
        if (!m_replyInfoInFlight) {
            m_replyInfoInFlight = true;
            m_socketOwner->writeTagged(moderatorLine(m_replyInfo), kReplyInfoTag);
        } else {
            m_reader->unasked("reportInfo, an answer already on its way");
        }
    }
    if (has("deviceName")) {
        const QString name = value("deviceName").toString();
        reportText("deviceName", short(CmdDeviceName), name);
    }
    if (has("replyClientInfo")) {
        handleClientInfoReply(map);
    }
    if (has("replyExitFullscreen") && eventDue("replyExitFullscreen", QVariant())) {
        emit signalCmd(short(CmdReplyExitFullscreen));
    }
    if (has("requestShareFile")) {
        const QString url = value("requestShareFile").toString();
        if (eventDue("requestShareFile", url)) {
            emit signalCmd(short(CmdRequestShareFile), url);
        }
    }
    static const char *const kKnownKeys[] = {"replyHeartbeat",    "castMode",
                                             "mirrorControl",     "mirrorMode",
                                             "hardCodeState",     "isProVersion",
                                             "multiScreen",       "castState",
                                             "exclusiveDeviceIp", "disconnectClient",
                                             "supportMirror",     "supportDualScreen",
                                             "safeMode",          "rotation",
                                             "replyCastRequest",  "replySafeModeCastRequest",
                                             "inviteCast",        "cancelCastInvite",
                                             "reportInfo",        "deviceName",
                                             "replyClientInfo",   "replyExitFullscreen",
                                             "requestShareFile"};
    if (std::none_of(std::begin(kKnownKeys), std::end(kKnownKeys), has)) {
        m_reader->unknown(
            QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    }
}

void Messenger::handleHeartbeatReply(const QVariant &value, qint64 receiveTime)
{
    const qint64 t = receiveTime > 0 ? receiveTime : ChannelClock::now();
    bool isNumber = false;
    const int seq = value.toInt(&isNumber);
    qint64 rtt = -1;
    // Whether a heartbeat asked for this answer: its own number, or a
    // heartbeat sent since the last answer for one without a number.
    bool asked = false;
    if (isNumber) {
        const auto it = m_sendTimes.constFind(seq);
        if (it != m_sendTimes.constEnd() && it.value() > 0) {
            rtt = t - it.value();
            m_sendTimes.remove(seq);
            asked = true;
        }
    } else {
        asked = m_sentSinceAnswer;
        if (m_lastSendTime > 0) {
            rtt = t - m_lastSendTime;
        }
    }
    m_sentSinceAnswer = false;
    if (asked) {
        LOG_DEBUG() << "Heartbeat response received: seq="
                    << (isNumber ? QString::number(seq) : kMarker) << ", RTT=" << rtt << "ms"
                    << ", unanswered=" << (m_unansweredCount - 1);
    } else {
        // Answers that no heartbeat asked for come as fast as a receiver
        // writes them: a few lines a second, then counts.
        m_unaskedAnswers.note("seq=" + (isNumber ? QByteArray::number(seq) : kMarker.toUtf8()));
    }
    m_unansweredLimit = kStartLimit;
    m_unansweredCount = 0;
    if (rtt >= 1 && rtt <= 4999) {
        emit signalHeartbeatRtt(int(rtt));
    }
}

void Messenger::handleClientInfoReply(const QVariantMap &map)
{
    if (!m_handshakeDone) {
        m_handshakeTimer.stop();
        emit signalCmd(short(CmdHandshakeDone));
        sendHeartbeat();
        if (!m_heartbeatTimer.isActive()) {
            emit signalStartHeartbeat();
        }
        m_handshakeDone = true;
    }
    m_replyReceived = true;
    const auto it = map.constFind(QStringLiteral("complexNetworkSupport"));
    const int support = it != map.constEnd() && it.value().toInt() == 1 ? 1 : 0;
    // The setting is read and written once for each change, not for each
    // answer: a receiver may repeat its answer as fast as it writes.
    if (!m_reader->changed("complexNetworkSupport", support)) {
        return;
    }
    // Written at most once every few seconds, the last value kept: an answer
    // that flips with each line must not rewrite the settings file at the
    // receiver's pace. What waits is written at the connection's end.
    m_settingPacer.report(
        "complexNetworkSupport", support,
        [](const QVariant &v) {
            const bool on = v.toInt() == 1;
            if (MainWindowSettings::getComplexNetworkSupport() != on) {
                MainWindowSettings::setComplexNetworkSupport(on ? 1 : 0);
            }
            LOG_INFO() << "Receiver complex network support:" << (on ? "enabled" : "disabled");
        },
        kSettingWriteGapMs);
}
