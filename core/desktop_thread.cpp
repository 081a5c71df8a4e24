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
        // Still on the carrier: the body runs, or a start has not been
        // stopped yet. Qt moves an object only from the thread it lives on.
        LOG_ERROR()
            << "desktop_thread::startThread called from a thread the worker does not live on";
        return;
    }
    // A body that ended by itself left its carrier idle in its event loop;
    // once joined, that body's last writes to the flags are behind us.
    joinCarrier();
    m_ownerThread = QThread::currentThread();
    // Running from here on, so that a stop made before the carrier gets to
    // the body is kept (the body then sees its loop condition false) and
    // stopThread() waits for the body all the same. The caller does not wait
    // for the carrier: the window's thread starts workers while connecting.
    m_stopRequested = 0;
    m_running = 1;
    m_carrier = std::make_unique<QThread>();
    m_carrier->setObjectName(m_threadName);
    moveToThread(m_carrier.get());
    connect(m_carrier.get(), &QThread::started, this, &desktop_thread::doWork);
    m_carrier->start(QThread::InheritPriority);
}

void desktop_thread::doWork()
{
    QElapsedTimer elapsed;
    elapsed.start();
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
