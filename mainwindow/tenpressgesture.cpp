/*
 * Counts presses in quick succession by the tick of the previous press and reports the completing
 * one.
 */
#include "mainwindow/tenpressgesture.h"

#include "core/tickclock.h"

bool TenPressGesture::press()
{
    const uint32_t now = TickClock::now();
    if (!m_hasPrevious) {
        // The gap below is then 0, so the first press already counts.
        m_previousTick = now;
        m_hasPrevious = true;
    }
    // Unsigned difference: right across the clock's wrap.
    if (now - m_previousTick < kMaxGapMs) {
        ++m_count;
    } else {
        m_count = 0;
    }
    m_previousTick = now;
    if (m_count >= kCount) {
        m_count = 0;
        return true;
    }
    return false;
}
