/*
 * Splits the incoming byte stream into lines: each call appends the chunk to the kept tail, cuts
 * at every "\n", checks the tail's size and only then tries it as JSON.
 */
#include "controlservice/controllineframer.h"

#include "core/jsontext.h"

QList<QByteArray> ControlLineFramer::take(const QByteArray &chunk)
{
    QList<QByteArray> lines;
    if (m_overflowed) {
        return lines;
    }
    const int nul = chunk.indexOf('\0');
    m_pending.append(nul < 0 ? chunk : chunk.left(nul));

    int from = 0;
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', from)) {
        if (end - from > kMaxLineBytes) {
            // Lines cut earlier from this chunk are still returned.
            m_overflowed = true;
            m_pending.clear();
            return lines;
        }
        lines.append(m_pending.mid(from, end - from));
        from = end + 1;
    }
    m_pending.remove(0, from);
    if (m_pending.size() > kMaxLineBytes) {
        m_overflowed = true;
        m_pending.clear();
        return lines;
    }
    if (!m_pending.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = parseJsonDocument(m_pending, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            lines.append(m_pending);
            // Should the "\n" still follow later, it completes an empty line.
            m_pending.clear();
        }
    }
    return lines;
}
