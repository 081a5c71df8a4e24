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
} // namespace

QString LogSiteBudget::placeName() const
{
    QString name = QString::fromUtf8(m_file).section(QLatin1Char('/'), -1) + QLatin1Char(':') +
                   QString::number(m_line);
    if (m_kind) {
        name += QLatin1String(" for ") + QString::fromUtf8(m_kind);
    }
    return name;
}

void LogSiteBudget::refill(uint32_t now)
{
    const int64_t full = int64_t(kBurst) * kUnit;
    if (!m_started) {
        m_started = true;
        m_credit = full;
    } else {
        // Unsigned difference: right across the tick count's wrap.
        const int64_t elapsed = int64_t(uint32_t(now - m_lastTick));
        const int64_t perMs = m_pace == LogPace::Steady ? int64_t(kLinesPerSecond) * kUnit / 1000
                                                        : int64_t(kRefusalLinesPerMinute);
        m_credit = std::min(full, m_credit + elapsed * perMs);
    }
    m_lastTick = now;
}

void LogSiteBudget::leaveOut()
{
    if (m_leftOut++ != 0) {
        return;
    }
    s_sitesWaiting.fetch_add(1, std::memory_order_relaxed);
    if (!m_listed.exchange(true, std::memory_order_acq_rel)) {
        LogSiteBudget *head = s_listedSites.load(std::memory_order_relaxed);
        do {
            m_nextListed = head;
        } while (!s_listedSites.compare_exchange_weak(head, this, std::memory_order_release,
                                                      std::memory_order_relaxed));
    }
}

int64_t LogSiteBudget::admit()
{
    int64_t toTell = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        refill(TickClock::now());
        // A refused source's count costs a line of its own, and is told
        // before any line of the source is written again.
        const int64_t needed = m_pace == LogPace::Refusal && m_leftOut > 0 ? 2 * kUnit : kUnit;
        if (m_credit >= needed) {
            m_credit -= needed;
            const int64_t leftOut = m_leftOut;
            if (leftOut > 0) {
                m_leftOut = 0;
                s_sitesWaiting.fetch_sub(1, std::memory_order_relaxed);
            }
            return leftOut;
        }
        if (m_pace == LogPace::Refusal && m_credit >= kUnit) {
            // The flood goes on: the count so far, and this line counted
            // in the next one.
            m_credit -= kUnit;
            toTell = m_leftOut;
            m_leftOut = 1;
        } else {
            leaveOut();
        }
    }
    if (toTell > 0) {
        writeCount(toTell);
    }
    return -1;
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

void LogSiteBudget::writeCount(int64_t leftOut) const
{
    const QString note =
        QStringLiteral("(%1 lines were left out at %2)").arg(QString::number(leftOut), placeName());
    LogHub::instance()->write(LogHub::formatLine(m_level, note), m_level);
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
            site->writeCount(leftOut);
        }
    }
}

// A kind's name and budget; made once, never freed (the list of places with
// counts waiting may point at its budget for the rest of the run).
struct LogKindBudgets::Kind {
    Kind(const char *file, int line, LogLevel level, LogPace pace, const QString &name)
        : name(name), nameUtf8(name.toUtf8()), budget(file, line, level, pace, nameUtf8.constData())
    {
    }
    const QString name;
    const QByteArray nameUtf8;
    LogSiteBudget budget;
};

LogKindBudgets::Kind *LogKindBudgets::make(const QString &kind, LogLevel level)
{
    return new Kind(m_file, m_line, level, m_pace, kind);
}

LogSiteBudget &LogKindBudgets::forKind(const QString &kind, LogLevel level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_count; ++i) {
        if (m_kinds[i]->name == kind) {
            return m_kinds[i]->budget;
        }
    }
    if (m_count < kMaxKinds) {
        m_kinds[m_count] = make(kind, level);
        return m_kinds[m_count++]->budget;
    }
    if (!m_others) {
        m_others = make(QStringLiteral("other kinds"), level);
    }
    return m_others->budget;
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
        const QString note =
            QStringLiteral("(%1 lines like the next were left out at %2)")
                .arg(QString::number(m_ticket.leftOut), m_ticket.site->placeName());
        LogHub::instance()->write(LogHub::formatLine(m_level, note), m_level);
    }
    LogHub::instance()->write(LogHub::formatLine(m_level, m_buffer), m_level);
}
