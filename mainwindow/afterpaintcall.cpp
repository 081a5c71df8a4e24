/*
 * One timer drives the whole life of the object. It first runs as the longest wait, a paint seen
 * by the event filter restarts it at zero, and its timeout runs the call.
 */
#include "mainwindow/afterpaintcall.h"

#include <QEvent>

AfterPaintCall *AfterPaintCall::arm(QWidget *widget, QObject *context, int latestMs,
                                    std::function<void()> call)
{
    if (!widget || !context) {
        return nullptr;
    }
    return new AfterPaintCall(widget, context, latestMs, std::move(call));
}

AfterPaintCall::AfterPaintCall(QWidget *widget, QObject *context, int latestMs,
                               std::function<void()> call)
    : QObject(widget), m_context(context), m_call(std::move(call))
{
    widget->installEventFilter(this);
    m_latest.setSingleShot(true);
    connect(&m_latest, &QTimer::timeout, this, &AfterPaintCall::fire);
    m_latest.start(qMax(0, latestMs));
}

bool AfterPaintCall::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_fired && watched == parent() && event->type() == QEvent::Paint) {
        // Queued: the paint and the backing store's flush that follows it end
        // before the call runs.
        m_latest.start(0);
    }
    return QObject::eventFilter(watched, event);
}

void AfterPaintCall::fire()
{
    if (m_fired) {
        return;
    }
    // Set before the call runs: if the call enters an event loop, neither a new paint nor the
    // timer can run it again.
    m_fired = true;
    parent()->removeEventFilter(this);
    if (m_context) {
        m_call();
    }
    // Deferred, because this runs inside the timeout signal of m_latest, a member that an
    // immediate delete would destroy.
    deleteLater();
}
