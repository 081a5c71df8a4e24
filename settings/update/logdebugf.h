#pragma once

// A printf-style Debug line of the updater, the downloader and the update
// windows: formatted into at most 4095 characters and written at Debug level
// through the client's log. Nothing is formatted unless Debug lines are
// written. Any thread may call it.
void logDebugf(const char *format, ...) __attribute__((format(printf, 1, 2)));
