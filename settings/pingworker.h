#pragma once

#include <QString>
#include <QThread>

#include <atomic>

class QElapsedTimer;

// Sends one ICMP echo a second to its target on a thread of its own and
// reports each outcome: pingResult(ms) with the reply's round trip, or
// pingFailed(900) for an echo that brought no good reply. Signals are
// emitted on the worker's thread: connect them queued.
//
// startWithTarget() and stopAndWait() are called from the owner's (GUI)
// thread. The stop is a request (an atomic flag, polled before each echo and
// at least every 50 ms between echoes) followed by a join of at most
// 3000 ms; an echo in flight ends within 900 ms. `target` is written only
// while the thread is stopped.
class PingWorker : public QThread
{
    Q_OBJECT
public:
    static constexpr int kEchoTimeoutMs = 900;
    static constexpr int kPeriodMs = 1000;
    static constexpr int kStopPollMs = 50;
    static constexpr int kStopWaitMs = 3000;
    static constexpr int kPayloadBytes = 32;
    static constexpr char kPayloadByte = 0x45;
    // A failed echo is reported as this latency.
    static constexpr int kFailedLatencyMs = 900;

    explicit PingWorker(QObject *parent = nullptr);
    ~PingWorker() override;

    // Nothing when the thread already runs for `ip`; otherwise stops it and
    // starts it again for `ip`.
    void startWithTarget(const QString &ip);
    // Requests the stop and joins the thread, waiting at most 3000 ms.
    void stopAndWait();
    QString target() const { return m_target; }

signals:
    void pingResult(int ms);
    void pingFailed(int ms);

protected:
    void run() override;

private:
    // Waits until a full period has passed since `echoStartMs`, in steps of
    // at most 50 ms, leaving early on a stop request.
    void waitForNextEcho(const QElapsedTimer &clock, qint64 echoStartMs);

    QString m_target;
    std::atomic<bool> m_stopRequested{false};
};
