/*
 * Returns the system's wall clock unless a replacement source is set, with a mutex guarding that
 * source.
 */
#include "discovery/epochclock.h"

#include <QDateTime>

#include <mutex>

namespace
{
std::mutex s_mutex;
std::function<qint64()> s_source;
} // namespace

namespace EpochClock
{

qint64 nowMs()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_source) {
            // Runs with the mutex held, so a source must not call into this namespace.
            return s_source();
        }
    }
    return QDateTime::currentMSecsSinceEpoch();
}

void setSource(std::function<qint64()> source)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_source = std::move(source);
}

void reset()
{
    setSource(nullptr);
}

} // namespace EpochClock
