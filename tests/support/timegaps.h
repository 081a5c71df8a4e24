#pragma once

#include <QList>
#include <QPair>
#include <QtGlobal>

#include <algorithm>

// A receiver gives a client up once it has heard no heartbeat from it for
// this long, as the client gives up a receiver that falls silent (its
// keep-alive's ten silent counts, about five seconds). A flood may slow a
// loaded machine's heartbeat; it must never make the receiver give up.
constexpr qint64 kReceiverGivesUpMs = 5000;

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

// Samples of a thread's processor time: (when on the times' clock, ms used).
using WorkSamples = QList<QPair<qint64, qint64>>;

// The most processor time the sampled thread used between two of the times
// that touch [from, to] (`to` counts as one of them), each time read at the
// first sample taken at or after it. A thread that does its work in bounded
// passes between the events it must keep (a heartbeat due every second)
// uses little more than that second between two of them, however loaded
// the machine; one that holds its loop uses the whole stretch.
inline qint64 mostWorkBetween(QList<qint64> times, qint64 from, qint64 to, const WorkSamples &work)
{
    const auto workAt = [&work](qint64 at) {
        for (const auto &sample : work) {
            if (sample.first >= at) {
                return sample.second;
            }
        }
        return work.isEmpty() ? qint64(0) : work.last().second;
    };
    times << to;
    std::sort(times.begin(), times.end());
    qint64 most = 0;
    for (int i = 1; i < times.size(); ++i) {
        if (times[i] >= from && times[i - 1] <= to) {
            most = qMax(most, workAt(times[i]) - workAt(times[i - 1]));
        }
    }
    return most;
}
