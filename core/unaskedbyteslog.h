#pragma once

#include "core/loghub.h"

#include <QByteArray>

#include <cstdint>

// What a peer sends without being asked (the receiver's state text, replies
// to no request on the session connection, moderator lines that are not
// JSON or answer no heartbeat), logged so that it can neither
// flood the log nor go unseen: each piece as its first kShownBytes bytes and
// its length, at most kLinesPerSecond lines a second. Pieces beyond that are
// only counted, and the counts go out with the next line that may (or with
// flush(), which the destructor calls).
//
// Thread: one reading thread per object, no lock. Time comes from TickClock.
class UnaskedBytesLog
{
public:
    static constexpr int kShownBytes = 200;
    static constexpr int kLinesPerSecond = 3;

    // what: the start of each line, e.g. "Receive command: ".
    explicit UnaskedBytesLog(const char *what, LogLevel level = LogLevel::Debug);
    ~UnaskedBytesLog();
    UnaskedBytesLog(const UnaskedBytesLog &) = delete;
    UnaskedBytesLog &operator=(const UnaskedBytesLog &) = delete;

    void note(const QByteArray &bytes);
    // The counts of the pieces not shown yet, if any, in a line of their own.
    void flush();

private:
    // Whether one more line fits into this second.
    bool mayWrite();

    const char *m_what;
    LogLevel m_level;
    bool m_windowOpen = false;
    uint32_t m_windowStart = 0;
    int m_linesInWindow = 0;
    qint64 m_heldPieces = 0;
    qint64 m_heldBytes = 0;
};
