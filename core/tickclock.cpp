/*
 * Gives milliseconds from a replaceable source or, when none is set, from the monotonic clock; one
 * mutex guards the source.
 */
#include "core/tickclock.h"

#include <mutex>
#include <time.h>

namespace
{
std::mutex s_mutex;
std::function<uint32_t()> s_source;
} // namespace

namespace TickClock
{

uint32_t now()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_source) {
            // The source runs with the mutex held, so it must not call now(), setSource() or
            // reset() itself.
            return s_source();
        }
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967296 ms reads as 0, so compare ticks by unsigned difference,
    // not by size.
    return uint32_t(ms);
}

void setSource(std::function<uint32_t()> source)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_source = std::move(source);
}

void reset()
{
    setSource(nullptr);
}

} // namespace TickClock
