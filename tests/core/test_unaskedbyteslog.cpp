#include "core/unaskedbyteslog.h"

#include "core/tickclock.h"
#include "tests/support/capturedlog.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

class UnaskedBytes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_log = CapturedLog::install(LogLevel::Trace);
        TickClock::setSource([this] { return m_now.load(); });
    }
    void TearDown() override
    {
        TickClock::reset();
        m_log->stop();
        LogHub::instance()->setLoggingLevel(LogLevel::Info);
    }
    QStringList lines() const { return m_log->matching(QStringLiteral("Peer says:")); }

    std::atomic<uint32_t> m_now{1000};
    std::shared_ptr<CapturedLog> m_log;
};

} // namespace

// A flood shows a few pieces a second; the rest are counted and the count
// goes out with the next line allowed, or when the log is flushed.
TEST_F(UnaskedBytes, AFewLinesASecondAndThenCounts)
{
    {
        UnaskedBytesLog log("Peer says:");
        for (int i = 0; i < 1000; ++i) {
            log.note(QByteArray(10, 'x'));
        }
        ASSERT_EQ(lines().size(), UnaskedBytesLog::kLinesPerSecond);
        EXPECT_TRUE(
            lines().first().endsWith(QStringLiteral("Peer says: \"xxxxxxxxxx\" length 10 ")))
            << lines().first().toStdString();

        m_now += 999;
        log.note("late");
        EXPECT_EQ(lines().size(), UnaskedBytesLog::kLinesPerSecond) << "still the same second";
        m_now += 1;
        log.note("next");
        ASSERT_EQ(lines().size(), UnaskedBytesLog::kLinesPerSecond + 1);
        EXPECT_TRUE(lines().last().endsWith(
            QStringLiteral("\"next\" length 4 ; before it, not shown: 998 pieces, 9974 bytes ")))
            << lines().last().toStdString();

        m_now += 5000;
        log.note("a");
        log.note("b");
        log.note("c");
        log.note("d");
        log.note("e");
    }
    // Leaving flushes what was held back.
    ASSERT_EQ(lines().size(), UnaskedBytesLog::kLinesPerSecond + 5);
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral("Peer says: not shown: 2 pieces, 2 bytes ")))
        << lines().last().toStdString();
}

// A long piece shows its start only, with its whole length; NUL bytes and
// broken UTF-8 in it neither end nor hide the text.
TEST_F(UnaskedBytes, LongPiecesAreCutShort)
{
    UnaskedBytesLog log("Peer says:");
    QByteArray piece = QByteArray("A\0B\xC3", 4) + QByteArray(60000, 'z');
    log.note(piece);
    log.note(QByteArray()); // nothing to show
    log.flush();            // nothing held
    ASSERT_EQ(lines().size(), 1);
    const QString line = lines().first();
    EXPECT_TRUE(line.contains(QStringLiteral("\"A\\u0000B") + QChar(0xFFFD) + "zz"))
        << line.left(120).toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("length 60004 (cut short) ")))
        << line.right(60).toStdString();
    EXPECT_LT(line.size(), 2 * UnaskedBytesLog::kShownBytes);
}

// Below the logger's level nothing is built or held.
TEST_F(UnaskedBytes, BelowTheLevelNothingIsKept)
{
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    {
        UnaskedBytesLog log("Peer says:");
        for (int i = 0; i < 10; ++i) {
            log.note("quiet");
        }
    }
    EXPECT_TRUE(lines().isEmpty());
}
