#pragma once

#include "core/logdestination.h"

#include <QMutex>
#include <QStringList>

#include <memory>
#include <vector>

// Every log line written while it records: the line as the log file would
// hold it (level name, time, text) with its level. Log destinations stay
// with the logger for the process; `stop()` ends a finished test's recording.
class CapturedLog : public QsLogging::Destination
{
public:
    // Adds a new capture to the client's log; with a level, also sets the
    // logger's level (the level the test needs to see).
    static std::shared_ptr<CapturedLog> install();
    static std::shared_ptr<CapturedLog> install(LogLevel level);

    void write(const QString &text, LogLevel level) override;
    bool isUsable() override { return true; }

    QStringList lines() const;
    // The lines that hold `needle`, of `level` (Off: of any level).
    QStringList matching(const QString &needle, LogLevel level = LogLevel::Off) const;
    int count(const QString &needle, LogLevel level = LogLevel::Off) const;
    // The messages of `level`, each without the level name and time before it.
    QStringList messages(LogLevel level) const;
    void clear();
    void stop();

private:
    struct Line {
        LogLevel level;
        QString text;
    };
    mutable QMutex m_mutex;
    std::vector<Line> m_lines;
    bool m_recording = true;
};
