#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

// Base of the long-running workers. A worker supplies run(), which loops while
// isThreadRunning() is true. startThread() moves the object onto a fresh
// carrier thread, which runs the body from a slot, and returns at once:
// isThreadRunning() is true from then on, even before the carrier has got to
// the body. stopThread() requests the end and returns once the body has
// returned and the carrier thread has been joined (it polls in 20 ms steps;
// a stop right after the start waits for the body to begin and leave). Both
// are called from the owner's thread, never from the body.
//
// When the body returns, the object moves back to the thread that started it,
// so that a later startThread() can move it again (Qt moves an object only
// from the thread it lives on). Queued signals of the worker are therefore
// handled on the carrier thread only while the body runs.
class desktop_thread : public QThread
{
    Q_OBJECT
public:
    desktop_thread();
    ~desktop_thread() override;

    void startThread();
    void stopThread();
    // The body's loop condition: the body runs and no stop is requested.
    bool isThreadRunning() const;

protected:
    void run() override = 0;
    // The carrier thread's name (at most 15 characters, see core/threadname.h);
    // set by the worker's constructor, taken at the next startThread().
    void setThreadName(const QString &name) { m_threadName = name; }

public slots:
    void doWork();

private:
    void joinCarrier();

    std::unique_ptr<QThread> m_carrier;
    QMutex m_mutex;
    std::atomic<int> m_running{0};
    std::atomic<int> m_stopRequested{0};
    QThread *m_ownerThread = nullptr;
    QString m_threadName = QStringLiteral("kv-worker");
};
