#pragma once

#include "connection/heartbeatpacer.h"
#include "core/channelreader.h"
#include "core/reportpacer.h"
#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class ReceiverHeard;
class SocketOwner;

// What the receiver reports over the moderator channel, as signalCmd codes.
enum MessengerCommand : short {
    CmdHandshakeDone = 0,
    CmdDisconnectClient = 1,
    CmdCastMode = 2,
    CmdMirrorMode = 3,
    CmdMultiScreen = 4,
    CmdCastState = 5,
    CmdReplyCastRequest = 6,
    CmdInviteCast = 7,
    CmdCancelCastInvite = 8,
    CmdDeviceName = 9,
    CmdHeartbeatTimeout = 10,
    CmdRotation = 11,
    CmdSupportMirror = 12,
    CmdHandshakeTimeout = 13,
    CmdReplyExitFullscreen = 14,
    CmdRequestShareFile = 15,
    CmdSafeMode = 16,
    CmdReplySafeModeCastRequest = 17,
    CmdMirrorControl = 18,
    CmdHardCodeState = 19,
    CmdIsProVersion = 20,
    CmdSupportDualScreen = 21,
    CmdExclusiveDeviceIp = 22,
};

// The protocol side of the moderator channel: one JSON object a line in both
// directions (outgoing lines are the indented JSON form with its line feeds
// removed). It introduces the PC on every connection, sends a heartbeat a
// second after the previous one left the socket (on the tick clock, as the
// socket worker reports it) once the receiver answered, asks for permission to cast, answers
// invitations and file offers, and turns what the receiver reports into
// MessengerCommand codes.
//
// Lives on the GUI thread; the socket worker's signals arrive queued. Sends
// never wait: a line written while no connection is up waits in the worker's
// queue and is lost if that connection attempt fails.
//
// What the receiver sends goes through a ChannelReader: a bounded number of
// lines per pass of the thread's event loop (its timers, the heartbeat
// among them, run between passes), the next chunk read only once a chunk's
// lines are handled, and a reported value acted on (signal, setting, INFO
// line) only when it changed on this connection. Repeats, unknown lines and
// unasked answers go to the reader's rate-bounded log. A connection silent
// for 9 s while another of the receiver's channels has just heard it (its
// path is back, TCP has not retransmitted yet) is made again at once, and
// its heartbeats count afresh.
class Messenger : public QObject
{
    Q_OBJECT
public:
    explicit Messenger(const QString &ip, QObject *parent = nullptr);
    ~Messenger() override;

    // Where every chunk the receiver sends is noted (GUI thread).
    void setHeard(std::shared_ptr<ReceiverHeard> heard) { m_heard = std::move(heard); }
    // Raises the unanswered-heartbeat limit by 5.
    void addTimeOutCount();
    // Stops the heartbeat and the socket worker; blocks until the queued
    // lines are sent and the socket is closed.
    void dealDisconnect();
    // The next two "mirrorControl" reports are ignored (only once a value has
    // been received).
    void disableMirrorControlSecends();
    // Lines received and not handled yet (tests).
    int waitingLines() const { return m_reader ? m_reader->waiting() : 0; }
    // Handles every line received now, without the event loop (fuzzing).
    void drainLines();
    // Handles every line received now and acts on a safe mode that waits
    // for its pace: a session about to send its SETUP asks for it.
    void settleReports();

public slots:
    void sendRequestCast();
    void sendRequestFullScreenMsg();
    void sendRequestTVMirrorMsg();
    void senCancelRequestMsg();
    void sendCancelFullScreenMsg();
    void sendDisconnect();
    void senClientInfor();
    void sendInviteCastAllowMsg();
    void sendInviteCastDenyMsg();
    void sendInviteCastTimeoutMsg();
    void sendReplyShareFile(int sate);
    void sendShareFileState(int sate);

signals:
    void signalCmd(short cmd);
    void signalCmd(short cmd, short value);
    void signalCmd(short cmd, QString value);
    void signalHeartbeatRtt(int rttMs);
    void send(QByteArray line);
    void signalStartHeartbeat();

private slots:
    void slotSocketConnect();
    // A chunk of the socket worker's text; handled over one or more passes.
    void dealStateMessage(QString cmd, qint64 receiveTime);
    void sendHeartbeat();
    // The heartbeat timer fired: sends when due, else waits the rest.
    void heartbeatTimerFired();
    // Makes the connection again when it has been silent for long while
    // another channel has just heard the receiver.
    void remakeStaleChannel();
    void connectTimeout();
    void slotConnectFailed();
    void startHeartbeatTimer();
    // The socket worker wrote, or discarded, a heartbeat line.
    void heartbeatWritten(quint64 tag, quint32 tickMs);
    void heartbeatDropped(quint64 tag);

private:
    void countUnanswered();
    void sendObject(const QJsonObject &object);
    void handleLine(const QByteArray &line);
    void handleObject(const QVariantMap &map, qint64 receiveTime);
    void handleHeartbeatReply(const QVariant &value, qint64 receiveTime);
    void handleClientInfoReply(const QVariantMap &map);
    void sendInviteReply(int value);
    // Emits an integer report when it changed, paced.
    void reportChange(const QVariantMap &map, const char *key, short code);
    // The same for a text report.
    void reportText(const char *key, short code, const QString &text);
    // Whether an event is new, not a repeat of the last one (noted if it is).
    bool eventDue(const char *key, const QVariant &value);

    QString m_ip;
    std::shared_ptr<ReceiverHeard> m_heard;
    // When this channel last brought a line (or was connected).
    uint32_t m_lastLineTick = TickClock::now();
    // When the heartbeat timer last looked at it.
    uint32_t m_lastTick = TickClock::now();
    QJsonObject m_clientInfo;
    QJsonObject m_heartbeat;
    QJsonObject m_requestCast;
    QJsonObject m_cancelCastRequest;
    QJsonObject m_exitFullscreen;
    QJsonObject m_disconnect;
    QJsonObject m_replyInfo;
    QJsonObject m_inviteReply;
    QJsonObject m_replyShareFile;
    QJsonObject m_shareFileStatus;

    // Single-shot, armed again after every heartbeat while m_heartbeatOn.
    QTimer m_heartbeatTimer;
    HeartbeatPacer m_heartbeatPacer;
    bool m_heartbeatOn = false;
    // A heartbeat is queued and has not been written or discarded yet.
    bool m_heartbeatInFlight = false;
    std::unique_ptr<SocketOwner> m_socketOwner;
    short m_unansweredCount = 0;
    int m_heartbeatSeq = 0;
    short m_mirrorControl = -1;
    QTimer m_handshakeTimer;
    bool m_handshakeDone = false;
    bool m_replyReceived = false;
    int m_unansweredLimit = 10;
    int m_ignoreMirrorControl = 0;
    QHash<int, qint64> m_sendTimes;
    qint64 m_lastSendTime = 0;
    // Cuts the received text into objects, whatever the chunks, and hands
    // them on a bounded number a pass; its change filter holds the values
    // reported on this connection.
    std::unique_ptr<ChannelReader> m_reader;
    // Paces what the reader's change filter lets through: reports a few a
    // second, repeated events dropped.
    ReportPacer m_pacer;
    // Settings the receiver changes, written every few seconds at most.
    ReportPacer m_settingPacer;
    // The receive time of the chunk whose lines are being handled.
    qint64 m_receiveTime = 0;
    // A replyInfo is queued and has not left yet: a second is not queued.
    bool m_replyInfoInFlight = false;
    // Changes of a value, a few INFO lines a second however fast they come.
    UnaskedBytesLog m_changes{"Moderator channel, changed:", LogLevel::Info};
    bool m_stopped = false;
    // A heartbeat has gone out since the last answer.
    bool m_sentSinceAnswer = false;
    // What the receiver sends that asks for nothing is logged cut short, a
    // few lines a second, and then counted.
    UnaskedBytesLog m_unparsed{"Failed to parse state message JSON:", LogLevel::Warn};
    UnaskedBytesLog m_unaskedAnswers{"Heartbeat response received, unasked:", LogLevel::Debug};
};
