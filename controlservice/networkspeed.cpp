/*
 * Sums chunk sizes per time window and logs the total when the first chunk after the window
 * arrives.
 */
#include "controlservice/networkspeed.h"

#include "core/loghub.h"

#include "core/tickclock.h"

#include <cstdint>
#include <cstdio>

namespace
{
constexpr uint32_t kWindowMs = 1000;

bool s_started = false;
uint32_t s_windowStartMs = 0;
int32_t s_windowBytes = 0;
} // namespace

void countNetworkSpeed(QByteArray chunk)
{
    const uint32_t now = TickClock::now();
    if (!s_started) {
        s_started = true;
        s_windowStartMs = now;
    }
    // Unsigned subtraction survives a tick wrap: from 4294967000 to 200 gives 496.
    if (now - s_windowStartMs < kWindowMs) {
        s_windowBytes += chunk.size();
        return;
    }
    LOG_DEBUG() << "network speed bytes:" << int(s_windowBytes / 1024) << "kb/s";
    s_windowBytes = 0;
    s_windowStartMs = now;
}
