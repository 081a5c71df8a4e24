#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The connection quality to the receiver, graded from heartbeat round-trip
// times and the casting statistics: 0 none yet, 1 poor, 2 fair, 3 good. The
// level drops after one or two worse samples (at once for a severe one) and
// rises one step per 2 s of better samples; a slow frame send caps it, at
// most once a second. Each change is logged as one "[netQuality]
// bucketChange" line with its reasons.
// The caller decides when samples count (the connected page) and whether a
// cast runs; one thread only.
class NetQuality
{
public:
    // Milliseconds of one monotonic clock.
    using Clock = std::function<int64_t()>;

    static constexpr int kWindowSize = 8;
    static constexpr int kStaleAfterMs = 3500;

    // One casting-statistics report.
    struct MirrorStats {
        int frameCount = 0;
        int fpsTarget = 0;
        int avgSendTimeMs = 0;
        int bitrateKBps = 0;
    };

    struct Result {
        bool accepted = false; // false: the round-trip time was out of range
        bool changed = false;
        int level = 0;
        int rttDecision = -1; // what the grade was taken from, -1 when none
    };

    // Without a clock: the steady clock.
    explicit NetQuality(Clock clock = {});

    // One round-trip time; values outside 1..4999 ms are ignored.
    Result addRtt(int rttMs, bool casting);
    // Stores a statistics report; it counts for 2500 ms.
    void recordMirrorStats(const MirrorStats &stats);
    // Caps the level by the last report's send time (at most once a second
    // while it stays above 150 ms).
    Result applyMirrorCap(bool casting);
    // The statistics end with the cast.
    void clearMirrorStats();

    // Everything back to "none yet" (a new connection, old samples).
    void reset();
    // True when the last round-trip time is more than 3500 ms old.
    bool isStale() const;
    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }

    // The sorted-copy quantile the grade uses: index ceil(n x q) - 1,
    // clamped; -1 for an empty list.
    static int quantile(const QList<int> &values, double q);

private:
    int rttDecision() const;
    bool statsFresh(int64_t now) const;
    int sendCeiling(bool casting, int64_t now) const;

    Clock m_clock;
    QList<int> m_rttWindow;
    double m_rttEwma = -1.0;
    std::optional<int64_t> m_lastRttMs;
    int m_level = 0;
    int m_upgradeTarget = 0;
    int64_t m_upgradeSince = 0;
    int m_worseStreak = 0;
    std::optional<int64_t> m_capTime;
    std::optional<MirrorStats> m_stats;
    int64_t m_statsTime = 0;
};
