#include "core/qtmessageroute.h"

#include <QtGlobal>

#include <atomic>
#include <cstring>

namespace
{

// Made once and never freed: Qt may still warn while statics are destroyed.
std::atomic<DestinationPtr *> s_echo{nullptr};

LogLevel levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warn;
    case QtCriticalMsg:
        return LogLevel::Error;
    case QtFatalMsg:
        return LogLevel::Fatal;
    }
    return LogLevel::Warn;
}

void route(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const DestinationPtr *echo = s_echo.load(std::memory_order_acquire);
    const LogLevel level = levelOf(type);
    if (!echo || (level != LogLevel::Fatal && !logAdmits(level))) {
        return;
    }
    // As Qt's own default form: the category unless it is the default one.
    const bool named = context.category && std::strcmp(context.category, "default") != 0;
    const QString text =
        named ? QString::fromLatin1(context.category) + QStringLiteral(": ") + message : message;
    LogHub::instance()->writeTo(*echo, LogHub::formatLine(level, text), level);
}

} // namespace

namespace QtMessageRoute
{

void install(const DestinationPtr &echo)
{
    auto *kept = new DestinationPtr(echo);
    DestinationPtr *before = s_echo.exchange(kept, std::memory_order_acq_rel);
    // An earlier one may be in use on another thread: it stays.
    Q_UNUSED(before)
    qInstallMessageHandler(route);
}

} // namespace QtMessageRoute
