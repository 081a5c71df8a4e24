#pragma once

#include <memory>

// The built-in receiver's leveled logger: a threshold and a sink, each behind
// a mutex of its own, so any of the receiver's threads may log while another
// one changes them.
//
// Levels follow syslog's numbering: lower is more severe. A line is handed to
// the sink when its level is at or below the threshold (4 at creation).
enum SessionLogLevel : int {
    SessionLogError = 3,
    SessionLogWarning = 4,
    SessionLogInfo = 6,
    SessionLogDebug = 7,
};

// Receives one formatted line (at most kSessionLogLineChars characters, no
// line end). Runs on the logging thread, under the sink's mutex.
using SessionLogSink = void (*)(void *context, int level, const char *text);

constexpr int kSessionLogLineChars = 4095;

struct SessionLogger;

// Returns none when memory runs out. Without a sink, lines go nowhere.
SessionLogger *session_logger_create();
void session_logger_destroy(SessionLogger *logger);

void session_logger_set_level(SessionLogger *logger, int level);
void session_logger_set_sink(SessionLogger *logger, void *context, SessionLogSink sink);
// printf-style; longer lines are cut to kSessionLogLineChars characters.
void session_logger_log(SessionLogger *logger, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

struct SessionLoggerDeleter {
    void operator()(SessionLogger *logger) const { session_logger_destroy(logger); }
};
using SessionLoggerPtr = std::unique_ptr<SessionLogger, SessionLoggerDeleter>;
