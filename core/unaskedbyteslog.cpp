/*
 * Limits how many lines reach the log. note() asks mayWrite() for a place in the current window
 * and either writes the piece or adds it to the held counts. Those counts go out with the next
 * line note() writes, or through flush(), and are then cleared so no piece is counted twice.
 */
#include "core/unaskedbyteslog.h"

#include "core/tickclock.h"

#include <QString>

namespace
{
constexpr uint32_t kWindowMs = 1000;
} // namespace

UnaskedBytesLog::UnaskedBytesLog(const char *what, LogLevel level) : m_what(what), m_level(level) {}

UnaskedBytesLog::~UnaskedBytesLog()
{
    flush();
}

bool UnaskedBytesLog::mayWrite()
{
    const uint32_t now = TickClock::now();
    // A window starts with the first call after the old one ran out, not on a clock second. The
    // unsigned difference survives the counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms, still
    // the same window.
    if (!m_windowOpen || now - m_windowStart >= kWindowMs) {
        m_windowOpen = true;
        m_windowStart = now;
        m_linesInWindow = 0;
    }
    if (m_linesInWindow >= kLinesPerSecond) {
        return false;
    }
    ++m_linesInWindow;
    return true;
}

void UnaskedBytesLog::note(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !logAdmits(m_level)) {
        return;
    }
    if (!mayWrite()) {
        ++m_heldPieces;
        m_heldBytes += bytes.size();
        return;
    }
    const int shown = qMin(bytes.size(), kShownBytes);
    // With the length: a NUL byte does not end the text.
    const QString text = QString::fromUtf8(bytes.constData(), shown);
    LogLine line(m_level);
    QDebug &out = line.stream();
    out << m_what << text << "length" << bytes.size();
    if (shown < bytes.size()) {
        out << "(cut short)";
    }
    if (m_heldPieces > 0) {
        out << "; before it, not shown:" << m_heldPieces << "pieces," << m_heldBytes << "bytes";
    }
    m_heldPieces = 0;
    m_heldBytes = 0;
}

void UnaskedBytesLog::flush()
{
    if (m_heldPieces == 0) {
        return;
    }
    // One statement for every channel: each channel's count has a budget of
    // its own.
    KIVRUN_LOG_FOR(m_level, QString::fromUtf8(m_what))
        << m_what << "not shown:" << m_heldPieces << "pieces," << m_heldBytes << "bytes";
    m_heldPieces = 0;
    m_heldBytes = 0;
}
