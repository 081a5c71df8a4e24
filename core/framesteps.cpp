/*
 * Holds the recorder pointer that the inline marks load, and reads the monotonic clock as a single
 * count of nanoseconds.
 */
#include "core/framesteps.h"

#include <time.h>

namespace FrameSteps
{
namespace detail
{
std::atomic<Recorder *> recorder{nullptr};
}

Recorder::~Recorder() = default;

int64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void setRecorder(Recorder *recorder)
{
    detail::recorder.store(recorder);
}
} // namespace FrameSteps
