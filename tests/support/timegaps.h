#pragma once

#include <QList>
#include <QtGlobal>

#include <algorithm>

// The longest gap between the times (ms, any order) that touches [from, to];
// `to` counts as one of them, so that times that stop before it show.
inline qint64 longestGapAround(QList<qint64> times, qint64 from, qint64 to)
{
    times << to;
    std::sort(times.begin(), times.end());
    qint64 gap = 0;
    for (int i = 1; i < times.size(); ++i) {
        if (times[i] >= from && times[i - 1] <= to) {
            gap = qMax(gap, times[i] - times[i - 1]);
        }
    }
    return gap;
}
