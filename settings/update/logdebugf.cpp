#include "settings/update/logdebugf.h"

#include "core/loghub.h"

#include <cstdarg>
#include <cstdio>

void logDebugf(const char *format, ...)
{
    if (!logAdmits(LogLevel::Debug)) {
        return;
    }
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LOG_DEBUG().noquote() << QString::fromUtf8(text);
}
