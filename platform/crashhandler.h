#pragma once

#include <QString>

// The process-wide crash filter. Fatal signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) are caught on an alternate stack; the handler does only
// async-signal-safe work:
//   - writes "<folder>/Kivrun_yyyy-MM-dd hh-mm-ss.dmp", a text report
//     (signal, si_code, fault address, registers, stack, /proc/self/maps);
//   - appends the crash report to "<folder>/Ovela_Log/crash-<stamp>.log"
//     (CR LF lines: ErrorCode, Address, Flags, Version, CallStack, frames);
//   - leaves a marker naming that log, so that a later start posts it;
//   - when the process had run for at least the restart threshold, spawns a
//     detached fresh copy of the executable (no arguments) that waits until
//     this process has ended;
//   - ends the process with the signal's default action.
// <folder> is getAppDataPath(), fixed when the filter is installed.
namespace CrashHandler
{

// Installs the filter once (later calls do nothing); call before the
// application object exists. A crash sooner than restartAfterMs after the
// installation restarts nothing: its report waits for the next start.
void installCrashFilter(int restartAfterMs = 10000);

// "<folder>/crash_report_pending": holds the path of the crash log to post.
QString pendingReportMarkerPath(const QString &folder);

// The Windows exception code of a fatal signal (SIGSEGV 0xC0000005, ...).
quint32 exceptionCodeForSignal(int signalNumber);

// One frame line of the report, "function():[module](File:file@Line line)",
// "N/A" for a missing part. Writes at most size - 1 bytes and a zero.
void formatFrameLine(char *buffer, size_t size, const char *function, const char *module,
                     const char *file, const char *line);

} // namespace CrashHandler

// Deletes "*.dmp" files older than three calendar months in folder and all its
// sub-folders (by creation time, or modification time when earlier or when
// the creation time is unknown), logging what it did.
void cleanupOldDumps(const QString &folder);
