#pragma once

#include <QString>
#include <QVector>

#include <sys/types.h>

// The running processes as /proc shows them: ids, executable names, the
// owner of a socket, and ending one process by its executable name.
//
// Everything reads /proc afresh at each call and runs on the calling thread.
// Processes of other users whose /proc entries we may not read have no name
// here and own no socket we can see, as a process that cannot be opened.
namespace ProcessTable
{
// Every process id under /proc, in ascending order.
QVector<pid_t> processIds();

// The base name of the process's executable (/proc/<pid>/exe; "comm" is cut
// at 15 characters, so it is not used), without the " (deleted)" mark of an
// executable replaced on disk. Empty when the link cannot be read.
QString exeName(pid_t pid);

// The first process, in ascending id order, whose executable name equals
// `name` exactly (case-sensitive) and whose id is not `ownPid`; 0 when none.
pid_t firstByExeName(const QString &name, pid_t ownPid);

// The process holding the socket with this inode ("socket:[inode]" among its
// open files). `ownPid` is looked at first, so a socket that we share with a
// child reads as ours. 0 when no readable process holds it.
pid_t socketOwner(quint64 inode, pid_t ownPid);

// Ends the first process that firstByExeName() finds: SIGTERM, and SIGKILL
// when it has not ended within `waitMs`. The end is watched through a pidfd,
// which also sees a process that has ended but was not reaped yet (kill(pid, 0)
// still finds such a zombie). The walk stops at that process whether or not
// it can be signalled, so at most one process per call is ended; the
// permissions of kill() decide, and a refusal leaves it running, silently.
// True when a process ended.
bool endFirstByExeName(const QString &name, pid_t ownPid, int waitMs);
} // namespace ProcessTable
