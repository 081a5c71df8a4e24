#include "core/loghub.h"

#include "core/logdestination.h"
#include "core/tickclock.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>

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

int64_t LogSiteBudget::admit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t now = TickClock::now();
    const int64_t full = int64_t(kBurst) * kUnit;
    if (!m_started) {
        m_started = true;
        m_credit = full;
    } else {
        // Unsigned difference: right across the tick count's wrap.
        const int64_t elapsed = int64_t(uint32_t(now - m_lastTick));
        m_credit = std::min(full, m_credit + elapsed * kLinesPerSecond);
    }
    m_lastTick = now;
    if (m_credit < kUnit) {
        ++m_leftOut;
        return -1;
    }
    m_credit -= kUnit;
    const int64_t leftOut = m_leftOut;
    m_leftOut = 0;
    return leftOut;
}

LogLine::LogLine(LogLevel level) : m_level(level), m_stream(&m_buffer) {}

LogLine::LogLine(LogLevel level, const LogSiteTicket &ticket)
    : m_level(level), m_ticket(ticket), m_stream(&m_buffer)
{
}

LogLine::~LogLine()
{
    writeToLog();
}

void LogLine::writeToLog()
{
    if (m_ticket.site && m_ticket.leftOut > 0) {
        const QString file = QString::fromUtf8(m_ticket.site->file()).section(QLatin1Char('/'), -1);
        const QString note = QStringLiteral("(%1 lines like the next were left out at %2:%3)")
                                 .arg(QString::number(m_ticket.leftOut), file,
                                      QString::number(m_ticket.site->line()));
        LogHub::instance()->write(LogHub::formatLine(m_level, note), m_level);
    }
    LogHub::instance()->write(LogHub::formatLine(m_level, m_buffer), m_level);
}
