#pragma once

#include "core/logdestination.h"
#include "core/loghub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

// What the port check, stop listener and control service tests share: a
// bounded wait that keeps the event loop turning, and the log lines.
namespace LocalTestSupport
{

constexpr int kWaitMs = 15000;

// Spins the event loop until the condition holds or the time runs out; the
// condition's last answer.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Every log line from the moment it is installed (at Debug and above).
class CapturedLog : public QsLogging::Destination
{
public:
    static std::shared_ptr<CapturedLog> install()
    {
        auto log = std::make_shared<CapturedLog>();
        LogHub::instance()->addDestination(log);
        LogHub::instance()->setLoggingLevel(LogLevel::Debug);
        return log;
    }

    // The line as the log file would hold it: level name, time, text.
    void write(const QString &text, LogLevel) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append(text);
    }
    bool isUsable() override { return true; }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The lines that hold `needle`.
    QStringList matching(const QString &needle) const { return lines().filter(needle); }
    int count(const QString &needle) const { return matching(needle).size(); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace LocalTestSupport
