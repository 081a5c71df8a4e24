#pragma once

#include <cstdint>
#include <optional>

// Whether a cast still has a receiver, from when the receiver was last heard
// on any channel (ReceiverHeard), looked at by the session every pass:
//
//  - heard within kRemakeAfterMs, however the channels fare: the cast goes
//    on as it is (a short outage, a slow channel);
//  - heard again after a silence of kRemakeAfterMs or more: the session's
//    own connections wait for TCP to retransmit into a path that is back,
//    seconds later and with what they held then, while a fresh connection
//    is answered at once: the session is made again (ReceiverBack);
//  - silent for kLostAfterMs: the cast is lost (Lost), and said so long
//    before TCP gives its connections up.
//
// The silence counts only while this watch is looked at: a gap of more than
// kAwayMs between two looks means that the PC itself was away (stopped,
// asleep, a thread held), and the receiver gets its time again from there.
// Plain value type on the session's thread; ticks are TickClock's (32-bit
// milliseconds, wrap-safe).
class CastSilenceWatch
{
public:
    // The heartbeat gives its connection up after six missed exchanges of
    // about a second each and is answered on a fresh one at once when the
    // path is back; an outage of a few seconds is answered within this by
    // the retransmission of the old connections themselves.
    static constexpr uint32_t kRemakeAfterMs = 9000;
    static constexpr uint32_t kLostAfterMs = 20000;
    // Longer than the session's longest wait between two looks (a keep-alive
    // reply and a parameter reply of a second each).
    static constexpr uint32_t kAwayMs = 4000;

    enum class Verdict { Fine, ReceiverBack, Lost };

    // The session began at `startTick`: the receiver had just let it, so the
    // silence counts from there at most.
    explicit CastSilenceWatch(uint32_t startTick);

    Verdict look(uint32_t tickMs, std::optional<uint32_t> lastHeardTick);

    // The silence so far (Lost), or the one that the last answer ended
    // (ReceiverBack), in milliseconds.
    uint32_t silenceMs() const { return m_silenceMs; }

private:
    uint32_t m_lastHeard;
    uint32_t m_lastLook;
    uint32_t m_silenceMs = 0;
};
