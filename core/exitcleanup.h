#pragma once

#include <QByteArray>
#include <QString>

// Files that must not outlive the process that made them (a secret's file)
// and folders that are the process's own (a private runtime folder): their
// owner removes them at a normal end, and whatever else ends the process and
// can be caught removes them too: exit() without the owner's destructor, and
// every signal whose default action ends the process (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
// SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, the real-time
// signals and the faults SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), each
// caught only where nobody else handles it (the signal then ends the process
// as it would have). A crash handler installed later calls
// removeRegisteredFiles() itself. SIGPIPE is set to be ignored where it is
// still at its default, as Qt's network layer does on its first socket
// write anyway: a write into a broken pipe or socket then fails with EPIPE
// instead of ending the process with the files left behind. SIGKILL cannot
// be caught: the owner then replaces the file at its next start.
//
// A registered file is removed only while its path still names the file
// that was there at registration (device and inode) and, when its content
// was given, while it still holds exactly that: a file that another copy
// wrote in its place since is left alone (the content tells it also when the
// new file got the old one's inode number, as file systems reuse them). A registered folder loses
// its entries (one level deep: sub-folders only when empty) and then itself.
//
// Up to kSlots files and kFolderSlots folders at once; paths of at most
// kPathBytes - 1 bytes. Any thread may register and unregister.
namespace ExitCleanup
{
constexpr int kSlots = 8;
constexpr int kFolderSlots = 4;
constexpr int kPathBytes = 4096;
constexpr int kContentBytes = 256;

// A slot number for unregisterFile(), or -1 when no slot is free, the path
// is too long, names no file now or `content` is longer than kContentBytes
// (the file is then only removed by its owner).
int registerFile(const QString &path, const QByteArray &content = QByteArray());
// The owner has removed the file itself (or keeps it after all).
void unregisterFile(int slot);
// A slot number for unregisterFolder(), or -1 (no slot free, the path too
// long, or no folder there: the folder then stays). The slot of a folder
// that someone else has removed meanwhile is free again.
int registerFolder(const QString &path);
void unregisterFolder(int slot);
// Unlinks every registered file that is still the one registered, then
// empties and removes every registered folder; async-signal-safe.
void removeRegisteredFiles();
// Ends the process with the signal's own default action, from inside that
// signal's handler (where the signal is blocked, so raise() alone would
// leave it pending); async-signal-safe.
[[noreturn]] void endWithDefaultAction(int signalNumber);
} // namespace ExitCleanup
