// The quality level from round-trip times and casting statistics, on a clock
// the test moves.

#include "core/netquality.h"

#include "tests/support/capturedlog.h"
#include "tests/support/paramname.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Sample {
    int64_t afterMs; // since the previous sample
    int rttMs;
    int level; // expected after it
};

struct RttCase {
    const char *label;
    std::vector<Sample> samples;
};

class NetQualityRtt : public ::testing::TestWithParam<RttCase>
{
};

std::vector<Sample> fortiesAfterOne130(int64_t apartMs)
{
    // The 130 leaves the 0.84 quantile once seven samples are in the window.
    std::vector<Sample> samples{{1000, 130, 1}};
    const int levels[] = {1, 1, 1, 1, 1, 1, 2, 2, 3, 3};
    for (int level : levels) {
        samples.push_back({apartMs, 40, level});
    }
    return samples;
}

const RttCase kRttCases[] = {
    {"good at the first sample", {{1000, 30, 3}, {1000, 30, 3}, {1000, 30, 3}}},
    {"one 90 is not enough, a second drops a step",
     {{1000, 30, 3}, {1000, 30, 3}, {1000, 30, 3}, {1000, 90, 3}, {1000, 90, 2}}},
    {"a severe 130 drops to poor at once",
     {{1000, 30, 3}, {1000, 30, 3}, {1000, 30, 3}, {1000, 130, 1}}},
    {"98 in bucket 1 drops to poor at once",
     {{1000, 30, 3}, {1000, 30, 3}, {1000, 30, 3}, {1000, 98, 1}}},
    {"a wide window spread needs only one worse sample",
     {{1000, 10, 3}, {1000, 10, 3}, {1000, 10, 3}, {1000, 80, 2}}},
    {"out-of-range samples are ignored",
     {{100, 30, 3}, {100, 0, 3}, {100, 5000, 3}, {100, -5, 3}, {100, 90, 3}}},
    {"an ignored sample does not keep the window fresh",
     {{1000, 130, 1}, {2000, 0, 1}, {2000, 30, 3}}},
    {"poor to fair to good with 40 ms samples 2000 ms apart", fortiesAfterOne130(2000)},
    {"one step per 2000 ms held, not per better sample",
     {{1000, 130, 1}, {500, 130, 1}, {500, 130, 1}, {500, 130, 1}, {500, 130, 1},
      {500, 130, 1},  {500, 130, 1}, {500, 130, 1}, // the window is all 130 now
      {500, 20, 1},   {500, 20, 1},  {500, 20, 1},  {500, 20, 1},  {500, 20, 1},
      {500, 20, 1},   {500, 20, 1}, // the first better sample: the hold starts
      {1999, 20, 1},  {1, 20, 2},    {500, 20, 2},  {1500, 20, 2}, {500, 20, 3}}},
    {"samples 3500 ms apart still count", {{1000, 130, 1}, {3500, 30, 1}}},
    {"a sample after more than 3500 ms starts again", {{1000, 130, 1}, {3501, 30, 3}}},
    {"a worse sample ends a pending upgrade",
     {{1000, 130, 1},
      {500, 130, 1},
      {500, 130, 1},
      {500, 130, 1},
      {500, 130, 1},
      {500, 130, 1},
      {500, 130, 1},
      {500, 130, 1},
      {500, 20, 1},
      {500, 20, 1},
      {500, 20, 1},
      {500, 20, 1},
      {500, 20, 1},
      {500, 20, 1},
      {500, 20, 1},
      {1000, 200, 1},
      {1000, 20, 1},
      {1000, 20, 1}}},
};

TEST_P(NetQualityRtt, LevelsFollowTheTable)
{
    int64_t now = 100000;
    NetQuality quality([&now] { return now; });
    int index = 0;
    for (const Sample &s : GetParam().samples) {
        now += s.afterMs;
        const NetQuality::Result result = quality.addRtt(s.rttMs, false);
        EXPECT_EQ(result.accepted, s.rttMs >= 1 && s.rttMs <= 4999) << "sample " << index;
        EXPECT_EQ(quality.level(), s.level) << "sample " << index << " (" << s.rttMs << " ms)";
        EXPECT_EQ(result.level, quality.level());
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NetQualityRtt, ::testing::ValuesIn(kRttCases),
                         [](const ::testing::TestParamInfo<RttCase> &info) {
                             return paramName(info.index, info.param.label);
                         });

TEST(NetQuality, QuantileIndexIsCeilOfNTimesQMinusOne)
{
    EXPECT_EQ(NetQuality::quantile({10, 20, 30, 40, 50, 60, 70, 80}, 0.84), 70);
    EXPECT_EQ(NetQuality::quantile({80, 10, 70, 20, 60, 30, 50, 40}, 0.84), 70);
    EXPECT_EQ(NetQuality::quantile({5}, 0.84), 5);
    EXPECT_EQ(NetQuality::quantile({5, 9}, 0.84), 9);
    EXPECT_EQ(NetQuality::quantile({}, 0.84), -1);
    EXPECT_EQ(NetQuality::quantile({1, 2, 3}, 0.0), 1); // clamped to the first
}

TEST(NetQuality, TheDecisionIsTheLargerOfQuantileAndAverage)
{
    int64_t now = 1000;
    NetQuality quality([&now] { return now; });
    NetQuality::Result result;
    for (int rtt = 10; rtt <= 80; rtt += 10) {
        now += 100;
        result = quality.addRtt(rtt, false);
    }
    EXPECT_EQ(result.rttDecision, 70); // the quantile; the average is 70.1

    NetQuality recent([&now] { return now; });
    for (int i = 0; i < 7; ++i) {
        now += 100;
        recent.addRtt(10, false);
    }
    now += 100;
    // The quantile stays 10, the average jumps to 50.
    EXPECT_EQ(recent.addRtt(90, false).rttDecision, 50);
    EXPECT_EQ(recent.level(), 3); // 50 ms is still good
}

TEST(NetQuality, IgnoredSamplesLogNothingAndChangesAreLoggedWithReasons)
{
    auto log = CapturedLog::install(LogLevel::Info);
    int64_t now = 1000;
    NetQuality quality([&now] { return now; });
    quality.addRtt(0, false);
    quality.addRtt(5000, false);
    EXPECT_EQ(log->count(QStringLiteral("[netQuality]")), 0);
    EXPECT_EQ(quality.level(), 0);

    now += 100;
    quality.addRtt(30, false);
    now += 100;
    quality.addRtt(30, false); // no change: no line
    now += 100;
    quality.addRtt(130, false);
    const QStringList lines = log->matching(QStringLiteral("[netQuality] bucketChange"));
    log->stop();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("from 0 to 3")));
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("\"Initial bucket from heartbeat RTT\"")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("from 3 to 1 rawBucket 1")));
    // Three samples are too few for the spread to count.
    EXPECT_TRUE(lines.at(1).contains(
        QStringLiteral("\"Downgrade(single RTT>=120ms)(low-bucket latency threshold)\"")))
        << qPrintable(lines.at(1));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("rttMs 130 rttDecision 130")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("mirrorFrameCount 0")));
}

TEST(NetQuality, SlowFrameSendsCapTheLevelOnceASecond)
{
    auto log = CapturedLog::install(LogLevel::Info);
    int64_t now = 1000;
    NetQuality quality([&now] { return now; });
    quality.addRtt(30, true);
    ASSERT_EQ(quality.level(), 3);

    struct Step {
        int64_t afterMs;
        int avgSendMs;
        int level;
        bool changed;
    };
    const Step steps[] = {
        {100, 150, 3, false},                       // 150 is no cap
        {100, 151, 2, true},  {500, 400, 2, false}, // capped 500 ms ago
        {500, 400, 1, true},                        // a second later
        {100, 100, 1, false},                       // a fast send ends the wait, but never raises
        {100, 301, 1, false},
    };
    for (const Step &s : steps) {
        now += s.afterMs;
        quality.recordMirrorStats({20, 30, s.avgSendMs, 500});
        const NetQuality::Result result = quality.applyMirrorCap(true);
        EXPECT_EQ(quality.level(), s.level) << s.avgSendMs << " ms";
        EXPECT_EQ(result.changed, s.changed) << s.avgSendMs << " ms";
    }
    EXPECT_EQ(log->count(QStringLiteral("\"Downgrade(mirror avg frame send time cap, stats "
                                        "tick)\" mirrorAvgSendMs")),
              2);
    log->stop();

    // Without a cast the statistics cap nothing.
    NetQuality idle([&now] { return now; });
    idle.addRtt(30, false);
    idle.recordMirrorStats({20, 30, 400, 500});
    EXPECT_FALSE(idle.applyMirrorCap(false).changed);
    EXPECT_EQ(idle.level(), 3);
}

TEST(NetQuality, FreshStatisticsCapRoundTripGradesAndStaleOnesDoNot)
{
    int64_t now = 1000;
    NetQuality quality([&now] { return now; });
    quality.recordMirrorStats({20, 30, 200, 500});
    now += 100;
    quality.addRtt(30, true);
    EXPECT_EQ(quality.level(), 2); // the first sample, capped at fair
    quality.recordMirrorStats({20, 30, 350, 500});
    now += 100;
    quality.addRtt(30, true);
    EXPECT_EQ(quality.level(), 1);

    // From none yet, a cap raises the level to the ceiling.
    NetQuality fresh([&now] { return now; });
    fresh.recordMirrorStats({20, 30, 200, 500});
    EXPECT_TRUE(fresh.applyMirrorCap(true).changed);
    EXPECT_EQ(fresh.level(), 2);

    // Statistics older than 2500 ms no longer cap; the level climbs back.
    now += 2501;
    quality.addRtt(30, true);
    EXPECT_EQ(quality.level(), 1); // the upgrade is pending
    now += 2000;
    quality.addRtt(30, true);
    EXPECT_EQ(quality.level(), 2);
    quality.clearMirrorStats();
    EXPECT_FALSE(quality.applyMirrorCap(true).changed);
}

// A stuttering cast needs only one worse sample to drop the grade. The send
// time that makes it stutter also caps the level, so the reason tells the two
// apart: the drop itself or the cap alone.
TEST(NetQuality, StutterNeedsOnlyOneWorseSample)
{
    struct Case {
        NetQuality::MirrorStats stats;
        bool stutter;
    };
    const Case cases[] = {
        {{10, 30, 260, 100}, true}, // 10 frames, 30/3, at 250 ms or more
        {{9, 30, 260, 100}, false}, // fewer than the threshold
        {{10, 30, 249, 100}, false}, {{3, 30, 1000, 100}, true}, // a second per frame
        {{2, 30, 1000, 200}, true},                              // with the bitrate
        {{2, 30, 1000, 199}, false}, {{6, 0, 250, 100}, true},   // no target: the threshold is 6
        {{5, 0, 250, 100}, false},
    };
    for (const Case &c : cases) {
        const NetQuality::MirrorStats &s = c.stats;
        SCOPED_TRACE(testing::Message() << s.frameCount << " frames of " << s.fpsTarget << ", "
                                        << s.avgSendTimeMs << " ms, " << s.bitrateKBps << " kB/s");
        auto log = CapturedLog::install(LogLevel::Info);
        int64_t now = 1000;
        NetQuality quality([&now] { return now; });
        for (int rtt : {30, 30, 30}) {
            now += 100;
            quality.addRtt(rtt, true);
        }
        quality.recordMirrorStats(s);
        now += 100;
        quality.addRtt(60, true);
        const QStringList lines = log->matching(QStringLiteral("from 3 to"));
        log->stop();
        EXPECT_EQ(quality.level(), s.avgSendTimeMs > 300 ? 1 : 2);
        ASSERT_EQ(lines.size(), 1);
        // The cap is noted where it lowered the grade the samples gave.
        const bool capNoted = !c.stutter || s.avgSendTimeMs > 300;
        const QString reason =
            (c.stutter ? QStringLiteral("\"Downgrade(mirror send backpressure/stutter)")
                       : QStringLiteral("\"Bucket changed")) +
            (capNoted ? QStringLiteral("(mirror avg frame send time cap)\"")
                      : QStringLiteral("\""));
        EXPECT_TRUE(lines.first().contains(reason)) << qPrintable(lines.first());
        EXPECT_TRUE(
            lines.first().contains(QStringLiteral("worseNeeded %1").arg(c.stutter ? 1 : 2)));
    }
}

TEST(NetQuality, ResetAndStaleness)
{
    int64_t now = 1000;
    NetQuality quality([&now] { return now; });
    EXPECT_FALSE(quality.isStale());
    quality.addRtt(30, false);
    now += 3500;
    EXPECT_FALSE(quality.isStale());
    now += 1;
    EXPECT_TRUE(quality.isStale());
    quality.setLevel(0);
    EXPECT_EQ(quality.level(), 0);
    quality.addRtt(130, false);
    EXPECT_EQ(quality.level(), 1);
    quality.reset();
    EXPECT_EQ(quality.level(), 0);
    EXPECT_FALSE(quality.isStale());
    quality.addRtt(30, false);
    EXPECT_EQ(quality.level(), 3);
}

} // namespace
