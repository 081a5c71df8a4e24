/*
 * Formats a printf-style Debug line into a stack buffer and hands it to the log.
 */
#include "settings/update/logdebugf.h"

#include <cstdarg>
#include <cstdio>

void logDebugfAt(LogSiteBudget &site, const char *format, ...)
{
    // Checked first, so lines that are switched off use none of the site's budget.
    if (!logAdmits(LogLevel::Debug)) {
        return;
    }
    const LogSiteTicket ticket{&site, site.admit()};
    if (!ticket) {
        return;
    }
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogLine(LogLevel::Debug, ticket).stream().noquote() << QString::fromUtf8(text);
}
