#include "connection/desktop_heartbeat.h"

#include "connection/httprequest.h"
#include "connection/socketporttool.h"
#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/jsontext.h"
#include "core/loghub.h"
#include "core/tickclock.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace
{
constexpr int kConnectWaitMs = 1000;
constexpr int kReplyWaitMs = 1000;
constexpr uint32_t kIntervalMs = 500;
constexpr int kPollSleepMs = 100;
constexpr int kMaxMisses = 6;
constexpr int kEmptyBodyReport = 10;
// A refused port must not turn the reconnect loop into a spin.
constexpr qint64 kMinRetryMs = 500;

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

desktop_heartbeat::~desktop_heartbeat() = default;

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
    while (isThreadRunning()) {
        QElapsedTimer attempt;
        attempt.start();
        auto socket = std::make_unique<QTcpSocket>();
        bool connected = false;
        if (address) {
            socket->connectToHost(*address, quint16(socketPortTool::instance()->heartbeatPort()),
                                  QIODevice::ReadWrite);
            connected = socket->waitForConnected(kConnectWaitMs);
        }
        if (connected) {
            m_reply.reset();
            m_unanswered = 0;
            int misses = 0;
            while (isThreadRunning()) {
                const uint32_t wait = m_pacer.msUntilDue(TickClock::now());
                if (wait > 0) {
                    QThread::msleep(qMin<uint32_t>(wait, kPollSleepMs));
                    continue;
                }
                if (heartbeat(socket.get()) >= 0) {
                    misses = 0;
                } else if (++misses >= kMaxMisses) {
                    LOG_DEBUG() << "heartbeat timeout...";
                    break;
                }
            }
        }
        socket.reset();
        m_reply.reset();
        if (!connected) {
            waitBeforeRetry(attempt.elapsed());
        }
    }
}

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
    bool receivedBytes = false;
    bool answered = false;
    bool hadBody = false;
    qint64 rtt = -1;
    while (!answered) {
        while (socket->bytesAvailable() > 0 && !answered) {
            receivedBytes = true;
            if (!m_reply) {
                m_reply = std::make_unique<HttpRequest>();
            }
            m_reply->readFromSocket(socket);
            const RequestState state = m_reply->getStatus();
            if (state == Complete) {
                const QByteArray body = m_reply->getBody();
                m_reply.reset();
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
                m_unanswered = 0;
                answered = true;
                rtt = timer.elapsed();
            }
        }
        if (answered) {
            break;
        }
        const qint64 remaining = kReplyWaitMs - timer.elapsed();
        if (remaining <= 0 || !socket->waitForReadyRead(int(remaining))) {
            if (socket->bytesAvailable() > 0 && timer.elapsed() < kReplyWaitMs) {
                continue;
            }
            break;
        }
    }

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
    return receivedBytes ? 0 : -1;
}

qint64 desktop_heartbeat::writeRequest(QTcpSocket *socket, const QByteArray &request)
{
    const qint64 written = socket->write(request);
    if (written >= 0) {
        socket->flush();
    }
    return written;
}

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
