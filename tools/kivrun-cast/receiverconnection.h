#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Messenger;
class QThread;
class ReceiverHeard;
class desktop_connect_manager_old;
class desktop_heartbeat;

// kivrun-cast's connection sequence, as the client runs it toward a
// receiver: find the receiver (server information, password need, port
// report), check its password, start the heartbeat, then either the moderator
// channel (handshake, the receiver's cast mode, a permission request when the
// mode asks for one) or the legacy keep-alive. Exactly one outcome signal
// ends start(): castAllowed, or one of the failures. While connected, the
// receiver's stop and disconnect are reported as they come; leave() says
// goodbye as the client does and ends every worker.
//
// The coordinator does not tell a refused connection, a silent host and an
// answer that is no receiver's apart: after a failed search this class asks
// the address itself. A host that gave no usable server information is no
// receiver either, although the coordinator names it "unknow device".
//
// A receiver sends its cast mode, name and safe mode together, in one read or
// a few: the cast mode is acted on only once the moderator channel has been
// quiet for a moment, so that the session starts with the safe mode the
// receiver reported alongside.
//
// Thread: lives on the GUI thread, whose event loop must run; blocking
// exchanges run on a short-lived thread of their own.
class ReceiverConnection : public QObject
{
    Q_OBJECT
public:
    // Bounds of each wait, in milliseconds; tests make them short.
    struct Timeouts {
        int findMs = 15000;
        int handshakeMs = 10000;
        int castModeMs = 10000;
        int permissionMs = 11000; // as the main window waits for the answer
        int keepAliveMs = 8000;
    };
    // Asked once, when the receiver wants a password; no value: none to give.
    using PasswordSource = std::function<std::optional<QString>(const QString &receiverName)>;

    ReceiverConnection(const QString &ip, PasswordSource passwords, QObject *parent = nullptr);
    ReceiverConnection(const QString &ip, PasswordSource passwords, const Timeouts &timeouts,
                       QObject *parent = nullptr);
    // Leaves first when still connected.
    ~ReceiverConnection() override;

    void start();
    // The heartbeat's casting state, and whether a moderator heartbeat time-out
    // extends the channel's limit (while casting) or ends the connection.
    void setCasting(bool casting);
    // Goodbye: "disconnect" on the moderator channel, "sayByebye" on the text
    // channel of a legacy receiver (not when the receiver ended the
    // connection); then the workers stop. Idempotent; blocks for at most a
    // few seconds.
    void leave();

    QString receiverName() const { return m_name; }
    bool isModerator() const { return m_moderator; }
    // The receiver's safe-mode report (moderator command 16).
    bool isSafeMode() const { return m_safeMode; }
    // When the receiver was last heard on its channels (none before the
    // channels start); a cast watches the receiver by it.
    std::shared_ptr<ReceiverHeard> receiverHeard() const { return m_heard; }
    // Handles what the moderator channel received by now, so that a safe
    // mode it holds is reported before the session's SETUP reads it.
    void settleReports();

signals:
    // Progress.
    void receiverFound(const QString &name, bool moderator);
    void passwordAccepted();
    void askingPermission();
    // Outcomes of start().
    void castAllowed();
    void connectionRefused();
    // Also when the receiver reported only cast modes this tool does not
    // know; the sentence says which.
    void noAnswer(const QString &what);
    void notAReceiver();
    void passwordMissing();
    // The password source gave an empty one; nothing was sent.
    void passwordEmpty();
    void passwordRefused();
    void castingDisabled();
    void castRequestDenied();
    void castRequestUnanswered();
    // Every safe-mode report (moderator command 16), also after castAllowed:
    // a session not yet set up takes it.
    void safeModeReported(bool safeMode);
    // While connected.
    void receiverStoppedCast();
    void receiverDisconnected();

private:
    enum class Phase {
        Idle,
        Finding,
        Diagnosing,
        Password,
        KeepAlive,
        Handshake,
        CastMode,
        Permission,
        Ready,
        Failed,
        Left
    };

    void onFound(const QString &name, bool moderator, bool needsPassword);
    void onSearchEnded();
    void onDiagnosis(int probe);
    void checkPassword(const QString &password);
    void onPasswordChecked(bool accepted);
    void startChannels();
    void onModeratorCommand(short code);
    void onModeratorValue(short code, short value);
    // Every report restarts the wait for the channel to be quiet.
    void onModeratorReport();
    void settleCastMode();
    void onCastMode(short mode);
    void onKeepAliveStatus(int status);
    void onDeadline();
    void ready();
    // Ends start() with one outcome: stops the deadline, emits it once.
    void fail(void (ReceiverConnection::*outcome)());
    void failNoAnswer(const QString &what);
    void receiverEnded();
    void arm(int ms);
    // Runs work on a thread of its own and hands its result to done on this
    // object's thread.
    void runBlocking(std::function<int()> work, std::function<void(int)> done);
    void joinWorker();

    QString m_ip;
    PasswordSource m_passwords;
    Timeouts m_timeouts;
    Phase m_phase = Phase::Idle;
    QString m_name;
    bool m_moderator = false;
    bool m_safeMode = false;
    bool m_casting = false;
    short m_castMode = -1;    // -1: not reported yet
    short m_unknownMode = -1; // the last reported mode that is not 0, 1 or 2
    bool m_found = false;
    bool m_receiverEnded = false;
    QTimer m_deadline;
    QTimer m_castModeSettle;
    QThread *m_worker = nullptr;
    std::shared_ptr<ReceiverHeard> m_heard;
    std::unique_ptr<desktop_heartbeat> m_heartbeat;
    std::unique_ptr<Messenger> m_messenger;
    std::unique_ptr<desktop_connect_manager_old> m_keepAlive;
    QList<QMetaObject::Connection> m_helperConnections;
};
