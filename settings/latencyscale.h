#pragma once

#include <QColor>
#include <QString>

// The colours and texts of the network diagnosis.
namespace LatencyScale
{
constexpr int kGoodUpToMs = 50;
constexpr int kRaisedUpToMs = 90;

const QColor kGood(52, 199, 89);   // #34C759
const QColor kRaised(255, 149, 0); // #FF9500
const QColor kHigh(255, 59, 48);   // #FF3B30
const QColor kChartBackground(248, 248, 250);
const QColor kBaseline(229, 229, 234); // #E5E5EA, also the idle quality bar
const QColor kPlaceholder(174, 174, 178);

// Up to 50 ms good, up to 90 ms raised, above that high.
QColor colorForLatency(int ms);
// "%1 ms", or "--" for a negative value.
QString formatMs(int ms);
} // namespace LatencyScale
