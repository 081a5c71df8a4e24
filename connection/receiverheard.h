#pragma once

#include "core/tickclock.h"

#include <atomic>
#include <cstdint>
#include <optional>

// When the connected receiver was last heard, on any of its channels: the
// heartbeat, the moderator channel, the legacy keep-alive and the casting
// session each note it when bytes of the receiver's arrive, and a casting
// session reads it to tell a receiver that has fallen silent from one that
// is only slow on one channel. One per connection, shared by those who note
// and read it; any thread.
class ReceiverHeard
{
public:
    void heard() { heardAt(TickClock::now()); }
    void heardAt(uint32_t tickMs)
    {
        // Kept with one bit of "ever heard" above the 32-bit tick, so that a
        // reader never sees a tick without it or the reverse.
        m_stamp = (uint64_t(1) << 32) | tickMs;
    }
    // The tick (TickClock) of the last time it was heard; none before that.
    std::optional<uint32_t> lastTick() const
    {
        const uint64_t stamp = m_stamp;
        if ((stamp >> 32) == 0) {
            return std::nullopt;
        }
        return uint32_t(stamp);
    }

private:
    std::atomic<uint64_t> m_stamp{0};
};
