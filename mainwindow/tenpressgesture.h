#pragma once

#include <cstdint>

// The hidden gesture that opens the log folder: presses less than 500 ms
// apart add up, a longer gap starts again from 0, and the tenth increase
// fires. The first press of all counts from its own tick, so at the very
// start ten presses suffice; after a pause it takes eleven. Ticks come from
// TickClock. GUI thread.
class TenPressGesture
{
public:
    static constexpr uint32_t kMaxGapMs = 500;
    static constexpr int kCount = 10;

    // One press; true when it completes the series (the count restarts).
    bool press();
    int count() const { return m_count; }

private:
    int m_count = 0;
    uint32_t m_previousTick = 0;
    bool m_hasPrevious = false;
};
