#include "mainwindow/logtaskstop.h"

#include <QMetaObject>
#include <QMutexLocker>

void LogTaskStop::request(Reason reason)
{
    Reason current = m_reason.load();
    do {
        if (int(reason) <= int(current)) {
            return;
        }
    } while (!m_reason.compare_exchange_weak(current, reason));
    QMutexLocker lock(&m_mutex);
    post();
}

void LogTaskStop::listen(QObject *context, std::function<void()> onStop)
{
    QMutexLocker lock(&m_mutex);
    m_context = context;
    m_onStop = std::move(onStop);
    if (requested()) {
        post();
    }
}

void LogTaskStop::stopListening()
{
    QMutexLocker lock(&m_mutex);
    m_context = nullptr;
    m_onStop = nullptr;
}

// Under the mutex: the context lives until stopListening(), and an event
// posted to it before it goes is dropped with it.
void LogTaskStop::post()
{
    if (m_context && m_onStop) {
        QMetaObject::invokeMethod(m_context, m_onStop, Qt::QueuedConnection);
    }
}
