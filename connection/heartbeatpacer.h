#pragma once

#include <cstdint>

// When the next moderator heartbeat is due: a fixed interval after the
// previous one left, read on the 32-bit tick clock (wrap-safe). A heartbeat
// that left late moves the ones after it, so no two leave closer together
// than the interval; a timer that kept its own schedule would send an early
// one after every late one. Plain value type, used on the owner's thread.
class HeartbeatPacer
{
public:
    explicit HeartbeatPacer(uint32_t intervalMs) : m_intervalMs(intervalMs) {}

    // A heartbeat left at `tickMs`.
    void markSent(uint32_t tickMs)
    {
        m_lastSentMs = tickMs;
        m_hasSent = true;
    }
    // Milliseconds from `tickMs` until the next is due; 0 when due now (also
    // before the first one).
    uint32_t msUntilDue(uint32_t tickMs) const
    {
        if (!m_hasSent) {
            return 0;
        }
        const uint32_t elapsed = tickMs - m_lastSentMs;
        return elapsed >= m_intervalMs ? 0 : m_intervalMs - elapsed;
    }

private:
    uint32_t m_intervalMs;
    uint32_t m_lastSentMs = 0;
    bool m_hasSent = false;
};
