#pragma once

#include <QtGlobal>

#include <functional>

// Wall-clock time in milliseconds since 1970-01-01 00:00 UTC, as the device
// list stamps connections with it. Unlike the tick clock it survives a
// restart, so stored times stay comparable. Tests put their own source in
// place; any thread may read it.
namespace EpochClock
{
qint64 nowMs();
// Replaces the source until reset().
void setSource(std::function<qint64()> source);
void reset();
} // namespace EpochClock
