/*
 * Heartbeat round trips and mirror send times become a level: 0 while nothing is known, then 1
 * (worst) to 3 (best). addRtt() smooths each sample into a bucket and moves the level towards it,
 * quickly down and slowly up. recordMirrorStats() stores the send figures that cap the level, both
 * there and in applyMirrorCap(), which does nothing until stats are recorded. Both paths share
 * m_level, so a level lowered by the cap climbs back only through later samples. No method locks,
 * so calls on one object must not overlap.
 */
#include "core/netquality.h"

#include "core/loghub.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr double kQuantile = 0.84;
// The share the old average keeps: from an average of 40, a sample of 80 gives 60 and another 80
// gives 70.
constexpr double kEwmaWeight = 0.5;
constexpr int kGoodLimitMs = 50;
constexpr int kFairLimitMs = 90;
constexpr int kExtremeBlendGateMs = 98;
constexpr int kInstantSevereRttMs = 120;
constexpr int kJitterSpreadMs = 70;
constexpr int kJitterMinSamples = 4;
constexpr int64_t kUpgradeHoldMs = 2000;
constexpr int64_t kStatsFreshMs = 2500;
constexpr int kCeilingFairMs = 150;
constexpr int kCeilingPoorMs = 300;
constexpr int64_t kCapIntervalMs = 1000;

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A limit belongs to the better bucket: 50 gives 3, 51 and 90 give 2, 91 gives 1.
int bucketOf(int rttMs)
{
    if (rttMs <= 0) {
        return 0;
    }
    if (rttMs <= kGoodLimitMs) {
        return 3;
    }
    return rttMs <= kFairLimitMs ? 2 : 1;
}
} // namespace

// An empty clock function falls back to the steady clock, so m_clock is called without a check.
NetQuality::NetQuality(Clock clock) : m_clock(clock ? std::move(clock) : Clock(steadyMs)) {}

int NetQuality::quantile(const QList<int> &values, double q)
{
    if (values.isEmpty()) {
        return -1;
    }
    QList<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const int n = int(sorted.size());
    // Nearest rank, without interpolation: at q = 0.84 five values give ceil(4.2) - 1 = 4, the
    // largest, and ten give ceil(8.4) - 1 = 8, the second largest.
    const int index = std::clamp(int(std::ceil(n * q)) - 1, 0, n - 1);
    return sorted.at(index);
}

int NetQuality::rttDecision() const
{
    if (m_rttWindow.isEmpty() || m_rttEwma < 0) {
        return -1;
    }
    // The larger wins, so a falling average cannot hide slow samples still in the window: 40 then
    // 80 has quantile 80 and average 60, and the decision is 80.
    return std::max(quantile(m_rttWindow, kQuantile), int(m_rttEwma + 0.5));
}

bool NetQuality::statsFresh(int64_t now) const
{
    return m_stats && now - m_statsTime <= kStatsFreshMs;
}

int NetQuality::sendCeiling(bool casting, int64_t now) const
{
    // 3 is the top level and so means no cap. Old stats stop counting, so the cap lifts by itself
    // once recording stops.
    if (!casting || !statsFresh(now)) {
        return 3;
    }
    if (m_stats->avgSendTimeMs > kCeilingPoorMs) {
        return 1;
    }
    return m_stats->avgSendTimeMs > kCeilingFairMs ? 2 : 3;
}

NetQuality::Result NetQuality::addRtt(int rttMs, bool casting)
{
    Result result;
    result.level = m_level;
    // A rejected sample leaves the window, the level and the time that isStale() measures from
    // untouched.
    if (rttMs < 1 || rttMs > 4999) {
        return result;
    }
    result.accepted = true;
    const int64_t now = m_clock();
    // This must run before m_lastRttMs is renewed, or the gap would not show. The level is 0
    // afterwards, so this sample reports a change even if it lands on the level held before the
    // gap.
    if (isStale()) {
        reset(); // the earlier samples are too old to judge by
    }
    m_lastRttMs = now;

    m_rttWindow.append(rttMs);
    while (m_rttWindow.size() > kWindowSize) {
        m_rttWindow.removeFirst();
    }
    m_rttEwma = m_rttEwma < 0 ? rttMs : kEwmaWeight * m_rttEwma + (1 - kEwmaWeight) * rttMs;
    const int p84 = quantile(m_rttWindow, kQuantile);
    const int decision = rttDecision();
    const bool extremeBlend = rttMs >= kExtremeBlendGateMs;
    // From 98 ms on, a sample counts at no less than its own value, however low the smoothed
    // figure; that is above the limit of 90, so it lands in bucket 1.
    const int rttForBucket = extremeBlend ? std::max(decision, rttMs) : decision;
    const int rawBucket = bucketOf(rttForBucket);

    const auto [smallest, largest] = std::minmax_element(m_rttWindow.begin(), m_rttWindow.end());
    const int spread = m_rttWindow.size() >= 2 ? *largest - *smallest : 0;
    // Samples 15, 15, 15, 86 spread by 71 and decide 86, bucket 2, so one such sample is enough to
    // leave level 3.
    const bool highSpread = m_rttWindow.size() >= kJitterMinSamples && spread >= kJitterSpreadMs;

    bool stutter = false;
    if (casting && statsFresh(now)) {
        const MirrorStats &s = *m_stats;
        // A third of the target rate but at least 6: a target of 30 gives 10, while 15 or an unset
        // target gives 6.
        const int threshold = s.fpsTarget <= 0 ? 6 : std::max(6, s.fpsTarget / 3);
        stutter = (s.avgSendTimeMs >= 1000 &&
                   (s.frameCount >= threshold || s.bitrateKBps >= 200 || s.frameCount >= 3)) ||
                  (s.frameCount >= threshold && s.avgSendTimeMs >= 250);
    }
    const int worseNeeded = highSpread || stutter ? 1 : 2;
    const bool severe = rttMs >= kInstantSevereRttMs;
    const bool lowBucket =
        rawBucket == 1 && (decision >= kFairLimitMs || rttForBucket >= kFairLimitMs);
    const bool severeForDowngrade = lowBucket || severe;

    const int from = m_level;
    int level = from;
    int worseStreakAtChange = m_worseStreak;
    if (from == 0) {
        level = rawBucket;
        if (rawBucket != 0) {
            m_upgradeTarget = 0;
            m_upgradeSince = 0;
            m_worseStreak = 0;
        }
    } else if (rawBucket < from) {
        ++m_worseStreak;
        m_upgradeTarget = 0;
        m_upgradeSince = 0;
        worseStreakAtChange = m_worseStreak;
        // A fall to bucket 1 is taken at once. Only the step from 3 to 2 waits for worseNeeded
        // samples in a row, as an equal or better one clears the streak.
        if (severeForDowngrade || m_worseStreak >= worseNeeded) {
            level = rawBucket;
            m_worseStreak = 0;
        }
    } else if (rawBucket > from) {
        m_worseStreak = 0;
        // Upgrades go one level at a time, and each needs its own hold: from 1 to 3 takes two
        // holds of 2000 ms, even if every sample is in bucket 3. A worse or equal sample restarts
        // the hold.
        const int target = from + 1;
        if (m_upgradeTarget != target) {
            m_upgradeTarget = target;
            m_upgradeSince = now;
        } else if (now - m_upgradeSince >= kUpgradeHoldMs) {
            level = target;
            m_upgradeTarget = 0;
            m_upgradeSince = 0;
        }
    } else {
        m_worseStreak = 0;
        m_upgradeTarget = 0;
        m_upgradeSince = 0;
    }

    // Kept apart from the capped level so that the reason below can tell a move made by the
    // samples from one made by the cap.
    const int fromRttOnly = level;
    const int ceiling = sendCeiling(casting, now);
    level = std::min(level, ceiling);
    if (level == 0 && ceiling < 3) {
        level = ceiling;
    }

    if (level != from) {
        QString reason;
        if (from == 0) {
            reason = QStringLiteral("Initial bucket from heartbeat RTT");
        } else if (fromRttOnly < from) {
            reason = QStringLiteral("Downgrade");
            bool noted = false;
            if (severe) {
                reason += QStringLiteral("(single RTT>=%1ms)").arg(kInstantSevereRttMs);
                noted = true;
            }
            if (lowBucket) {
                reason += QStringLiteral("(low-bucket latency threshold)");
                noted = true;
            }
            if (highSpread) {
                reason += QStringLiteral("(high RTT window spread)");
                noted = true;
            }
            if (stutter) {
                reason += QStringLiteral("(mirror send backpressure/stutter)");
                noted = true;
            }
            if (!noted) {
                reason += worseNeeded == 1 ? QStringLiteral("(single worse sample)")
                                           : QStringLiteral("(worse streak reached threshold)");
            }
        } else if (fromRttOnly > from) {
            reason = QStringLiteral("Upgrade (improvement held >=2s)");
        } else {
            // The samples left the level as it was and the cap alone lowered it.
            reason = QStringLiteral("Bucket changed");
        }
        if (level < fromRttOnly) {
            reason += QStringLiteral("(mirror avg frame send time cap)");
        }
        const MirrorStats stats = m_stats.value_or(MirrorStats{});
        LOG_INFO() << "[netQuality] bucketChange"
                   << "from" << from << "to" << level << "rawBucket" << rawBucket
                   << "bucketFromRttOnly" << fromRttOnly << "mirrorSendCeiling" << ceiling
                   << "reason" << reason << "rttMs" << rttMs << "rttDecision" << decision
                   << "rttForBucket" << rttForBucket << "ewma" << m_rttEwma << "p84" << p84
                   << "extremeBlendGateMs" << kExtremeBlendGateMs << "extremeBlend" << extremeBlend
                   << "instantSevereRttMs" << kInstantSevereRttMs << "severeForDowngrade"
                   << severeForDowngrade << "worseNeeded" << worseNeeded << "worseStreakAtChange"
                   << worseStreakAtChange << "jitterSpreadMs" << spread << "mirrorAvgSendMs"
                   << stats.avgSendTimeMs << "mirrorFpsTarget" << stats.fpsTarget
                   << "mirrorFrameCount" << stats.frameCount;
    }
    m_level = level;
    result.changed = level != from;
    result.level = level;
    result.rttDecision = decision;
    return result;
}

void NetQuality::recordMirrorStats(const MirrorStats &stats)
{
    m_stats = stats;
    m_statsTime = m_clock();
}

NetQuality::Result NetQuality::applyMirrorCap(bool casting)
{
    Result result;
    result.accepted = true;
    result.level = m_level;
    if (!m_stats) {
        return result;
    }
    const MirrorStats stats = *m_stats;
    const int64_t now = m_clock();
    // A good send time clears the interval, so the next slow one is acted on without waiting.
    if (stats.avgSendTimeMs <= kCeilingFairMs) {
        m_capTime.reset();
    } else if (m_capTime && now - *m_capTime < kCapIntervalMs) {
        return result; // capped less than a second ago (or the clock went back)
    }
    const int from = m_level;
    const int ceiling = sendCeiling(casting, now);
    int level = std::min(from, ceiling);
    // Before any heartbeat the level is 0, which min() would keep; slow sending then sets the
    // first level by itself.
    if (level == 0 && ceiling < 3) {
        level = ceiling;
    }
    if (level != from) {
        int decision = rttDecision();
        // With no samples to decide from, the send time stands in for the round trip in the
        // result.
        if (decision < 0) {
            decision = std::max(stats.avgSendTimeMs, 0);
        }
        LOG_INFO() << "[netQuality] bucketChange"
                   << "from" << from << "to" << level << "rawBucket" << -1 << "bucketFromRttOnly"
                   << from << "mirrorSendCeiling" << ceiling << "reason"
                   << QStringLiteral("Downgrade(mirror avg frame send time cap, stats tick)")
                   << "mirrorAvgSendMs" << stats.avgSendTimeMs << "mirrorFpsTarget"
                   << stats.fpsTarget << "mirrorFrameCount" << stats.frameCount;
        m_level = level;
        result.changed = true;
        result.level = level;
        result.rttDecision = decision;
    } else {
        result.rttDecision = rttDecision();
    }
    // The interval starts at every slow evaluation, even one that changed nothing.
    if (stats.avgSendTimeMs > kCeilingFairMs) {
        m_capTime = now;
    }
    return result;
}

void NetQuality::clearMirrorStats()
{
    m_stats.reset();
    m_statsTime = 0;
}

// The mirror stats are kept, so a fresh cap still applies to the first sample after a reset.
void NetQuality::reset()
{
    m_rttWindow.clear();
    m_rttEwma = -1.0;
    m_lastRttMs.reset();
    m_level = 0;
    m_upgradeTarget = 0;
    m_upgradeSince = 0;
    m_worseStreak = 0;
    m_capTime.reset();
}

bool NetQuality::isStale() const
{
    // False until a sample has been accepted; a gap of exactly kStaleAfterMs is not yet stale.
    return m_lastRttMs && m_clock() - *m_lastRttMs > kStaleAfterMs;
}
