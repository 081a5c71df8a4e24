/*
 * Keeps log lines in memory so that a test can search them. The logger hands each line to write(),
 * and the readers copy texts out of the same list, so both sides take one mutex. count() and
 * messages() go through matching() and take no lock of their own: the mutex is not recursive, and
 * locking it twice on one thread would deadlock.
 */
#include "tests/support/capturedlog.h"

#include "core/loghub.h"

#include <QMutexLocker>
#include <QRegularExpression>

std::shared_ptr<CapturedLog> CapturedLog::install()
{
    auto log = std::make_shared<CapturedLog>();
    LogHub::instance()->addDestination(log);
    return log;
}

std::shared_ptr<CapturedLog> CapturedLog::install(LogLevel level)
{
    LogHub::instance()->setLoggingLevel(level);
    return install();
}

void CapturedLog::write(const QString &text, LogLevel level)
{
    QMutexLocker lock(&m_mutex);
    if (m_recording) {
        m_lines.push_back({level, text});
    }
}

QStringList CapturedLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    for (const Line &line : m_lines) {
        texts.append(line.text);
    }
    return texts;
}

QStringList CapturedLog::matching(const QString &needle, LogLevel level) const
{
    QMutexLocker lock(&m_mutex);
    QStringList found;
    for (const Line &line : m_lines) {
        if ((level == LogLevel::Off || line.level == level) && line.text.contains(needle)) {
            found.append(line.text);
        }
    }
    return found;
}

QStringList CapturedLog::messages(LogLevel level) const
{
    // Cuts three fields and the blanks after them: "LEVEL  a b text" leaves "text". A line of
    // another shape is only trimmed.
    static const QRegularExpression prefix(QStringLiteral("^\\S+\\s+\\S+ \\S+ "));
    QStringList texts;
    for (QString line : matching(QString(), level)) {
        texts << line.remove(prefix).trimmed();
    }
    return texts;
}

int CapturedLog::count(const QString &needle, LogLevel level) const
{
    return matching(needle, level).size();
}

void CapturedLog::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void CapturedLog::stop()
{
    QMutexLocker lock(&m_mutex);
    m_recording = false;
}
