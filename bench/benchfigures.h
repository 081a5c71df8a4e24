#pragma once

#include "tests/support/fakesessionreceiver.h"

#include <QString>

#include <cstdint>
#include <vector>

// What the casting benches share: their figures and the receiver they cast
// to.
namespace BenchFigures
{
double ms(int64_t ns);
// The nearest-rank percentile (fraction 0.5 the median); 0 without values.
double percentile(std::vector<double> values, double fraction);
// The load averages of 1, 5 and 15 minutes as /proc/loadavg gives them;
// "?" when it cannot be read.
QString loadAverage();
// A discarding receiver that asks for 1920x1080 at frameRate, with feature
// bit 0 (its parameters apply), and names no ports of its own.
FakeSessionReceiver::Options desktopReceiver(int frameRate);
} // namespace BenchFigures
