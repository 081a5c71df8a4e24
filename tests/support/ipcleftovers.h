#pragma once

#include <QString>

// The SysV blocks and semaphores (QSharedMemory's) that the client copies a
// test kills or crashes leave behind. Nothing ever attaches to them again,
// and each keeps a key that a later key file of any run may map to (ftok
// keeps 16 bits of the inode), where it would refuse that file's block.
namespace IpcLeftovers
{
// Removes those whose key files lie under `folder`: a block nobody is
// attached to and whose maker has ended, and the lock semaphore beside it.
void removeUnder(const QString &folder);
} // namespace IpcLeftovers
