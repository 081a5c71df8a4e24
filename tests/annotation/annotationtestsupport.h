#pragma once

#include "core/loghub.h"
#include "tests/support/capturedlog.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QStringList>
#include <QWidget>

#include <memory>

// Log lines of the test process from the moment of the first capture; the
// logger keeps its destinations, so one serves all tests. Each capture starts
// empty and holds the threshold at Debug for its life.
class LogCapture
{
public:
    LogCapture()
    {
        destination()->clear();
        m_previous = LogHub::instance()->loggingLevel();
        LogHub::instance()->setLoggingLevel(LogLevel::Debug);
    }
    ~LogCapture() { LogHub::instance()->setLoggingLevel(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return destination()->lines(); }

private:
    static CapturedLog *destination()
    {
        static const std::shared_ptr<CapturedLog> capture = CapturedLog::install();
        return capture.get();
    }

    LogLevel m_previous;
};

// Puts a running animation at its last frame, as if its time had run out.
inline void driveToEnd(QAbstractAnimation *animation)
{
    animation->setCurrentTime(animation->totalDuration());
}

// The one running animation of `property` among the children of `owner`;
// null when none or several run.
inline QPropertyAnimation *runningAnimation(QObject *owner, const char *property)
{
    QPropertyAnimation *found = nullptr;
    for (QPropertyAnimation *animation : owner->findChildren<QPropertyAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running &&
            animation->propertyName() == property) {
            if (found) {
                return nullptr;
            }
            found = animation;
        }
    }
    return found;
}

// Sends one mouse event to `widget` at its local `position` with exactly the
// given buttons held (QTest's moves do not say which buttons are held).
inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &position,
                      Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
