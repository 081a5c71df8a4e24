/*
 * Judges at each look how long the receiver has been silent, moving the start of the silence
 * forward over time in which nobody looked.
 */
#include "session/castsilencewatch.h"

namespace
{
// Whether tick a comes after tick b on the wrapping clock.
bool isAfter(uint32_t a, uint32_t b)
{
    // The signed difference survives the wrap: for a = 5 and b = 0xFFFFFFFB it is 10, so a is
    // later. It holds for ticks less than 2^31 ms apart.
    return int32_t(a - b) > 0;
}
} // namespace

CastSilenceWatch::CastSilenceWatch(uint32_t startTick)
    : m_lastHeard(startTick), m_lastLook(startTick)
{
}

CastSilenceWatch::Verdict CastSilenceWatch::look(uint32_t tickMs,
                                                 std::optional<uint32_t> lastHeardTick)
{
    const uint32_t sinceLook = tickMs - m_lastLook;
    m_lastLook = tickMs;
    if (sinceLook > kAwayMs) {
        // Nobody was asking meanwhile: that time is not the receiver's.
        m_lastHeard += sinceLook;
        if (isAfter(m_lastHeard, tickMs)) {
            m_lastHeard = tickMs;
        }
    }
    // Ticks from the future, or not newer than the known one, are ignored; the latter would
    // otherwise lengthen the silence.
    if (lastHeardTick && isAfter(*lastHeardTick, m_lastHeard) && !isAfter(*lastHeardTick, tickMs)) {
        const uint32_t ended = *lastHeardTick - m_lastHeard;
        m_lastHeard = *lastHeardTick;
        if (ended >= kRemakeAfterMs) {
            m_silenceMs = ended;
            return Verdict::ReceiverBack;
        }
    }
    // The remaining silence is measured after any newer sign of life was taken over, so a receiver
    // heard just now is not reported as lost.
    const uint32_t silent = isAfter(tickMs, m_lastHeard) ? tickMs - m_lastHeard : 0;
    if (silent >= kLostAfterMs) {
        m_silenceMs = silent;
        return Verdict::Lost;
    }
    m_silenceMs = 0;
    return Verdict::Fine;
}
