#pragma once

#include <atomic>
#include <cstdint>

// Per-frame step timestamps of the video path, for the latency benchmark.
// Nothing is recorded until a recorder is installed; without one each mark
// costs one relaxed atomic load. The marks come from the video worker's
// thread only (grab, conversion and encode run on it).
namespace FrameSteps
{
enum Step : int {
    IterationStart, // the loop's pass begins (before the pacing sleep)
    Paced,          // the pacing sleep is over
    GrabStart,      // the grabber is called
    Damaged,        // the grabber has learnt that the screen changed
    Grabbed,        // the screen's pixels are read
    GrabDone,       // the frame is ready for the encoder
    Converted,      // the frame is converted to the encoder's picture format
    Encoded,        // the encoder handed its output back
    Packetised,     // a packet's header is built, its first write follows
    Sent,           // the frame's packet is written to the socket
    StepCount
};

// Receives the marks; see recorder.
class Recorder
{
public:
    virtual ~Recorder();
    virtual void mark(Step step, int64_t nanoseconds) = 0;
};

// Steady clock (CLOCK_MONOTONIC), nanoseconds.
int64_t nowNs();

// Installs (or, with nullptr, removes) the recorder; the caller keeps it
// alive until it is removed and the worker has stopped.
void setRecorder(Recorder *recorder);

namespace detail
{
extern std::atomic<Recorder *> recorder;
}

inline void mark(Step step)
{
    if (Recorder *recorder = detail::recorder.load(std::memory_order_relaxed)) {
        recorder->mark(step, nowNs());
    }
}
} // namespace FrameSteps
