#pragma once

#include <cstdint>
#include <functional>

// The one 32-bit millisecond tick clock (CLOCK_MONOTONIC) behind every place
// that reads the system's tick count. It wraps after about 49.7 days, as the
// tick count does. Tests put their own source in place.
namespace TickClock
{
uint32_t now();
// Replaces the source until reset(); thread-safe to read while set once.
void setSource(std::function<uint32_t()> source);
void reset();
} // namespace TickClock
