#pragma once

#include "core/logdestination.h"
#include "core/loghub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// Every line logged while it lives, at every level.
class CapturedLog : public QsLogging::Destination
{
public:
    static std::shared_ptr<CapturedLog> install()
    {
        auto log = std::make_shared<CapturedLog>();
        LogHub::instance()->setLoggingLevel(LogLevel::Trace);
        LogHub::instance()->addDestination(log);
        return log;
    }

    void write(const QString &text, LogLevel level) override
    {
        QMutexLocker lock(&m_mutex);
        if (m_recording) {
            m_lines.append({level, text});
        }
    }
    bool isUsable() override { return true; }

    // Lines holding `needle`, of `level` (Off: of any level).
    int count(const QString &needle, LogLevel level = LogLevel::Off) const
    {
        QMutexLocker lock(&m_mutex);
        int found = 0;
        for (const Line &line : m_lines) {
            if ((level == LogLevel::Off || line.level == level) && line.text.contains(needle)) {
                ++found;
            }
        }
        return found;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    // The destination stays with the logger for the process; a finished
    // test stops it recording.
    void stop()
    {
        QMutexLocker lock(&m_mutex);
        m_recording = false;
    }

private:
    mutable QMutex m_mutex;
    struct Line {
        LogLevel level;
        QString text;
    };
    QList<Line> m_lines;
    bool m_recording = true;
};

// Spins the event loop until pred holds or the time runs out.
inline bool spinUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
