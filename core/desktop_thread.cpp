#include "core/desktop_thread.h"

#include "core/loghub.h"

#include <QMutexLocker>

namespace
{
constexpr int kPollMs = 20;
constexpr int kMinimumBodyMs = 100;
} // namespace

desktop_thread::desktop_thread() = default;

desktop_thread::~desktop_thread()
{
    // Owners stop their workers first; a carrier left running would take the
    // process down when its QThread is destroyed, so end it here all the same.
    if (m_running.load()) {
        LOG_WARN() << "desktop_thread destroyed while its body runs; stopping it";
        m_stopRequested = 1;
        while (m_running.load()) {
            QThread::msleep(kPollMs);
        }
    }
    joinCarrier();
}

void desktop_thread::joinCarrier()
{
    if (m_carrier) {
        m_carrier->quit();
        m_carrier->wait();
        m_carrier.reset();
    }
}

void desktop_thread::startThread()
{
    QMutexLocker lock(&m_mutex);
    if (thread() != QThread::currentThread()) {
        // The carrier's start would be queued to a thread that is not running
        // this call's event loop, and the wait below would never end.
        LOG_ERROR()
            << "desktop_thread::startThread called from a thread the worker does not live on";
        return;
    }
    // A body that ended by itself left its carrier idle in its event loop.
    joinCarrier();
    m_ownerThread = QThread::currentThread();
    m_bodyStarted = false;
    m_carrier = std::make_unique<QThread>();
    m_carrier->setObjectName(m_threadName);
    moveToThread(m_carrier.get());
    connect(m_carrier.get(), &QThread::started, this, &desktop_thread::doWork);
    m_carrier->start(QThread::InheritPriority);
    while (!m_bodyStarted.load()) {
        QThread::msleep(kPollMs);
    }
}

void desktop_thread::doWork()
{
    QElapsedTimer elapsed;
    elapsed.start();
    m_stopRequested = 0;
    m_running = 1;
    m_bodyStarted = true;
    run();
    if (elapsed.elapsed() < kMinimumBodyMs) {
        QThread::msleep(kMinimumBodyMs);
    }
    if (m_ownerThread) {
        moveToThread(m_ownerThread);
    }
    m_stopRequested = 0;
    m_running = 0;
}

void desktop_thread::stopThread()
{
    QMutexLocker lock(&m_mutex);
    if (m_running.load()) {
        m_stopRequested = 1;
        // Wait for the body to leave, not for the flag it clears: a body that
        // ended by itself just before the request would otherwise never clear it.
        while (m_running.load()) {
            QThread::msleep(kPollMs);
        }
        m_stopRequested = 0;
    }
    joinCarrier();
}

bool desktop_thread::isThreadRunning() const
{
    return m_running.load() && !m_stopRequested.load();
}
