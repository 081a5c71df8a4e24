#pragma once

#include <QByteArray>
#include <QVector>

// Whether a TCP port is free for the client's built-in receiver: true when
// no socket listens on it, when this process listens on it, or when the
// listener belongs to a process that cannot be named (one we may not look
// into); false when another named process holds it. Each probe writes its
// finding at Debug level.
//
// The listeners come from /proc/net/tcp, then /proc/net/tcp6 (those of the
// caller's network namespace); the first listener on the port decides. Runs
// on the calling thread and reads /proc: a walk over every process's open
// files when another process holds the port.
bool checkPortUsable(int port, quint32 ownProcessId);

namespace ProcNetTcp
{
// The socket inodes of the listening sockets (state 0A) whose local port is
// `port`, in the order of the table (the text of /proc/net/tcp or tcp6).
// Lines that do not have the table's shape are skipped.
QVector<quint64> listeningInodes(const QByteArray &table, int port);
} // namespace ProcNetTcp
