#pragma once

// The driver client's own log, "vMonitorlog.log" beside the executable:
// opened once before main() (appending while it is under 1 MiB, emptied
// otherwise), one "[MM-DD hh:mm:ss:mmm] text" line per message with CR LF,
// flushed at once, written under a process-wide lock. Messages are dropped
// when the file could not be opened. printf-style, at most 1023 characters.
void vMonitorLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
