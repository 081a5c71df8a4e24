/*
 * Runs a state machine over the received characters, keeping state, depth and string flags in
 * members between calls, so a message split over chunks resumes where it stopped.
 * ModeratorLineFramer turns UTF-8 chunks into text for take() and the finished pieces back into
 * UTF-8. An unfinished piece stays held until later text ends it, so without reset() it would run
 * into a new connection's text.
 */
#include "connection/moderatorlinereader.h"

QStringList ModeratorLineReader::take(const QString &chunk)
{
    QStringList pieces;
    for (const QChar c : chunk) {
        const ushort u = c.unicode();
        switch (m_state) {
        case State::BetweenPieces:
            if (u == ' ' || u == '\t' || u == '\r' || u == '\n') {
                break;
            }
            m_piece = c;
            if (u == '{') {
                m_state = State::InObject;
                m_depth = 1;
                m_inString = false;
                m_escaped = false;
            } else {
                m_state = State::InOtherText;
            }
            break;
        case State::InOtherText:
            if (u == '\n') {
                finish(&pieces);
            } else {
                m_piece += c;
            }
            break;
        case State::InObject:
            if (u == '\n') {
                finish(&pieces); // a line feed ends even an unfinished object
                break;
            }
            m_piece += c;
            // Before the closing brace can hand the piece on.
            if (dropIfTooLong()) {
                break;
            }
            // Braces inside a string do not count: {"a":"}"} ends at its second closing brace. The
            // character after a backslash is passed over, so \" leaves the string open.
            if (m_inString) {
                if (m_escaped) {
                    m_escaped = false;
                } else if (u == '\\') {
                    m_escaped = true;
                } else if (u == '"') {
                    m_inString = false;
                }
            } else if (u == '"') {
                m_inString = true;
            } else if (u == '{' || u == '[') {
                // Both bracket kinds share one counter: {"a":[1]} goes 1, 2, 1, 0 and is handed on
                // at 0.
                ++m_depth;
            } else if ((u == '}' || u == ']') && --m_depth == 0) {
                finish(&pieces);
            }
            break;
        case State::SkippingLine:
            if (u == '\n') {
                m_state = State::BetweenPieces;
            }
            break;
        }
        // Bounds other text too; for an object the length was already checked above.
        dropIfTooLong();
    }
    return pieces;
}

bool ModeratorLineReader::dropIfTooLong()
{
    if (m_piece.size() <= kMaxPieceChars) {
        return false;
    }
    ++m_dropped;
    m_piece.clear();
    m_state = State::SkippingLine;
    return true;
}

void ModeratorLineReader::finish(QStringList *pieces)
{
    pieces->append(m_piece);
    m_piece.clear();
    m_state = State::BetweenPieces;
}

void ModeratorLineReader::reset()
{
    // Depth and string flags may stay stale, since the next opening brace sets them; the dropped
    // count runs on.
    m_piece.clear();
    m_state = State::BetweenPieces;
}

void ModeratorLineFramer::cut(const QByteArray &chunk, QList<QByteArray> *messages)
{
    // By its length: a NUL in the text is a character like any other.
    const QStringList pieces = m_lines.take(QString::fromUtf8(chunk.constData(), chunk.size()));
    for (const QString &piece : pieces) {
        messages->append(piece.toUtf8());
    }
}
