/*
 * Holds back a callback with a single-shot timer: start() stores it and arms the timer, while
 * cancel() or the window's close drops both.
 */
#include "uikit/showafterwait.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

ShowAfterWait::ShowAfterWait(QWidget *window) : QObject(window), m_timer(new QTimer(this))
{
    window->installEventFilter(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kWaitMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Taken out of m_show before it runs, so the callback may itself call start() or cancel()
        // without destroying the function being executed.
        const std::function<void()> show = std::exchange(m_show, nullptr);
        if (show) {
            show();
        }
    });
}

void ShowAfterWait::start(std::function<void()> show)
{
    m_show = std::move(show);
    if (!m_timer->isActive()) {
        m_timer->start();
    }
}

void ShowAfterWait::cancel()
{
    m_timer->stop();
    m_show = nullptr;
}

bool ShowAfterWait::isDue() const
{
    return m_timer->isActive();
}

bool ShowAfterWait::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        cancel();
    }
    return QObject::eventFilter(watched, event);
}
