#include "core/loghub.h"

#include "core/clocale.h"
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
    const QString time = CLocale::dateTime(QDateTime::currentDateTime(), kTimeFormat);
    // The text goes in last so that "%1" inside logged text stays literal.
    return kLinePattern.arg(levelName(level), time, text);
}

namespace
{
// The places that ever had a count waiting, newest first, and how many have
// one now.
std::atomic<LogSiteBudget *> s_listedSites{nullptr};
std::atomic<int> s_sitesWaiting{0};

QString siteName(const LogSiteBudget &site)
{
    return QString::fromUtf8(site.file()).section(QLatin1Char('/'), -1) + QLatin1Char(':') +
           QString::number(site.line());
}
} // namespace

void LogSiteBudget::refill(uint32_t now)
{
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
}

int64_t LogSiteBudget::admit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    refill(TickClock::now());
    if (m_credit < kUnit) {
        if (m_leftOut++ == 0) {
            s_sitesWaiting.fetch_add(1, std::memory_order_relaxed);
            if (!m_listed.exchange(true, std::memory_order_acq_rel)) {
                LogSiteBudget *head = s_listedSites.load(std::memory_order_relaxed);
                do {
                    m_nextListed = head;
                } while (!s_listedSites.compare_exchange_weak(head, this, std::memory_order_release,
                                                              std::memory_order_relaxed));
            }
        }
        return -1;
    }
    m_credit -= kUnit;
    const int64_t leftOut = m_leftOut;
    if (leftOut > 0) {
        m_leftOut = 0;
        s_sitesWaiting.fetch_sub(1, std::memory_order_relaxed);
    }
    return leftOut;
}

int64_t LogSiteBudget::takeWaitingCount(bool all)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_leftOut == 0) {
        return 0;
    }
    refill(TickClock::now());
    if (!all && m_credit < kUnit) {
        return 0;
    }
    // The count's line is a line of this place.
    m_credit = std::max<int64_t>(0, m_credit - kUnit);
    const int64_t leftOut = m_leftOut;
    m_leftOut = 0;
    s_sitesWaiting.fetch_sub(1, std::memory_order_relaxed);
    return leftOut;
}

void LogSiteBudget::writeWaitingCounts(bool all)
{
    if (s_sitesWaiting.load(std::memory_order_relaxed) == 0) {
        return;
    }
    for (LogSiteBudget *site = s_listedSites.load(std::memory_order_acquire); site;
         site = site->m_nextListed) {
        const int64_t leftOut = site->takeWaitingCount(all);
        if (leftOut > 0) {
            const QString note = QStringLiteral("(%1 lines were left out at %2)")
                                     .arg(QString::number(leftOut), siteName(*site));
            LogHub::instance()->write(LogHub::formatLine(site->m_level, note), site->m_level);
        }
    }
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
    // What quiet places left out, once their rate would let them say so.
    LogSiteBudget::writeWaitingCounts();
    if (m_ticket.site && m_ticket.leftOut > 0) {
        const QString note = QStringLiteral("(%1 lines like the next were left out at %2)")
                                 .arg(QString::number(m_ticket.leftOut), siteName(*m_ticket.site));
        LogHub::instance()->write(LogHub::formatLine(m_level, note), m_level);
    }
    LogHub::instance()->write(LogHub::formatLine(m_level, m_buffer), m_level);
}
