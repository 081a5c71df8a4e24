#pragma once

#include <QString>

// Files that must not outlive the process that made them (a secret's file):
// their owner removes them at a normal end, and whatever else ends the
// process and can be caught removes them too: exit() without the owner's
// destructor, and the signals SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV,
// SIGBUS, SIGILL, SIGFPE and SIGABRT, each caught only where nobody else
// handles it (the signal then ends the process as it would have). A crash
// handler installed later calls removeRegisteredFiles() itself. SIGKILL
// cannot be caught: the owner then replaces the file at its next start.
//
// Up to kSlots files at once; paths of at most kPathBytes - 1 bytes. Any
// thread may register and unregister.
namespace ExitCleanup
{
constexpr int kSlots = 8;
constexpr int kPathBytes = 4096;

// A slot number for unregisterFile(), or -1 when no slot is free or the
// path is too long (the file is then only removed by its owner).
int registerFile(const QString &path);
// The owner has removed the file itself (or keeps it after all).
void unregisterFile(int slot);
// Unlinks every registered file; async-signal-safe.
void removeRegisteredFiles();
// Ends the process with the signal's own default action, from inside that
// signal's handler (where the signal is blocked, so raise() alone would
// leave it pending); async-signal-safe.
[[noreturn]] void endWithDefaultAction(int signalNumber);
} // namespace ExitCleanup
