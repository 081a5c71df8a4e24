/*
 * Drives one receiver connection as a state machine kept in m_phase: the search helper's signals
 * lead to an optional password check, then to the channels, and end in ready(), fail() or
 * failNoAnswer(). Handlers compare the phase before they move it on, so a late report cannot
 * restart a finished step. One single-shot deadline is re-armed as the phases advance and turns
 * silence into an outcome. Blocking socket exchanges go through runBlocking(), which brings their
 * result back to this object's thread. Channels opened before a failure stay open until leave() or
 * the destructor closes them.
 */
#include "tools/kivrun-cast/receiverconnection.h"

#include "connection/connectserverhelper.h"
#include "connection/desktop_connect_manager_old.h"
#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "connection/protocolconstants.h"
#include "connection/receiverheard.h"
#include "connection/receivertextchannel.h"
#include "connection/socketporttool.h"
#include "core/castmode.h"
#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"

#include <QTcpSocket>
#include <QThread>

namespace
{

using ReceiverTextChannel::ReplyKind;

// What the address does when it is asked directly.
enum Probe : int { ProbeRefused, ProbeSilent, ProbeAnswered };

// Each bound covers one step, so they add up: a password check is given 4000 ms to connect and
// another 4000 ms for the reply, 8 s in all.
constexpr int kProbeWaitMs = 2000;
constexpr int kPasswordConnectMs = 4000;
constexpr int kPasswordReplyMs = 4000;
constexpr int kGoodbyeConnectMs = 3000;
// What a receiver reports at one moment may come in several reads: a reply
// is complete once no further byte came for this long.
constexpr int kQuietMs = 100;

// Runs on the worker thread, so the socket is created, used and destroyed inside this one call.
// Text that does not parse as IPv4 is reported like a refusal, without touching the network.
int probeAddress(const QString &ip)
{
    const std::optional<QHostAddress> address = parseIpv4(ip);
    if (!address) {
        return ProbeRefused;
    }
    QTcpSocket socket;
    socket.connectToHost(*address, ProtocolConstants::kTextChannelPort);
    if (!socket.waitForConnected(kProbeWaitMs)) {
        // A refusal means that the host is up but nothing listens on the port. Other errors, such
        // as a time-out or an unreachable network, count as silence.
        return socket.error() == QAbstractSocket::ConnectionRefusedError ? ProbeRefused
                                                                         : ProbeSilent;
    }
    ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::getPasswordConfig());
    // The content does not matter here: one non-empty reply proves that something talks on the
    // port, and the failed search has already shown that it is no usable receiver.
    const QString reply = ReceiverTextChannel::readReply(socket, kProbeWaitMs, ReplyKind::Any);
    socket.abort();
    return reply.isEmpty() ? ProbeSilent : ProbeAnswered;
}

// Also runs on the worker thread. A failed connect and a missing reply both give false, so the
// caller reports them as it reports a wrong password.
bool receiverAcceptsPassword(const QString &ip, const QString &password)
{
    const std::optional<QHostAddress> address = parseIpv4(ip);
    QTcpSocket socket;
    if (!address || !ReceiverTextChannel::connectTo(socket, *address, kPasswordConnectMs)) {
        return false;
    }
    ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::checkPassword(password));
    const QString reply = ReceiverTextChannel::readReply(
        socket, kPasswordReplyMs, ReplyKind::Keyword, QStringLiteral("success"));
    socket.abort();
    // An empty reply, left by a time-out, does not contain the keyword and therefore counts as not
    // accepted.
    return reply.contains(QLatin1String("success"));
}

// Called from leave() on the object's own thread, so it blocks that thread: up to 3000 ms for the
// connect and 1000 ms for the close.
void sayByebye(const QString &ip)
{
    const std::optional<QHostAddress> address = parseIpv4(ip);
    QTcpSocket socket;
    if (!address || !ReceiverTextChannel::connectTo(socket, *address, kGoodbyeConnectMs)) {
        LOG_INFO() << "kivrun-cast: no goodbye, the receiver's text channel did not connect";
        return;
    }
    ReceiverTextChannel::sendCommand(socket,
                                     ReceiverTextCommand::sayByebye(CastSettings::getClientName()));
    // disconnectFromHost() first writes out what is still buffered, so the command is not cut off
    // as abort() would do. The socket may already be unconnected afterwards, and waiting in that
    // state only earns a Qt warning.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        socket.waitForDisconnected(1000);
    }
}

} // namespace

ReceiverConnection::ReceiverConnection(const QString &ip, PasswordSource passwords, QObject *parent)
    : ReceiverConnection(ip, std::move(passwords), Timeouts(), parent)
{
}

ReceiverConnection::ReceiverConnection(const QString &ip, PasswordSource passwords,
                                       const Timeouts &timeouts, QObject *parent)
    : QObject(parent), m_ip(ip), m_passwords(std::move(passwords)), m_timeouts(timeouts)
{
    // Single-shot, because each phase that needs a limit arms the timer again with its own time.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ReceiverConnection::onDeadline);
    m_castModeSettle.setSingleShot(true);
    // The phase may have moved on by the time this fires, and -1 means that no mode was reported,
    // so both are checked before the mode is acted on.
    connect(&m_castModeSettle, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::CastMode && m_castMode >= 0) {
            onCastMode(m_castMode);
        }
    });
}

ReceiverConnection::~ReceiverConnection()
{
    // Joins the worker and stops the channels while the members they use still exist.
    leave();
}

void ReceiverConnection::start()
{
    // One object makes one attempt: no path leads back to Idle, so a second call does nothing,
    // even after a failure.
    if (m_phase != Phase::Idle) {
        return;
    }
    m_phase = Phase::Finding;
    LOG_INFO() << "kivrun-cast: connecting to" << m_ip;
    socketPortTool::instance()->resetPorts();
    ConnectServerHelper *helper = ConnectServerHelper::instance();
    // The helper is shared and can outlive this object's interest in it, so the connections are
    // kept and leave() cuts exactly these. They are made before the search starts, so that an
    // early report is not missed.
    m_helperConnections << connect(helper, &ConnectServerHelper::connect_device_signal, this,
                                   [this](QString, bool moderator, QString name, bool password,
                                          bool, bool, bool, QString, bool, bool,
                                          int) { onFound(name, moderator, password); });
    m_helperConnections << connect(helper, &ConnectServerHelper::connectFinishSignal, this,
                                   &ReceiverConnection::onSearchEnded);
    arm(m_timeouts.findMs);
    helper->startConnectByCmd(m_ip, QString());
}

void ReceiverConnection::settleReports()
{
    if (m_messenger) {
        m_messenger->settleReports();
    }
}

void ReceiverConnection::setCasting(bool casting)
{
    // Kept as well as forwarded, because the heartbeat may not exist yet; startChannels() hands
    // the stored value over. onModeratorCommand() reads it too.
    m_casting = casting;
    if (m_heartbeat) {
        m_heartbeat->setCastingState(casting);
    }
}

void ReceiverConnection::arm(int ms)
{
    // Starting a running QTimer restarts it, so a new phase replaces the limit of the one before.
    m_deadline.start(ms);
}

void ReceiverConnection::onFound(const QString &name, bool moderator, bool needsPassword)
{
    if (m_phase != Phase::Finding) {
        return;
    }
    // The phase stays Finding while the password source is asked below. This flag keeps a search
    // end that arrives in that time from starting a probe.
    m_found = true;
    if (ConnectServerHelper::instance()->lastFoundWithoutServerInfo()) {
        // The coordinator's "unknow device": something on 8121 answered the
        // password question but gave no server information.
        LOG_INFO() << "kivrun-cast: no usable server information from" << m_ip;
        fail(&ReceiverConnection::notAReceiver);
        return;
    }
    m_name = name;
    m_moderator = moderator;
    LOG_INFO() << "kivrun-cast: found" << name << "moderator" << moderator << "password"
               << needsPassword;
    emit receiverFound(name, moderator);
    if (!needsPassword) {
        startChannels();
        return;
    }
    // A source that was not set and a source that returns no value are treated alike: both end in
    // passwordMissing.
    const std::optional<QString> password = m_passwords ? m_passwords(name) : std::nullopt;
    if (!password) {
        fail(&ReceiverConnection::passwordMissing);
        return;
    }
    if (password->trimmed().isEmpty()) {
        // An empty file or input is no password; sending it would only earn
        // a refusal and a failed attempt.
        fail(&ReceiverConnection::passwordEmpty);
        return;
    }
    // As the password dialog takes it: trimmed, in upper case.
    checkPassword(password->trimmed().toUpper());
}

// Acts only on a search that ended without a find; after a find the signal carries no news.
void ReceiverConnection::onSearchEnded()
{
    if (m_phase != Phase::Finding || m_found) {
        return;
    }
    // The search deadline may still be running and fire during the probe. onDeadline() has no case
    // for Diagnosing, so that time-out is ignored and the probe decides.
    m_phase = Phase::Diagnosing;
    // Copied so that the worker does not read a member of an object living on another thread.
    const QString ip = m_ip;
    runBlocking([ip] { return probeAddress(ip); }, [this](int probe) { onDiagnosis(probe); });
}

void ReceiverConnection::onDiagnosis(int probe)
{
    if (m_phase != Phase::Diagnosing) {
        return;
    }
    // Refused and silent keep their own outcomes. Only an address that answered, although the
    // search found nothing, is called no receiver.
    switch (probe) {
    case ProbeRefused:
        fail(&ReceiverConnection::connectionRefused);
        break;
    case ProbeSilent:
        failNoAnswer(QStringLiteral("the receiver did not answer the connection request"));
        break;
    default:
        fail(&ReceiverConnection::notAReceiver);
        break;
    }
}

void ReceiverConnection::checkPassword(const QString &password)
{
    m_phase = Phase::Password;
    m_deadline.stop(); // the check has bounded waits of its own
    const QString ip = m_ip;
    // runBlocking() carries an int, so the bool travels as 1 or 0 and is turned back on arrival.
    runBlocking([ip, password] { return receiverAcceptsPassword(ip, password) ? 1 : 0; },
                [this](int accepted) { onPasswordChecked(accepted != 0); });
}

void ReceiverConnection::onPasswordChecked(bool accepted)
{
    if (m_phase != Phase::Password) {
        return;
    }
    if (!accepted) {
        fail(&ReceiverConnection::passwordRefused);
        return;
    }
    emit passwordAccepted();
    startChannels();
}

void ReceiverConnection::startChannels()
{
    // Shared by the heartbeat and the moderator channel, so hearing from the receiver on either
    // one counts. receiverHeard() gives the same object to a cast.
    m_heard = std::make_shared<ReceiverHeard>();
    m_heartbeat = std::make_unique<desktop_heartbeat>(m_ip.toLatin1().constData());
    m_heartbeat->setHeard(m_heard);
    connect(m_heartbeat.get(), &desktop_heartbeat::signalCmdFromAirplay, this, [this](int code) {
        if (code == ServerStopMirror && m_phase == Phase::Ready) {
            LOG_INFO() << "kivrun-cast: the receiver asked to stop the cast";
            emit receiverStoppedCast();
        }
    });
    // Set before the thread starts, so that its first beat already carries a casting state chosen
    // earlier.
    m_heartbeat->setCastingState(m_casting);
    m_heartbeat->startThread();

    if (m_moderator) {
        // The phase is set before the channel object exists, so that its first report meets the
        // phase that accepts it.
        m_phase = Phase::Handshake;
        m_messenger = std::make_unique<Messenger>(m_ip);
        m_messenger->setHeard(m_heard);
        // signalCmd is overloaded: a bare code, a code with a value and a code with text. All
        // three restart a running quiet wait; the text itself is not used here.
        connect(m_messenger.get(), qOverload<short>(&Messenger::signalCmd), this,
                &ReceiverConnection::onModeratorCommand);
        connect(m_messenger.get(), qOverload<short, short>(&Messenger::signalCmd), this,
                &ReceiverConnection::onModeratorValue);
        connect(m_messenger.get(), qOverload<short, QString>(&Messenger::signalCmd), this,
                [this](short, const QString &) { onModeratorReport(); });
        arm(m_timeouts.handshakeMs);
    } else {
        m_phase = Phase::KeepAlive;
        m_keepAlive = std::make_unique<desktop_connect_manager_old>(m_ip);
        connect(m_keepAlive.get(), &desktop_connect_manager_old::report_status_signal, this,
                &ReceiverConnection::onKeepAliveStatus);
        arm(m_timeouts.keepAliveMs);
        m_keepAlive->startThread();
    }
}

void ReceiverConnection::onModeratorReport()
{
    // Only extends a wait that is already running. With 100 ms of quiet needed, reports at 0, 60
    // and 120 ms after the cast mode move the decision to 220 ms.
    if (m_castModeSettle.isActive()) {
        m_castModeSettle.start(kQuietMs);
    }
}

void ReceiverConnection::settleCastMode()
{
    m_castModeSettle.start(kQuietMs);
}

void ReceiverConnection::onModeratorCommand(short code)
{
    // Comes before the switch, so that codes not handled below also count as activity on the
    // channel.
    onModeratorReport();
    switch (code) {
    case CmdHandshakeDone:
        if (m_phase == Phase::Handshake) {
            LOG_INFO() << "kivrun-cast: moderator handshake done";
            m_phase = Phase::CastMode;
            arm(m_timeouts.castModeMs);
            // The mode can arrive before the handshake is reported. onModeratorValue() then only
            // stores it, and without this check it would wait for a repeat until the deadline.
            if (m_castMode >= 0) {
                settleCastMode();
            }
        }
        break;
    case CmdHeartbeatTimeout:
        // While casting, a missed heartbeat only extends the channel's limit. In other states it
        // falls through and is handled like a disconnect.
        if (m_phase == Phase::Ready && m_casting) {
            m_messenger->addTimeOutCount();
            break;
        }
        [[fallthrough]];
    case CmdDisconnectClient:
    case CmdHandshakeTimeout:
        if (m_phase == Phase::Ready) {
            receiverEnded();
        } else if (m_phase == Phase::Handshake) {
            failNoAnswer(QStringLiteral("no handshake on the moderator channel"));
        } else if (m_phase == Phase::CastMode || m_phase == Phase::Permission) {
            // Set before the outcome is emitted, so that a slot calling leave() at once does not
            // send a goodbye to a receiver that has already closed.
            m_receiverEnded = true;
            failNoAnswer(QStringLiteral("the receiver closed the moderator channel"));
        }
        break;
    default:
        break;
    }
}

void ReceiverConnection::onModeratorValue(short code, short value)
{
    onModeratorReport();
    switch (code) {
    case CmdCastMode:
        // Stored in every phase, and the latest value wins: 0 followed by 1 within the quiet time
        // is acted on as 1 alone.
        m_castMode = value;
        if (m_phase == Phase::CastMode) {
            settleCastMode();
        }
        break;
    case CmdSafeMode:
        m_safeMode = value > 0;
        LOG_INFO() << "kivrun-cast: safe mode" << m_safeMode;
        emit safeModeReported(m_safeMode);
        break;
    case CmdReplyCastRequest:
    case CmdReplySafeModeCastRequest:
        // An answer that comes after the deadline or after another outcome is dropped here. A
        // value other than 0, 1 or 2 changes nothing, and the permission deadline keeps running.
        if (m_phase != Phase::Permission) {
            break;
        }
        if (value == 0) {
            fail(&ReceiverConnection::castRequestDenied);
        } else if (value == 1) {
            ready();
        } else if (value == 2) {
            // The receiver's own time-out: nobody answered there.
            fail(&ReceiverConnection::castRequestUnanswered);
        }
        break;
    default:
        break;
    }
}

void ReceiverConnection::onCastMode(short mode)
{
    switch (CastMode(mode)) {
    case CastMode::Disabled:
        fail(&ReceiverConnection::castingDisabled);
        break;
    case CastMode::Free:
        ready();
        break;
    case CastMode::NeedsPermission:
        // The phase changes before the request goes out, since an answer is accepted only in
        // Permission. arm() then replaces what is left of the cast mode limit.
        m_phase = Phase::Permission;
        LOG_INFO() << "kivrun-cast: asking the receiver for permission to cast";
        emit askingPermission();
        m_messenger->sendRequestCast();
        arm(m_timeouts.permissionMs);
        break;
    default:
        // As the main window: logged, and the cast waits for a mode it knows.
        LOG_ERROR() << "get unknown server cast mode" << mode;
        // The phase stays CastMode, so a later report can still decide. If none does, onDeadline()
        // names this value in its message.
        m_unknownMode = mode;
        break;
    }
}

void ReceiverConnection::onKeepAliveStatus(int status)
{
    // Status 1 matters only once; repeats after Ready are ignored. Status 2 or 3 marks the
    // receiver as gone in whatever phase it comes, so that leave() skips the goodbye.
    if (status == 1 && m_phase == Phase::KeepAlive) {
        ready();
    } else if (status == 2 || status == 3) {
        m_receiverEnded = true;
        if (m_phase == Phase::Ready) {
            emit receiverDisconnected();
        } else if (m_phase == Phase::KeepAlive) {
            failNoAnswer(status == 3 ? QStringLiteral("no keep-alive connection to the receiver")
                                     : QStringLiteral("the receiver stopped answering"));
        }
    }
}

void ReceiverConnection::onDeadline()
{
    switch (m_phase) {
    case Phase::Finding:
        failNoAnswer(QStringLiteral("the receiver did not answer the connection request"));
        break;
    case Phase::Handshake:
        failNoAnswer(QStringLiteral("no handshake on the moderator channel"));
        break;
    case Phase::CastMode:
        if (m_castModeSettle.isActive()) {
            // A receiver that never stops talking still gets its answer.
            m_castModeSettle.stop();
            onCastMode(m_castMode);
            // A known mode has moved the phase on, perhaps to Permission with a fresh deadline,
            // and must not be followed by a failure. An unknown mode leaves it unchanged and falls
            // to the message below.
            if (m_phase != Phase::CastMode) {
                break;
            }
        }
        if (m_unknownMode >= 0) {
            failNoAnswer(QStringLiteral("the receiver reported cast mode %1, which this tool does "
                                        "not know (0, 1 or 2), and no other in time")
                             .arg(m_unknownMode));
        } else {
            failNoAnswer(QStringLiteral("the receiver did not report its cast mode"));
        }
        break;
    case Phase::Permission:
        fail(&ReceiverConnection::castRequestUnanswered);
        break;
    case Phase::KeepAlive:
        failNoAnswer(QStringLiteral("the receiver did not answer the keep-alive"));
        break;
    // Phases without a limit of their own end here, so a left-over time-out has no effect.
    default:
        break;
    }
}

void ReceiverConnection::ready()
{
    // Timers stop and the phase changes before the signal, so that a slot may call back into this
    // object and find it settled.
    m_deadline.stop();
    m_castModeSettle.stop();
    m_phase = Phase::Ready;
    LOG_INFO() << "kivrun-cast: the receiver allows casting";
    emit castAllowed();
}

void ReceiverConnection::fail(void (ReceiverConnection::*outcome)())
{
    m_deadline.stop();
    m_castModeSettle.stop();
    m_phase = Phase::Failed;
    // The outcome is a pointer to one of the signals, and calling it emits that signal. It comes
    // last because a slot may call leave().
    emit(this->*outcome)();
}

void ReceiverConnection::failNoAnswer(const QString &what)
{
    m_deadline.stop();
    m_castModeSettle.stop();
    m_phase = Phase::Failed;
    LOG_INFO() << "kivrun-cast:" << what;
    emit noAnswer(what);
}

void ReceiverConnection::receiverEnded()
{
    m_receiverEnded = true;
    LOG_INFO() << "kivrun-cast: the receiver ended the connection";
    emit receiverDisconnected();
}

void ReceiverConnection::leave()
{
    if (m_phase == Phase::Left) {
        return;
    }
    // Tells whether the receiver ever got a heartbeat from here. After a failed search or a
    // refused password there is no session to say goodbye to.
    const bool channelsStarted = m_heartbeat != nullptr;
    // Set first, so that results and reports still queued for this object find no phase that
    // accepts them.
    m_phase = Phase::Left;
    m_deadline.stop();
    m_castModeSettle.stop();
    joinWorker();
    for (const QMetaObject::Connection &connection : qAsConst(m_helperConnections)) {
        disconnect(connection);
    }
    m_helperConnections.clear();
    if (m_messenger) {
        if (!m_receiverEnded) {
            // Must precede dealDisconnect(), which sends the queue and then closes; a disconnect
            // queued after it would come too late.
            m_messenger->sendDisconnect();
        }
        // Sends what is queued, then closes.
        m_messenger->dealDisconnect();
        m_messenger.reset();
    }
    if (m_keepAlive) {
        m_keepAlive->stopThread();
        m_keepAlive.reset();
    }
    // The legacy goodbye opens a connection of its own, so it works although the keep-alive has
    // stopped. A moderator receiver was told on its channel above.
    if (channelsStarted && !m_moderator && !m_receiverEnded) {
        sayByebye(m_ip);
    }
    if (m_heartbeat) {
        m_heartbeat->stopThread();
        m_heartbeat.reset();
    }
}

// Holds one worker at a time: a previous one is waited for before the next starts. The work must
// not touch this object's members, since it runs beside them.
void ReceiverConnection::runBlocking(std::function<int()> work, std::function<void(int)> done)
{
    joinWorker();
    m_worker = QThread::create([this, work, done] {
        const int result = work();
        // Queued with this object as context, so the call runs on the object's thread and Qt drops
        // it if the object is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, done, result] {
                // The thread has nothing left to do after posting, so this wait is short. It comes
                // before done(), which may then start another worker.
                joinWorker();
                done(result);
            },
            Qt::QueuedConnection);
    });
    m_worker->setObjectName(QStringLiteral("kv-cast-check"));
    m_worker->start();
}

void ReceiverConnection::joinWorker()
{
    if (m_worker) {
        // Deleting a QThread that still runs aborts the program, so it is waited for first. With
        // no worker the call does nothing.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
}
