/*
 * Runs an echo loop on a worker thread until m_stopRequested is set. startWithTarget() joins a
 * running thread before it writes m_target and starts run(), which creates its own IcmpEcho,
 * parses the target and returns early when either fails. Then neither signal is emitted, and once
 * the thread has finished the same target can be started again.
 */
#include "settings/pingworker.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "platform/icmpecho.h"

#include <QElapsedTimer>

#include <memory>

PingWorker::PingWorker(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("kv-netdiag-ping"));
}

PingWorker::~PingWorker()
{
    stopAndWait();
    if (isRunning()) {
        // A thread object must not die under its running thread; the echo
        // ends within its own time-out, so this wait is short.
        wait();
    }
}

void PingWorker::startWithTarget(const QString &ip)
{
    if (isRunning()) {
        if (m_target == ip) {
            return;
        }
        stopAndWait();
        if (isRunning()) {
            LOG_WARN() << "[netDiag] PingWorker did not stop in time; target kept =" << m_target;
            return;
        }
    }
    // Cleared before start(), since the flag left by the last stop would end the new loop before
    // its first echo.
    m_stopRequested = false;
    m_target = ip;
    start(QThread::InheritPriority);
}

void PingWorker::stopAndWait()
{
    if (!isRunning()) {
        return;
    }
    m_stopRequested = true;
    wait(kStopWaitMs);
}

void PingWorker::run()
{
    int error = 0;
    const std::unique_ptr<IcmpEcho> echo = IcmpEcho::create(&error);
    if (!echo) {
        LOG_WARN() << "[netDiag] PingWorker: IcmpCreateFile failed, GetLastError=" << error;
        return;
    }
    const std::optional<QHostAddress> address = parseIpv4(m_target);
    if (!address) {
        LOG_WARN() << "[netDiag] PingWorker: invalid IPv4 target string =" << m_target;
        return;
    }
    LOG_INFO() << "[netDiag] PingWorker started, target =" << m_target;

    const QByteArray payload(kPayloadBytes, kPayloadByte);
    const uint32_t target = address->toIPv4Address();
    QElapsedTimer clock;
    clock.start();
    while (!m_stopRequested) {
        // The period counts from the start of the echo, so a 200 ms round trip leaves 800 ms to
        // wait and a time-out after 900 ms leaves 100.
        const qint64 echoStartMs = clock.elapsed();
        const IcmpEchoResult result = echo->sendEcho(target, payload, kEchoTimeoutMs);
        // A reply alone is no success: one with a non-zero status is reported as failed, just like
        // a missing reply.
        if (result.replied && result.status == 0) {
            emit pingResult(result.roundTripMs);
        } else if (result.replied) {
            LOG_DEBUG() << "[netDiag] ping reply status=" << result.status << "target=" << m_target;
            emit pingFailed(kFailedLatencyMs);
        } else {
            LOG_DEBUG() << "[netDiag] ping timeout/error, GetLastError=" << result.error
                        << "target=" << m_target;
            emit pingFailed(kFailedLatencyMs);
        }
        waitForNextEcho(clock, echoStartMs);
    }
}

void PingWorker::waitForNextEcho(const QElapsedTimer &clock, qint64 echoStartMs)
{
    while (!m_stopRequested) {
        const qint64 remaining = kPeriodMs - (clock.elapsed() - echoStartMs);
        if (remaining <= 0) {
            return;
        }
        QThread::msleep(ulong(qMin<qint64>(remaining, kStopPollMs)));
    }
}
