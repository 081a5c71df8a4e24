/*
 * Drops lines above the threshold, formats the rest in a buffer on the calling thread's stack and
 * hands them to the sink if one is set. The two mutexes are taken one after the other, never
 * together, so a slow sink delays other lines but not a change of the threshold.
 */
#include "receiverview/airplay/sessionlogger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>

struct SessionLogger {
    std::mutex levelMutex;
    int level = SessionLogWarning;
    std::mutex sinkMutex;
    void *context = nullptr;
    SessionLogSink sink = nullptr;
};

SessionLogger *session_logger_create()
{
    return new (std::nothrow) SessionLogger;
}

void session_logger_destroy(SessionLogger *logger)
{
    delete logger;
}

void session_logger_set_level(SessionLogger *logger, int level)
{
    std::lock_guard<std::mutex> lock(logger->levelMutex);
    logger->level = level;
}

void session_logger_set_sink(SessionLogger *logger, void *context, SessionLogSink sink)
{
    std::lock_guard<std::mutex> lock(logger->sinkMutex);
    logger->context = context;
    logger->sink = sink;
}

void session_logger_log(SessionLogger *logger, int level, const char *format, ...)
{
    if (!logger) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(logger->levelMutex);
        if (level > logger->level) {
            return;
        }
    }
    char line[kSessionLogLineChars + 1];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (written < 0) {
        return;
    }
    // Held through the sink call: once session_logger_set_sink returns, the old sink no longer
    // runs with its old context. A sink must not log through this same logger.
    std::lock_guard<std::mutex> lock(logger->sinkMutex);
    if (logger->sink) {
        logger->sink(logger->context, level, line);
    }
}
