#pragma once

#include <QString>

// Whether a program has made the System V shared memory that Qt's
// QSharedMemory names by `key` (a marker another program keeps while it
// runs), looked for without making anything and without taking the memory's
// lock: that lock is a semaphore anyone on the machine can make first and
// hold, and QSharedMemory::attach waits on it without a bound. Counts a
// block this user may read, as QSharedMemory::attach(ReadOnly) would.
namespace SharedMemoryMarker
{
bool exists(const QString &key);
} // namespace SharedMemoryMarker
