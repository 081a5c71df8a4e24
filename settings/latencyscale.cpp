/*
 * Maps a latency to its colour and text; both bounds are inclusive, so 50 gives kGood, 90 gives
 * kRaised and 91 gives kHigh.
 */
#include "settings/latencyscale.h"

namespace LatencyScale
{

QColor colorForLatency(int ms)
{
    if (ms <= kGoodUpToMs) {
        return kGood;
    }
    if (ms <= kRaisedUpToMs) {
        return kRaised;
    }
    return kHigh;
}

QString formatMs(int ms)
{
    if (ms < 0) {
        return QStringLiteral("--");
    }
    return QStringLiteral("%1 ms").arg(ms);
}

} // namespace LatencyScale
