#pragma once

#include <cstdint>

// The video worker's frame pacing on the tick clock (milliseconds, unsigned
// 32-bit differences). Within each second's schedule a frame is due one
// interval (1000 / frame rate, integer division) after the previous slot;
// after a second the schedule starts again from the current time.
//
// A slot is used by an iteration that sent a frame, by one that is idle on
// purpose (paused, or a hidden window being skipped), and by one whose grab
// gave nothing (a minimised window), so that such iterations wait for their
// due time instead of spinning. An iteration that
// sent nothing for another reason leaves the schedule where it is. A slot
// used late moves the schedule on from itself: a late iteration is never
// made up by a burst of frames.
//
// Thread: used by the video worker's thread only.
class FramePacer
{
public:
    // Begins the schedule at nowMs.
    void start(uint32_t nowMs);
    // How long the iteration at nowMs waits before it goes on (0: due).
    uint32_t waitBeforeIteration(int frameRate, uint32_t nowMs);
    // The iteration that went on at gateMs used its slot.
    void slotUsed(uint32_t gateMs);

private:
    uint32_t m_start = 0;
    uint32_t m_offset = 0;
    uint32_t m_interval = 40;
};
