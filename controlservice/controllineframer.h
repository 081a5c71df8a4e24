#pragma once

#include <QByteArray>
#include <QList>

// Cuts what one connection of the control service receives into its lines.
// Each chunk counts only up to its first NUL byte. A line ends at "\n" and is
// kept across reads until that "\n" arrives; a tail without "\n" that parses
// as one whole JSON object is a line at once (a peer may leave the "\n"
// out). Lines come without their "\n"; empty ones are handed on as well.
//
// A line that grows past kMaxLineBytes overflows: the framer then hands out
// nothing more, and the connection is to be closed. One framer serves one
// connection, on one thread.
class ControlLineFramer
{
public:
    static constexpr int kMaxLineBytes = 64 * 1024;

    // The lines this chunk completes, in order.
    QList<QByteArray> take(const QByteArray &chunk);
    bool overflowed() const { return m_overflowed; }
    // Bytes of an unfinished line.
    int pendingBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    bool m_overflowed = false;
};
