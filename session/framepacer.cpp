/*
 * Keeps a start time and the offset of the last used slot; waitBeforeIteration stores the interval
 * that slotUsed later adds.
 */
#include "session/framepacer.h"

#include <algorithm>

namespace
{
constexpr uint32_t kScheduleMs = 1000;
}

void FramePacer::start(uint32_t nowMs)
{
    m_start = nowMs;
    m_offset = 0;
}

uint32_t FramePacer::waitBeforeIteration(int frameRate, uint32_t nowMs)
{
    m_interval = uint32_t(1000 / std::max(1, frameRate));
    if (nowMs - m_start >= kScheduleMs) {
        start(nowMs);
    }
    const uint32_t elapsed = nowMs - m_start;
    const uint32_t due = m_offset + m_interval;
    return elapsed < due ? due - elapsed : 0;
}

void FramePacer::slotUsed(uint32_t gateMs)
{
    // With interval 40 and offset 80, a gate at 200 ms moves the offset to 200, not 120.
    m_offset = std::max(m_offset + m_interval, gateMs - m_start);
}
