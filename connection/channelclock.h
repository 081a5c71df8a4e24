#pragma once

#include <QtGlobal>

// The channel clock: one process-wide monotonic millisecond counter, started
// at its first reading. The moderator socket thread stamps received text with
// it and the moderator heartbeat stamps its sends, so a round-trip time is the
// difference of two readings of one clock. Any thread may read it.
namespace ChannelClock
{
qint64 now();
}
