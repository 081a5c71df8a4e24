#pragma once

#include "core/loghub.h"

// A printf-style Debug line of the updater, the downloader and the update
// windows: formatted into at most 4095 characters and written at Debug level
// through the client's log. Nothing is formatted unless Debug lines are
// written and the caller's budget admits the line: each call of logDebugf
// is a place of its own in the log's budgets, and a count of lines left out
// names the caller's file and line. Any thread may call it.
#define logDebugf(...) logDebugfAt(KIVRUN_LOG_CALLER_SITE(LogLevel::Debug), __VA_ARGS__)

// logDebugf with the caller's budget given.
void logDebugfAt(LogSiteBudget &site, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
