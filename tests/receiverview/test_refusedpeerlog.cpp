// The refused-peer log under a crowd of hosts: however many addresses knock,
// the log stays bounded per minute, and new addresses are still named once
// a later minute has room or an old address is forgotten.

#include "receiverview/airplay/refusedpeerlog.h"

#include "core/loghub.h"
#include "core/tickclock.h"
#include "tests/support/capturedlog.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

class RefusedPeerLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_tick = 5000;
        TickClock::setSource([] { return s_tick.load(); });
        log = CapturedLog::install(LogLevel::Debug);
    }
    void TearDown() override
    {
        log->stop();
        TickClock::reset();
    }
    static QByteArray address(int n)
    {
        return "10.1." + QByteArray::number(n / 256) + "." + QByteArray::number(n % 256);
    }
    int named(int n) const
    {
        return log->count(
            QStringLiteral("test: peer from %1 refused").arg(QString::fromLatin1(address(n))),
            LogLevel::Warn);
    }

    // Static: the clock source is a plain function of the test's thread.
    static std::atomic<uint32_t> s_tick;
    std::shared_ptr<CapturedLog> log;
};

std::atomic<uint32_t> RefusedPeerLogTest::s_tick{0};

TEST_F(RefusedPeerLogTest, ACrowdOfAddressesIsNamedSixtyFourAMinuteAndTheRestCounted)
{
    RefusedPeerLog refused(QStringLiteral("test: peer"));
    constexpr int kCrowd = 1000;
    for (int n = 0; n < kCrowd; ++n) {
        refused.refused(address(n).constData());
    }
    EXPECT_EQ(log->count(QStringLiteral("refused: not the receiver being viewed")),
              int(RefusedPeerLog::kNamedPerPeriod));
    EXPECT_EQ(named(0), 1);
    EXPECT_EQ(named(63), 1);
    EXPECT_EQ(named(64), 0);

    // A minute later: the count of the minute, and a new address is named
    // again although 64 were named before it.
    s_tick += RefusedPeerLog::kCountPeriodMs;
    refused.refused(address(5000).constData());
    refused.refused(address(64).constData());
    EXPECT_EQ(named(5000), 1);
    EXPECT_EQ(named(64), 1);

    // An address named long ago was forgotten for the newer ones: it is
    // named again; one named lately is still only counted.
    s_tick += RefusedPeerLog::kCountPeriodMs;
    log->clear();
    refused.refused(address(0).constData());
    refused.refused(address(5000).constData());
    EXPECT_EQ(named(0), 1);
    EXPECT_EQ(named(5000), 0);
    EXPECT_EQ(log->count(QStringLiteral("test: peer: 937 more refused in the last 120 s"),
                         LogLevel::Warn),
              1)
        << log->lines().join('\n').toStdString();
}

TEST_F(RefusedPeerLogTest, TheSameAddressIsNamedOnceAndThenCounted)
{
    RefusedPeerLog refused(QStringLiteral("test: peer"));
    for (int i = 0; i < 500; ++i) {
        refused.refused(address(7).constData());
    }
    s_tick += RefusedPeerLog::kCountPeriodMs;
    refused.refused(address(7).constData());
    EXPECT_EQ(named(7), 1);
    EXPECT_EQ(log->count(QStringLiteral("test: peer: 500 more refused in the last 60 s")), 1);
    EXPECT_EQ(log->lines().size(), 2);
}

// The session and connection servers each refuse peers of their own kind:
// a crowd at one leaves the other's refused peers named, each of them.
TEST_F(RefusedPeerLogTest, ACrowdOfOneKindLeavesTheOtherKindNamed)
{
    // What an earlier case left counted is told before the capture.
    LogSiteBudget::writeWaitingCounts(true);
    log->clear();
    RefusedPeerLog sessions(QStringLiteral("test: session"));
    RefusedPeerLog connections(QStringLiteral("test: connection"));
    for (int n = 0; n < 1000; ++n) {
        sessions.refused(address(n).constData());
    }
    for (int n = 0; n < int(RefusedPeerLog::kNamedPerPeriod); ++n) {
        connections.refused(address(2000 + n).constData());
    }
    EXPECT_EQ(log->count(QStringLiteral("test: session from"), LogLevel::Warn),
              int(RefusedPeerLog::kNamedPerPeriod));
    EXPECT_EQ(log->count(QStringLiteral("test: connection from"), LogLevel::Warn),
              int(RefusedPeerLog::kNamedPerPeriod))
        << log->lines().join('\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("left out")), 0);
}

} // namespace
