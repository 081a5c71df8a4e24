#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{

class CapturingDestination : public QsLogging::Destination
{
public:
    void write(const QString &text, LogLevel level) override { lines.append({text, level}); }
    bool isUsable() override { return true; }
    QList<QPair<QString, LogLevel>> lines;
};

int s_operandsBuilt = 0;
int countedOperand()
{
    ++s_operandsBuilt;
    return 7;
}

// Everything written to standard error while the object lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDERR_FILENO);
    }
    QString text()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
            bytes.append(buffer, int(n));
        }
        std::fclose(m_file);
        return QString::fromLocal8Bit(bytes);
    }

private:
    int m_saved = -1;
    FILE *m_file = nullptr;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(Logger, LineHasLevelTimeAndTextWithQuotedStrings)
{
    auto capture = std::make_shared<CapturingDestination>();
    LogHub::instance()->addDestination(capture);
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);

    LOG_TRACE() << "plain" << 42 << QString("quoted") << true;
    LOG_WARN() << "careful";

    ASSERT_EQ(capture->lines.size(), 2);
    const QRegularExpression pattern(
        "^TRACE \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} plain 42 \"quoted\" true $");
    EXPECT_TRUE(pattern.match(capture->lines[0].first).hasMatch())
        << capture->lines[0].first.toStdString();
    EXPECT_EQ(capture->lines[0].second, LogLevel::Trace);
    EXPECT_TRUE(capture->lines[1].first.startsWith("WARN  "));
}

TEST(Logger, BelowThresholdNothingIsBuiltAndOffAdmitsNothing)
{
    auto capture = std::make_shared<CapturingDestination>();
    LogHub::instance()->addDestination(capture);

    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    s_operandsBuilt = 0;
    LOG_TRACE() << countedOperand();
    LOG_DEBUG() << countedOperand();
    EXPECT_EQ(s_operandsBuilt, 0);
    EXPECT_TRUE(capture->lines.isEmpty());
    LOG_INFO() << countedOperand();
    EXPECT_EQ(s_operandsBuilt, 1);
    EXPECT_EQ(capture->lines.size(), 1);

    LogHub::instance()->setLoggingLevel(LogLevel::Off);
    LOG_FATAL() << countedOperand();
    EXPECT_EQ(s_operandsBuilt, 1);
    EXPECT_EQ(capture->lines.size(), 1);
}

TEST(Logger, PlaceMarkersInTextStayLiteral)
{
    auto capture = std::make_shared<CapturingDestination>();
    LogHub::instance()->addDestination(capture);
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    LOG_INFO() << "name %1 and %3";
    ASSERT_EQ(capture->lines.size(), 1);
    EXPECT_TRUE(capture->lines[0].first.endsWith(" name %1 and %3 "));
}

// One place in the code that logs, as a flood would hit it; its line.
int logFromOnePlace(int n)
{
    const int line = __LINE__ + 1;
    LOG_INFO() << "flooded place" << n;
    return line;
}

void logFromAnotherPlace()
{
    LOG_INFO() << "quiet place";
}

// A clock of the test's own, a day ahead of every earlier case, so that a
// place's budget spent by an earlier case (or run) is whole again.
class TestClock
{
public:
    TestClock()
    {
        static uint32_t s_base = 1000;
        s_base += 86400000u;
        m_now = s_base;
        TickClock::setSource([this] { return m_now.load(); });
    }
    ~TestClock() { TickClock::reset(); }
    void advance(uint32_t ms) { m_now += ms; }

private:
    std::atomic<uint32_t> m_now{0};
};

TEST(Logger, EachPlaceIsBoundToABurstThenARateAndSaysHowManyLinesItLeftOut)
{
    // What tells the count after the flood: the place itself or another
    // place (the flooded one never logs again) a day later, or the log's end.
    enum class Teller { ThePlace, AnotherPlace, TheLogsEnd };
    struct Case {
        const char *name;
        int lines;
        uint32_t msBetween;
        int written; // lines of the place that went out
        Teller teller;
    };
    const int burst = LogSiteBudget::kBurst;
    const int rate = LogSiteBudget::kLinesPerSecond;
    const Case cases[] = {
        {"a burst goes out whole", burst, 0, burst, Teller::ThePlace},
        {"beyond the burst at once, nothing", burst + 1000, 0, burst, Teller::ThePlace},
        // Ten seconds at full speed refill the rate, not the burst.
        {"a flood for ten seconds", burst + 10000, 1, burst + 10 * rate, Teller::ThePlace},
        {"lines slower than the rate all go out", 3 * burst, 1000 / rate, 3 * burst,
         Teller::ThePlace},
        {"a place that never logs again is told by the next line", burst + 1000, 0, burst,
         Teller::AnotherPlace},
        {"a place that never logs again is told at the log's end", burst + 1000, 0, burst,
         Teller::TheLogsEnd},
    };
    const QRegularExpression note(
        QStringLiteral("^INFO  .* \\((\\d+) lines (like the next )?were left out at "
                       "test_logger.cpp:(\\d+)\\)$"));
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        // Whatever an earlier case left counted goes out with this line.
        const int floodedLine = logFromOnePlace(-1);
        auto capture = std::make_shared<CapturingDestination>();
        LogHub::instance()->addDestination(capture);
        clock.advance(86400000u);
        for (int i = 0; i < c.lines; ++i) {
            logFromOnePlace(i);
            clock.advance(c.msBetween);
        }
        // Another place is not held back by the flooded one, and tells no
        // count while the flooded place's rate would not let it.
        logFromAnotherPlace();
        ASSERT_TRUE(capture->lines.last().first.contains("quiet place"));
        ASSERT_FALSE(capture->lines.size() > 1 &&
                     note.match(capture->lines[capture->lines.size() - 2].first).hasMatch());
        // The place's rate admits a line again a day later; the log's end
        // tells the count at once.
        if (c.teller != Teller::TheLogsEnd) {
            clock.advance(86400000u);
        }
        switch (c.teller) {
        case Teller::ThePlace:
            logFromOnePlace(-2);
            break;
        case Teller::AnotherPlace:
            logFromAnotherPlace();
            break;
        case Teller::TheLogsEnd:
            LogSiteBudget::writeWaitingCounts(true);
            break;
        }
        // Told once: the place's next line carries no count.
        clock.advance(86400000u);
        const int beforeAgain = capture->lines.size();
        logFromOnePlace(-3);
        EXPECT_EQ(capture->lines.size(), beforeAgain + 1);

        int written = 0;
        int64_t leftOut = 0;
        for (int i = 0; i < capture->lines.size(); ++i) {
            const QString &line = capture->lines[i].first;
            const auto match = note.match(line);
            // Another place of this file that an earlier case flooded may
            // tell its count here too.
            if (match.hasMatch() && match.captured(3).toInt() == floodedLine) {
                leftOut += match.captured(1).toLongLong();
                ASSERT_LT(i + 1, capture->lines.size());
                if (!match.captured(2).isEmpty()) {
                    // The count stands right before a line of its place.
                    EXPECT_TRUE(capture->lines[i + 1].first.contains("flooded place"));
                } else if (c.teller == Teller::AnotherPlace) {
                    EXPECT_TRUE(capture->lines[i + 1].first.contains("quiet place"));
                }
            } else if (line.contains("flooded place") && !line.contains("place -2") &&
                       !line.contains("place -3")) {
                ++written;
            }
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(written + leftOut, c.lines) << "every line written or counted";
        capture->lines.clear();
    }
}

// A helper that logs for its callers, as the updater's logDebugf does: each
// caller hands it the budget of its own place.
void logForCaller(LogSiteBudget &site, const char *caller, int n)
{
    KIVRUN_LOG_WITH(LogLevel::Info, site) << "line of" << caller << n;
}
#define LOG_THROUGH_HELPER(caller, n)                                                              \
    logForCaller(KIVRUN_LOG_CALLER_SITE(LogLevel::Info), caller, n)

constexpr int kCallerALine = __LINE__ + 3;
void callerA(int n)
{
    LOG_THROUGH_HELPER("caller A", n);
}
constexpr int kCallerBLine = __LINE__ + 3;
void callerB(int n)
{
    LOG_THROUGH_HELPER("caller B", n);
}

// One statement that logs for two kinds of cause, as a channel helper does.
constexpr int kKindLine = __LINE__ + 3;
void logKind(const char *kind, int n)
{
    KIVRUN_LOG_FOR(LogLevel::Info, QString::fromLatin1(kind)) << "line of" << kind << n;
}

// Two statements of their own: how every other cause is kept apart.
constexpr int kStatementALine = __LINE__ + 3;
void statementA(int n)
{
    LOG_INFO() << "line of statement A" << n;
}
void statementB(int n)
{
    LOG_INFO() << "line of statement B" << n;
}

TEST(Logger, AFloodOfOneCauseLeavesTheLinesOfAnotherAndItsCountNamesTheCause)
{
    struct Cause {
        std::function<void(int)> log;
        QString text;  // what its lines hold
        QString place; // how a count names it
    };
    struct Case {
        const char *name;
        Cause flooded;
        Cause other;
    };
    const QString file = QStringLiteral("test_logger.cpp:");
    const Case cases[] = {
        {"two statements",
         {statementA, QStringLiteral("statement A"), file + QString::number(kStatementALine)},
         {statementB, QStringLiteral("statement B"), QString()}},
        {"two callers of one helper",
         {callerA, QStringLiteral("caller A"), file + QString::number(kCallerALine)},
         {callerB, QStringLiteral("caller B"), file + QString::number(kCallerBLine)}},
        {"two kinds through one statement",
         {[](int n) { logKind("kind A", n); }, QStringLiteral("kind A"),
          file + QString::number(kKindLine) + QStringLiteral(" for kind A")},
         {[](int n) { logKind("kind B", n); }, QStringLiteral("kind B"), QString()}},
    };
    const int burst = LogSiteBudget::kBurst;
    const int flood = burst + 1000;
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        // Whatever an earlier run left counted goes out before the capture.
        c.flooded.log(-1);
        c.other.log(-1);
        auto capture = std::make_shared<CapturingDestination>();
        LogHub::instance()->addDestination(capture);
        clock.advance(86400000u);
        for (int i = 0; i < flood; ++i) {
            c.flooded.log(i);
        }
        for (int i = 0; i < burst; ++i) {
            c.other.log(i);
        }
        // A day later the flooded cause's next line tells its count.
        clock.advance(86400000u);
        c.flooded.log(flood);

        auto holding = [&](const QString &text) {
            int n = 0;
            for (const auto &line : qAsConst(capture->lines)) {
                n += line.first.contains(QStringLiteral("line of ") + text) ? 1 : 0;
            }
            return n;
        };
        EXPECT_EQ(holding(c.other.text), burst) << "the other cause's lines are all kept";
        EXPECT_EQ(holding(c.flooded.text), burst + 1);
        ASSERT_GE(capture->lines.size(), 2);
        const QString note = capture->lines[capture->lines.size() - 2].first;
        EXPECT_TRUE(note.endsWith(QStringLiteral("(%1 lines like the next were left out at %2)")
                                      .arg(flood - burst)
                                      .arg(c.flooded.place)))
            << note.toStdString();
        for (const auto &line : qAsConst(capture->lines)) {
            EXPECT_FALSE(line.first.contains(QStringLiteral("left out")) && line.first != note)
                << line.first.toStdString();
        }
        capture->lines.clear();
    }
}

// A source that is refused, with the refusal pace: one budget for all its
// statements.
constexpr int kRefusedSourceLine = __LINE__ + 1;
LogSiteBudget s_refusedSource(__FILE__, __LINE__, LogLevel::Info, LogPace::Refusal,
                              "a refused source");
void logRefused(int n)
{
    KIVRUN_LOG_WITH(LogLevel::Info, s_refusedSource) << "refused line" << n;
}

TEST(Logger, ARefusedSourcesFloodIsCountedNotWrittenWithACountAMinute)
{
    const int burst = LogSiteBudget::kBurst;
    const int perMinute = LogSiteBudget::kRefusalLinesPerMinute;
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    TestClock clock;
    logRefused(-1);
    auto capture = std::make_shared<CapturingDestination>();
    LogHub::instance()->addDestination(capture);
    clock.advance(86400000u);
    const QRegularExpression note(
        QStringLiteral("^INFO  .* \\((\\d+) lines (like the next )?were left out at "
                       "test_logger.cpp:%1 for a refused source\\)$")
            .arg(kRefusedSourceLine));
    struct Tally {
        int written = 0;
        int notes = 0;
        int64_t counted = 0;
    };
    auto tally = [&] {
        Tally t;
        for (const auto &line : qAsConst(capture->lines)) {
            const auto match = note.match(line.first);
            if (match.hasMatch()) {
                ++t.notes;
                t.counted += match.captured(1).toLongLong();
            } else if (line.first.contains(QStringLiteral("refused line"))) {
                ++t.written;
            }
        }
        capture->lines.clear();
        return t;
    };

    // Ten minutes of ten lines a second: the burst, then a count a minute.
    const int floodLines = 6000;
    for (int i = 0; i < floodLines; ++i) {
        logRefused(i);
        clock.advance(100);
    }
    // Another place is not held back by it.
    logFromAnotherPlace();
    ASSERT_TRUE(capture->lines.last().first.contains("quiet place"));
    const Tally flood = tally();
    EXPECT_EQ(flood.written, burst);
    EXPECT_GE(flood.notes, 9 * perMinute);
    EXPECT_LE(flood.notes, 10 * perMinute);

    // An hour's quiet gives back a line a minute, to lines and to a count
    // still waiting (which goes first); past that the lines are counted
    // again, and the log's end tells that count.
    clock.advance(3600000u);
    for (int i = 0; i < burst; ++i) {
        logRefused(floodLines + i);
    }
    LogSiteBudget::writeWaitingCounts(true);
    const Tally after = tally();
    EXPECT_EQ(after.written + after.notes - 1, 60 * perMinute);
    EXPECT_GE(after.written, 60 * perMinute - 1);
    EXPECT_EQ(flood.written + flood.counted + after.written + after.counted,
              int64_t(floodLines + burst))
        << "every line written or counted";
}

TEST(Logger, LevelNames)
{
    const struct {
        int value;
        const char *name;
    } cases[] = {{0, "TRACE"}, {1, "DEBUG"}, {2, "INFO "}, {3, "WARN "}, {4, "ERROR"},
                 {5, "FATAL"}, {6, ""},      {7, "INFO "}, {-1, "INFO "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(levelName(LogLevel(c.value)), QString(c.name));
    }
}

TEST(LogRotation, ExactMaximumDoesNotRotateAndTheCrossingLineStartsTheNewFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kivrun.txt");
    // Each line counts its text only; "0123456789" is 10 bytes.
    auto destination = LogDestinationFactory::makeFileDestination(path, true, 20, 4);
    destination->write("0123456789", LogLevel::Info);
    destination->write("abcdefghij", LogLevel::Info);
    EXPECT_FALSE(QFile::exists(path + ".1"));
    EXPECT_EQ(readAll(path), QByteArray("0123456789\nabcdefghij\n"));

    destination->write("x", LogLevel::Info);
    EXPECT_EQ(readAll(path + ".1"), QByteArray("0123456789\nabcdefghij\n"));
    EXPECT_EQ(readAll(path), QByteArray("x\n"));
}

TEST(LogRotation, SizeOfAnExistingFileCountsAcrossRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kivrun.txt");
    writeFile(path, QByteArray(15, 'a'));
    auto destination = LogDestinationFactory::makeFileDestination(path, true, 20, 2);
    destination->write("12345", LogLevel::Info); // 15 + 5 = 20: not yet
    EXPECT_FALSE(QFile::exists(path + ".1"));
    destination->write("6", LogLevel::Info);
    EXPECT_TRUE(QFile::exists(path + ".1"));
    EXPECT_EQ(readAll(path), QByteArray("6\n"));
}

TEST(LogRotation, FullSetOfBackupsShiftsAndDropsTheOldest)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("Kivrun.txt");
    for (int n = 1; n <= 4; ++n) {
        writeFile(p + QString(".%1").arg(n), QByteArray("backup") + QByteArray::number(n));
    }
    writeFile(p, "current");
    auto destination = LogDestinationFactory::makeFileDestination(p, true, 5, 4);
    destination->write("next", LogLevel::Info);
    EXPECT_EQ(readAll(p + ".1"), QByteArray("current"));
    EXPECT_EQ(readAll(p + ".2"), QByteArray("backup1"));
    EXPECT_EQ(readAll(p + ".3"), QByteArray("backup2"));
    EXPECT_EQ(readAll(p + ".4"), QByteArray("backup3"));
    EXPECT_FALSE(QFile::exists(p + ".5"));
    EXPECT_EQ(readAll(p), QByteArray("next\n"));
}

TEST(LogRotation, ScanStopsAtTheFirstMissingBackup)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("Kivrun.txt");
    writeFile(p + ".1", "one");
    writeFile(p + ".3", "three");
    writeFile(p, "current");
    auto destination = LogDestinationFactory::makeFileDestination(p, true, 5, 4);
    destination->write("next", LogLevel::Info);
    EXPECT_EQ(readAll(p + ".1"), QByteArray("current"));
    EXPECT_EQ(readAll(p + ".2"), QByteArray("one"));
    EXPECT_EQ(readAll(p + ".3"), QByteArray("three"));
}

TEST(LogRotation, NoBackupsDeletesTheLogAndTooManyAreTen)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("Kivrun.txt");
    writeFile(p, "current");
    auto destination = LogDestinationFactory::makeFileDestination(p, true, 5, 0);
    destination->write("next", LogLevel::Info);
    EXPECT_FALSE(QFile::exists(p + ".1"));
    EXPECT_EQ(readAll(p), QByteArray("next\n"));

    QsLogging::SizeRotationStrategy strategy;
    strategy.setBackupCount(25);
    EXPECT_EQ(strategy.backupCount(), 10);
}

TEST(LogRotation, UnwritablePathIsReportedAndOtherDestinationsStillWork)
{
    QTemporaryDir dir;
    // CI runs as root, so a path below a regular file stands for "cannot be written".
    const QString blocker = dir.filePath("plainfile");
    writeFile(blocker, "x");
    const QString path = blocker + "/Kivrun.txt";

    auto capture = std::make_shared<CapturingDestination>();
    StderrCapture errors;
    auto file = LogDestinationFactory::makeFileDestination(path, true, 100, 4);
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    LogHub::instance()->addDestination(file);
    LogHub::instance()->addDestination(capture);
    LOG_INFO() << "still logged";
    const QString text = errors.text();

    EXPECT_TRUE(text.contains("QsLog: could not open log file " + path)) << text.toStdString();
    EXPECT_FALSE(file->isUsable());
    ASSERT_EQ(capture->lines.size(), 1);
    EXPECT_TRUE(capture->lines[0].first.contains("still logged"));
}

// A peer's text can make a line of any length: the file keeps it short, says
// that it was cut and how long it was, and the next line is whole again.
TEST(LogRotation, LongLinesAreCutAndSaySo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kivrun.txt");
    auto destination = LogDestinationFactory::makeFileDestination(path, true, 20 * 1024 * 1024, 4);
    const int bound = QsLogging::FileDestination::kMaxLineCharacters;
    // The cut falls between the two halves of a character beyond the BMP.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString huge = QString(bound - 1, QLatin1Char('a')) + emoji + QString(1000000, 'b');
    destination->write(huge, LogLevel::Debug);
    destination->write(QString(bound, QLatin1Char('c')), LogLevel::Debug);
    destination->write(QStringLiteral("after"), LogLevel::Info);

    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 4); // three lines and the empty rest
    const QString first = QString::fromUtf8(lines[0]);
    EXPECT_TRUE(first.startsWith(QString(bound - 1, QLatin1Char('a')) + " [line cut, "))
        << first.left(bound + 40).mid(bound - 8).toStdString();
    EXPECT_TRUE(
        first.endsWith(QStringLiteral(" [line cut, %1 characters in all]").arg(huge.size())));
    EXPECT_EQ(lines[1], QByteArray(bound, 'c')) << "a line at the bound stays whole";
    EXPECT_EQ(lines[2], "after");
    EXPECT_LT(QFileInfo(path).size(), 3 * bound);
}

// Standard error that nobody reads: a full pipe takes what fits, the rest is
// dropped and counted, and logging goes on at once. Once the pipe has room
// again, the count goes out in front of the next line.
TEST(Logger, FullStandardErrorPipeNeverStallsTheEcho)
{
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    auto echo = std::make_shared<QsLogging::DebugOutputDestination>();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipeEnds[1]);

    // Ten times what a pipe holds, on a thread of its own: a blocked write
    // would leave it hanging there.
    const QString line = QStringLiteral("INFO  2026-01-01 00:00:00.000 ") + QString(70, 'x');
    constexpr int kLines = 8000;
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            echo->write(line, LogLevel::Info);
            ++written;
        }
    });
    const bool finished = waitUntil([&] { return written.load() == kLines; }, 20000);
    // Whatever happened, let the writer end.
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    QByteArray received;
    char buffer[65536];
    auto drain = [&] {
        ssize_t n;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, int(n));
        }
    };
    while (written.load() < kLines) {
        drain();
    }
    writer.join();
    EXPECT_TRUE(finished) << "the echo waited for the pipe";
    drain();
    const quint64 dropped = echo->droppedLines();
    EXPECT_GT(dropped, 0u);

    // Every line that went out went out whole.
    QList<QByteArray> lines = received.split('\n');
    ASSERT_TRUE(lines.takeLast().isEmpty());
    for (const QByteArray &l : qAsConst(lines)) {
        ASSERT_EQ(l, line.toLocal8Bit());
    }
    EXPECT_EQ(quint64(lines.size()) + dropped, quint64(kLines));

    echo->write(QStringLiteral("later"), LogLevel::Info);
    drain();
    const QByteArray expected = "QsLog: " + QByteArray::number(dropped) +
                                " lines not echoed, standard error was full\nlater\n";
    EXPECT_TRUE(received.endsWith(expected)) << received.right(200).toStdString();
    EXPECT_EQ(echo->droppedLines(), dropped);
    ::close(pipeEnds[0]);
}
