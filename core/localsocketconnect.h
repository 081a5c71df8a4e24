#pragma once

#include <QString>

// Connects to a local (Unix domain) socket and tells apart what Qt's local
// socket folds together: a listener whose queue of waiting connections is
// full (it runs, but has not taken the earlier ones yet) from a path where
// nobody listens (nothing there, or a socket file left by a copy that died).
// Only the latter may be removed and listened on by someone else.
namespace LocalSocketConnect
{
enum class Reach {
    Connected,     // a listener has the connection (taken or queued)
    QueueFull,     // a listener runs, its queue stayed full for the whole wait
    NobodyListens, // no socket at the path, or one that nobody listens on
    Failed,        // anything else (a path too long, no access ...): `error` says
};
struct Attempt {
    Reach reach = Reach::Failed;
    int fd = -1;   // the connected socket (non-blocking, close-on-exec), when Connected
    int error = 0; // errno of the failure
};
// One connection attempt; waits up to waitMs (0: not at all) for room in a
// full queue. The caller owns a returned descriptor.
Attempt connectTo(const QString &path, int waitMs);
// Whether someone listens at path (connected or queue full), without waiting
// and without leaving a connection open. Failed counts as listening: a path
// that cannot be told is never taken from whoever may be there.
bool someoneListens(const QString &path);
} // namespace LocalSocketConnect
