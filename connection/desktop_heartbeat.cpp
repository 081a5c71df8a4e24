/*
 * Keeps a periodic request and reply going with one receiver over TCP and turns what comes back
 * into signals. run() owns the outer loop: it connects, calls heartbeat() whenever the pacer says
 * a request is due, and drops the socket to start over after repeated misses or a change of local
 * address. heartbeat() writes a request, feeds the incoming bytes to an HttpRequest parser,
 * matches each finished reply by CSeq and passes wanted bodies to handleBody(). The parser, the
 * count of waiting requests and their CSeq numbers outlive a single exchange, so a late reply can
 * be finished by the next one, but they are cleared for each new connection.
 */
#include "connection/desktop_heartbeat.h"

#include "connection/httprequest.h"
#include "connection/receiverheard.h"
#include "connection/socketporttool.h"
#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/jsontext.h"
#include "core/loghub.h"
#include "core/socketchunks.h"
#include "core/socketwaits.h"
#include "core/tickclock.h"
#include "platform/netadapters.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace
{
constexpr int kConnectWaitMs = 1000;
constexpr int kReplyWaitMs = 1000;
constexpr uint32_t kIntervalMs = 500;
// The longest sleep between two looks at the stop flag while a request is not yet due.
constexpr int kPollSleepMs = 100;
// One slice of the reply wait: a stop is heard within it.
constexpr int kReplySliceMs = 100;
// Misses in a row, not in total: one exchange that brings bytes sets the count back to zero.
constexpr int kMaxMisses = 6;
constexpr int kEmptyBodyReport = 10;
// A refused port must not turn the reconnect loop into a spin.
constexpr qint64 kMinRetryMs = 500;

// The name becomes a header line of its own, so a line break in it would end that line early and
// turn the rest into another header. "Living\r\nRoom" goes out as "LivingRoom".
QString requestName(QString name)
{
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return name;
}
} // namespace

desktop_heartbeat::desktop_heartbeat(const char *ip)
    : m_ip(QString::fromUtf8(ip ? ip : "")), m_pacer(kIntervalMs)
{
    setThreadName(QStringLiteral("kv-heartbeat"));
}

// Defaulted here, where HttpRequest is a complete type; the header only declares it, and
// destroying the unique_ptr needs the full definition.
desktop_heartbeat::~desktop_heartbeat() = default;

// Sends nothing itself: the atomic value is read when the next request is built.
void desktop_heartbeat::setCastingState(bool casting)
{
    m_castingState = casting ? 1 : 0;
}

void desktop_heartbeat::run()
{
    const std::optional<QHostAddress> address = parseIpv4(m_ip);
    if (!address) {
        LOG_WARN() << "desktop_heartbeat: not an IPv4 address:" << m_ip;
    }
    // The pacer is not reset between connections, so a quick reconnect still keeps the interval to
    // the last request.
    while (isThreadRunning()) {
        QElapsedTimer attempt;
        attempt.start();
        auto socket = std::make_unique<QTcpSocket>();
        // A chunk at a time: what a receiver sends beyond waits in the kernel.
        SocketChunks::bound(socket.get());
        bool connected = false;
        if (address) {
            connected = SocketWaits::connectTo(
                socket.get(), *address, quint16(socketPortTool::instance()->heartbeatPort()),
                kConnectWaitMs, [this] { return isThreadRunning(); });
        }
        if (connected) {
            m_reply.reset();
            m_unanswered = 0;
            m_askedCseq[0] = m_askedCseq[1] = -1;
            int misses = 0;
            while (isThreadRunning()) {
                const uint32_t wait = m_pacer.msUntilDue(TickClock::now());
                if (wait > 0) {
                    // With 500 ms to go this sleeps in steps of at most 100 ms and asks the pacer
                    // again after each.
                    QThread::msleep(qMin<uint32_t>(wait, kPollSleepMs));
                    continue;
                }
                if (heartbeat(socket.get()) >= 0) {
                    misses = 0;
                    if (m_heard) {
                        m_heard->heard();
                    }
                } else if (++misses >= kMaxMisses) {
                    LOG_DEBUG() << "heartbeat timeout...";
                    break;
                }
                if (!NetAdapters::holdsAddress(socket->localAddress())) {
                    LOG_INFO() << "HeartBeat: the PC no longer has the address"
                               << socket->localAddress().toString()
                               << "it connected from; connecting again";
                    break;
                }
            }
        }
        socket.reset();
        // A half-read reply belongs to the old connection; bytes of the next one must not be
        // appended to it.
        m_reply.reset();
        if (!connected) {
            waitBeforeRetry(attempt.elapsed());
        }
    }
}

// Only the part of the minimum gap that the attempt has not used is waited out. A connect refused
// after 20 ms leaves 480 ms, slept in steps of up to 50 ms; one that took 1000 ms leaves nothing.
void desktop_heartbeat::waitBeforeRetry(qint64 attemptMs)
{
    qint64 rest = kMinRetryMs - attemptMs;
    while (rest > 0 && isThreadRunning()) {
        const qint64 step = qMin<qint64>(rest, 50);
        QThread::msleep(ulong(step));
        rest -= step;
    }
}

int desktop_heartbeat::heartbeat(QTcpSocket *socket)
{
    QElapsedTimer timer;
    timer.start();
    // Unsigned 16-bit, so 65535 is followed by 0.
    const quint16 cseq = m_cseq++;

    // Filled in one call, so a "%1" in the client name stays literal.
    const QString text =
        QStringLiteral("OPTIONS rtsp://%1 RTSP/1.0\r\nCSeq: %2\r\nName: %3\r\nStatus: %4\r\n"
                       "System: 1\r\nContent-Length: %5\r\n\r\n")
            .arg(m_ip, QString::number(cseq), requestName(CastSettings::getClientName()),
                 QString::number(m_castingState.load()), QStringLiteral("0"));

    qint64 written = -1;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        written = writeRequest(socket, text.toUtf8());
    }
    // The next request is due an interval after this one left (or failed to).
    m_pacer.markSent(TickClock::now());
    if (written < 0) {
        if (logAdmits(LogLevel::Info)) {
            LOG_INFO() << "HeartBeat failed " << socket->errorString();
        }
        return written < 0 ? int(written) : -1;
    }

    // This request's reply, and possibly the tail of the previous one that
    // came too late for its own exchange, are read in order.
    m_unanswered = qMin(m_unanswered, 1) + 1;
    // If request 7 is still waiting when 8 leaves, the slots hold 8 and 7 and the count is 2. If 7
    // was answered, the older slot is cleared and the count is 1.
    m_askedCseq[1] = m_unanswered > 1 ? m_askedCseq[0] : -1;
    m_askedCseq[0] = cseq;
    bool receivedBytes = false;
    bool answered = false;
    bool hadBody = false;
    qint64 rtt = -1;
    int replies = 0;
    while (!answered) {
        while (socket->bytesAvailable() > 0 && !answered) {
            if (replies >= kRepliesPerExchange) {
                // A receiver that answers faster than it is asked: this
                // exchange has done its share; the next chunk waits for the
                // next one.
                m_unasked.note("more than " + QByteArray::number(kRepliesPerExchange) +
                               " replies in one exchange; dropped " +
                               QByteArray::number(socket->read(SocketChunks::kChunkBytes).size()) +
                               " bytes");
                m_reply.reset();
                break;
            }
            receivedBytes = true;
            if (!m_reply) {
                m_reply = std::make_unique<HttpRequest>();
            }
            // One call takes at most one line or body piece, so a reply needs several passes of
            // this loop.
            m_reply->readFromSocket(socket);
            const RequestState state = m_reply->getStatus();
            if (state == Complete) {
                ++replies;
                const bool asked = isAsked(*m_reply);
                // Body and CSeq are copied out before the parser is destroyed, so the next bytes
                // start a new message.
                const QByteArray body = m_reply->getBody();
                const QByteArray cseqText = m_reply->getHeader("CSeq");
                m_reply.reset();
                if (!asked) {
                    m_unasked.note("CSeq " + cseqText + " " + body);
                    continue;
                }
                // Answered once: a repeat of it is unasked.
                const int answeredCseq = cseqText.toInt();
                if (!cseqText.isEmpty() && answeredCseq == m_askedCseq[0]) {
                    // This request's own: the one before it is over too.
                    m_askedCseq[0] = m_askedCseq[1] = -1;
                    // Set to 1 so that the decrement below ends the exchange even if the older
                    // request was never answered. A reply to the older one instead takes 2 down to
                    // 1, and the loop reads on.
                    m_unanswered = 1;
                } else if (!cseqText.isEmpty()) {
                    m_askedCseq[1] = -1;
                }
                if (!body.isEmpty()) {
                    hadBody = true;
                    handleBody(body);
                }
                if (--m_unanswered <= 0) {
                    m_unanswered = 0;
                    answered = true;
                    rtt = timer.elapsed();
                }
            } else if (state == Aborted) {
                // The stream is garbled: drop what is buffered so that the
                // next reply starts clean.
                socket->readAll();
                m_reply.reset();
                // From zero, the next request counts as the only one waiting, which also clears
                // the older slot.
                m_unanswered = 0;
                answered = true;
                rtt = timer.elapsed();
            }
        }
        if (answered || replies >= kRepliesPerExchange) {
            break;
        }
        const qint64 remaining = kReplyWaitMs - timer.elapsed();
        if (remaining <= 0 || !isThreadRunning()) {
            break;
        }
        if (!socket->waitForReadyRead(int(qMin<qint64>(remaining, kReplySliceMs)))) {
            // The wait can report failure although bytes are already buffered; they are read
            // before giving up.
            if (socket->bytesAvailable() > 0 && timer.elapsed() < kReplyWaitMs) {
                continue;
            }
            if (timer.elapsed() < kReplyWaitMs &&
                socket->state() == QAbstractSocket::ConnectedState) {
                continue; // one slice of the wait is over, not the wait
            }
            break;
        }
    }

    // Counts exchanges in a row without a wanted body, including those with no reply, and logs
    // once per ten.
    if (!hadBody) {
        if (++m_emptyBodyCount >= kEmptyBodyReport) {
            LOG_INFO() << "HeartBeat get body null! (10 count)";
            m_emptyBodyCount = 0;
        }
    } else {
        m_emptyBodyCount = 0;
    }

    if (answered && rtt >= 1 && rtt <= 4999) {
        emit signalHeartbeatRtt(int(rtt));
    }
    // Any bytes count as a sign of life, even an unfinished or unasked reply.
    return receivedBytes ? 0 : -1;
}

qint64 desktop_heartbeat::writeRequest(QTcpSocket *socket, const QByteArray &request)
{
    const qint64 written = socket->write(request);
    if (written >= 0) {
        // This thread runs no event loop that would send the buffered bytes later, so they are
        // pushed out now.
        socket->flush();
    }
    return written;
}

// With 8 and 7 waiting, "7" is accepted, while "6" or a text that is not a number is not.
bool desktop_heartbeat::isAsked(const HttpRequest &reply) const
{
    const QByteArray text = reply.getHeader("CSeq");
    if (text.isEmpty()) {
        return true;
    }
    bool ok = false;
    const int cseq = text.toInt(&ok);
    return ok && (cseq == m_askedCseq[0] || cseq == m_askedCseq[1]);
}

// Bodies that are not a JSON object or lack "command" are ignored. {"command": 769} raises signal
// code 35.
void desktop_heartbeat::handleBody(const QByteArray &body)
{
    const QJsonDocument document = parseJsonDocument(body);
    if (!document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    if (!object.contains(QStringLiteral("command"))) {
        return;
    }
    // Going through QVariant accepts the number as text too, "768" as well as 768; what cannot be
    // converted gives 0 and falls to the default.
    switch (object.value(QStringLiteral("command")).toVariant().toInt()) {
    case HeartbeatStartCasting:
        LOG_DEBUG() << "recv start command from receiver";
        emit signalCmdFromAirplay(ServerStartMirror);
        break;
    case HeartbeatStopCasting:
        LOG_DEBUG() << "recv stop command from receiver";
        emit signalCmdFromAirplay(ServerStopMirror);
        break;
    case HeartbeatPause:
        LOG_DEBUG() << "recv pause command from receiver";
        break;
    default:
        break;
    }
}
