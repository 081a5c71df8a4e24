#include "session/framepacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// The video worker's loop on a clock of its own: each iteration waits what
// the pacer says, goes on (its gate), works for workMs, and uses its slot
// when it sent a frame or was idle on purpose.
class PacedLoop
{
public:
    explicit PacedLoop(int frameRate) : m_frameRate(frameRate) { m_pacer.start(m_now); }

    uint32_t iterate(uint32_t workMs, bool usesSlot)
    {
        m_now += m_pacer.waitBeforeIteration(m_frameRate, m_now);
        const uint32_t gate = m_now;
        m_now += workMs;
        if (usesSlot) {
            m_pacer.slotUsed(gate);
        }
        return gate;
    }
    std::vector<uint32_t> frames(int count, uint32_t workMs)
    {
        std::vector<uint32_t> gates;
        for (int i = 0; i < count; ++i) {
            gates.push_back(iterate(workMs, true));
        }
        return gates;
    }

private:
    int m_frameRate;
    // Near the wrap of the 32-bit clock, so differences must be unsigned.
    uint32_t m_now = 0xFFFFFC00u;
    FramePacer m_pacer;
};

std::vector<uint32_t> gaps(const std::vector<uint32_t> &gates)
{
    std::vector<uint32_t> out;
    for (size_t i = 1; i < gates.size(); ++i) {
        out.push_back(gates[i] - gates[i - 1]);
    }
    return out;
}

} // namespace

TEST(FramePacer, FramesComeOneIntervalApart)
{
    PacedLoop loop(30);
    const std::vector<uint32_t> g = gaps(loop.frames(25, 7));
    EXPECT_EQ(std::count(g.begin(), g.end(), 33u), long(g.size()));
}

// A still screen on the duplication grabber: grabs of 200 ms that give
// nothing. The frames after them, early in the second's schedule, are not
// sent in a burst to catch up with it.
TEST(FramePacer, FramesAfterIterationsThatSentNothingComeOneIntervalApart)
{
    PacedLoop loop(30);
    loop.frames(1, 7);
    for (int i = 0; i < 3; ++i) {
        loop.iterate(200, false);
    }
    const std::vector<uint32_t> g = gaps(loop.frames(40, 7));
    for (size_t i = 0; i < g.size(); ++i) {
        SCOPED_TRACE(i);
        // A new second's schedule may add to a gap, never take from it.
        EXPECT_GE(g[i], 33u);
        EXPECT_LE(g[i], 66u);
    }
}

TEST(FramePacer, AnIterationThatSentNothingIsRetriedAtOnce)
{
    PacedLoop loop(25);
    loop.frames(3, 5);
    const uint32_t failed = loop.iterate(6, false);
    const uint32_t retry = loop.iterate(5, true);
    EXPECT_EQ(retry - failed, 6u) << "no wait after an iteration that used no slot";
}

TEST(FramePacer, TheFrameRateOfEachIterationSetsItsInterval)
{
    PacedLoop fast(50);
    EXPECT_EQ(gaps(fast.frames(3, 1)), std::vector<uint32_t>({20u, 20u}));
    PacedLoop none(0); // read as one frame a second
    EXPECT_EQ(gaps(none.frames(2, 0)), std::vector<uint32_t>({1000u}));
}
