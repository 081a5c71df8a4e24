#include "session/castsilencewatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace
{

using Verdict = CastSilenceWatch::Verdict;

// One look of the session's: at `atMs` after the start, with the receiver
// last heard `heardMs` after the start (none: not since the start), and what
// the watch must say.
struct Look {
    uint32_t atMs;
    std::optional<uint32_t> heardMs;
    Verdict verdict;
};

struct SilenceCase {
    const char *name;
    uint32_t startTick;
    std::vector<Look> looks;
};

void PrintTo(const SilenceCase &c, std::ostream *os)
{
    *os << c.name;
}

// Looks every `stepMs` from `fromMs` to `toMs`, the receiver heard at each.
std::vector<Look> heardThroughout(uint32_t fromMs, uint32_t toMs, uint32_t stepMs)
{
    std::vector<Look> looks;
    for (uint32_t at = fromMs; at <= toMs; at += stepMs) {
        looks.push_back({at, at, Verdict::Fine});
    }
    return looks;
}

// Looks every second from `fromMs` to `toMs` while the receiver stays
// silent since `lastHeardMs`.
std::vector<Look> silentUntil(uint32_t fromMs, uint32_t toMs, std::optional<uint32_t> lastHeardMs,
                              uint32_t lostAtMs)
{
    std::vector<Look> looks;
    for (uint32_t at = fromMs; at <= toMs; at += 1000) {
        looks.push_back({at, lastHeardMs, at >= lostAtMs ? Verdict::Lost : Verdict::Fine});
    }
    return looks;
}

std::vector<Look> join(std::vector<Look> a, const std::vector<Look> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<SilenceCase> cases()
{
    return {
        {"HeardEverySecondStaysFine", 1000, heardThroughout(0, 60000, 1000)},
        // The last answer at 5 s: lost 20 s later, and said again while it lasts.
        {"SilentForTwentySecondsIsLost", 1000,
         join(heardThroughout(0, 5000, 1000), silentUntil(6000, 27000, 5000, 25000))},
        // Never heard since the session began: its start counts as heard.
        {"NeverHeardCountsFromTheStart", 1000, silentUntil(1000, 22000, std::nullopt, 20000)},
        // Before the session began does not count against the receiver.
        {"HeardBeforeTheStartCountsFromTheStart", 100000,
         silentUntil(1000, 21000, std::nullopt, 20000)},
        // Six seconds without a word (a short outage): the cast goes on as it is.
        {"ShortOutageKeepsTheSession", 1000,
         join(join(heardThroughout(0, 4000, 1000), silentUntil(5000, 10000, 4000, 99999)),
              heardThroughout(10500, 20000, 1000))},
        // Answered again after ten seconds of silence: made again, once.
        {"AnsweredAfterTenSecondsRemakes", 1000,
         join(join(heardThroughout(0, 4000, 1000), silentUntil(5000, 13000, 4000, 99999)),
              {{14000, 14000, Verdict::ReceiverBack}, {15000, 15000, Verdict::Fine}})},
        // The PC stopped for two minutes between two looks: the receiver
        // gets its whole time again from there.
        {"PcAwayDoesNotCount", 1000,
         join(join(heardThroughout(0, 5000, 1000), {{125000, 5000, Verdict::Fine}}),
              join(silentUntil(126000, 144000, 5000, 145000), {{145000, 5000, Verdict::Lost}}))},
        // The same on a tick clock that wraps in the middle.
        {"WrapOfTheTickClock", 0xffffff00u,
         join(heardThroughout(0, 3000, 1000), silentUntil(4000, 24000, 3000, 23000))},
    };
}

class CastSilenceWatchTable : public ::testing::TestWithParam<SilenceCase>
{
};

TEST_P(CastSilenceWatchTable, SaysWhatTheCastHas)
{
    const SilenceCase &c = GetParam();
    CastSilenceWatch watch(c.startTick);
    for (const Look &look : c.looks) {
        SCOPED_TRACE(testing::Message() << "look at " << look.atMs << " ms");
        const std::optional<uint32_t> heard =
            look.heardMs ? std::optional<uint32_t>(c.startTick + *look.heardMs) : std::nullopt;
        // Heard before the start: the tick before it.
        const std::optional<uint32_t> heardTick = c.startTick > 1000 && !look.heardMs
                                                      ? std::optional<uint32_t>(c.startTick - 50000)
                                                      : heard;
        const Verdict verdict = watch.look(c.startTick + look.atMs, heardTick);
        ASSERT_EQ(int(verdict), int(look.verdict));
        if (verdict == Verdict::Lost) {
            EXPECT_GE(watch.silenceMs(), CastSilenceWatch::kLostAfterMs);
        }
        if (verdict == Verdict::ReceiverBack) {
            EXPECT_GE(watch.silenceMs(), CastSilenceWatch::kRemakeAfterMs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, CastSilenceWatchTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SilenceCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
