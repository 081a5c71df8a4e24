#include "core/loghub.h"

#include "core/logdestination.h"

#include <QDateTime>
#include <QMutexLocker>

namespace
{
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kLinePattern = QStringLiteral("%1 %2 %3");
} // namespace

QString levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return QStringLiteral("TRACE");
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO ");
    case LogLevel::Warn:
        return QStringLiteral("WARN ");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Fatal:
        return QStringLiteral("FATAL");
    case LogLevel::Off:
        return QString();
    }
    return QStringLiteral("INFO ");
}

LogHub *LogHub::instance()
{
    // Function-local static: thread-safe creation; intentionally never destroyed,
    // so that lines logged during static destruction still have a home.
    static LogHub *hub = new LogHub;
    return hub;
}

void LogHub::addDestination(const DestinationPtr &destination)
{
    if (!destination) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_destinations.append(destination);
}

void LogHub::write(const QString &text, LogLevel level)
{
    QMutexLocker lock(&m_mutex);
    for (const DestinationPtr &destination : qAsConst(m_destinations)) {
        destination->write(text, level);
    }
}

void LogHub::writeTo(const DestinationPtr &destination, const QString &text, LogLevel level)
{
    if (!destination) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    destination->write(text, level);
}

QString LogHub::formatLine(LogLevel level, const QString &text)
{
    const QString time = QDateTime::currentDateTime().toString(kTimeFormat);
    // The text goes in last so that "%1" inside logged text stays literal.
    return kLinePattern.arg(levelName(level), time, text);
}

LogLine::LogLine(LogLevel level) : m_level(level), m_stream(&m_buffer) {}

LogLine::~LogLine()
{
    writeToLog();
}

void LogLine::writeToLog()
{
    LogHub::instance()->write(LogHub::formatLine(m_level, m_buffer), m_level);
}
