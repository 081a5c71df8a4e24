#pragma once

#include <QDebug>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace QsLogging
{
class Destination;
}

enum class LogLevel : int {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
    Fatal = 5,
    Off = 6
};

// The five-character name of a level ("INFO " and "WARN " carry a trailing
// blank so the columns line up); any value outside the table reads "INFO ".
QString levelName(LogLevel level);

using DestinationPtr = std::shared_ptr<QsLogging::Destination>;

// The process-wide logger. Created on first use, never destroyed.
// Any thread may log: a finished line is handed to every destination under
// one mutex, so lines never interleave and rotation never runs twice at once.
// The threshold is set once at start-up, before other threads run.
class LogHub
{
public:
    static LogHub *instance();

    LogLevel loggingLevel() const { return m_threshold.load(std::memory_order_relaxed); }
    void setLoggingLevel(LogLevel level) { m_threshold.store(level, std::memory_order_relaxed); }

    void addDestination(const DestinationPtr &destination);
    // Hands one finished line to every destination in the order they were added.
    // It does not compare the level with the threshold again: call sites do.
    void write(const QString &text, LogLevel level);
    // Hands one finished line to that destination alone, under the same
    // mutex, so that it never interleaves with the others' lines.
    void writeTo(const DestinationPtr &destination, const QString &text, LogLevel level);

    // A line as every destination gets it: "%1 %2 %3", level, local time and
    // text (a "%1" in the text stays literal).
    static QString formatLine(LogLevel level, const QString &text);

private:
    LogHub() = default;
    std::atomic<LogLevel> m_threshold{LogLevel::Info};
    // Recursive: a destination may make Qt warn (a file that cannot be
    // written), and Qt's messages come back to a destination through here.
    QRecursiveMutex m_mutex;
    QList<DestinationPtr> m_destinations;
};

// How a budget comes back once its burst is spent.
//  - Steady: kLinesPerSecond lines a second, whatever the place logs.
//  - Refusal: for what a source that is refused sends (a local program
//    flooding a port of ours): once the burst is spent its lines are counted,
//    not written, for as long as they keep coming; what comes back of the
//    budget (kRefusalLinesPerMinute) tells the count, in a line of its own,
//    and lines are written again only from what the budget regains once
//    the count has been told. However long the flood, it costs the log a
//    line a minute.
enum class LogPace { Steady, Refusal };

// What one place in the code may log: a burst of kBurst lines, then its pace.
// Lines beyond that are counted, not built, and the count goes out in a line
// of its own just before the next line the place may write. Every LOG_*
// statement has one (a static made by the macro), so that whatever repeats a
// statement (a peer's flood, a loop) costs the log a few lines a second
// however the statement was written. A statement that logs for several
// causes has a budget for each (LogKindBudgets, a helper's caller passing
// its own with KIVRUN_LOG_CALLER_SITE), so that a flood of one cause does not
// take the lines of another; the place then names the cause too
// ("file:line for kind").
//
// A place that never logs again still has its count told: a place that
// leaves a line out joins a list of places with counts waiting, and the next
// line that any place writes, once the waiting place's pace would admit a
// line again, goes after that count ("(N lines were left out at
// file:line)"); writeWaitingCounts() at the log's end tells them all. With
// no count waiting this costs a line one relaxed atomic read.
//
// Thread: any; the budget is kept under its own mutex, the list is
// lock-free (budgets live as long as the process, joined once, never
// removed). Time comes from TickClock.
class LogSiteBudget
{
public:
    static constexpr int kBurst = 100;
    static constexpr int kLinesPerSecond = 5;
    static constexpr int kRefusalLinesPerMinute = 1;

    // `kind`, when not null, names the cause beside the place; it must live
    // as long as the budget.
    constexpr LogSiteBudget(const char *file, int line, LogLevel level = LogLevel::Info,
                            LogPace pace = LogPace::Steady, const char *kind = nullptr)
        : m_file(file), m_line(line), m_kind(kind), m_level(level), m_pace(pace)
    {
    }
    LogSiteBudget(const LogSiteBudget &) = delete;
    LogSiteBudget &operator=(const LogSiteBudget &) = delete;

    // The lines this place left out since its last one, or -1 when this
    // line must be left out too.
    int64_t admit();

    const char *file() const { return m_file; }
    int line() const { return m_line; }
    const char *kind() const { return m_kind; }
    // "file.cpp:LINE", with " for <kind>" when the budget has a kind.
    QString placeName() const;

    // Writes the counts of the places whose pace admits a line again (every
    // count, with `all`), each in a line of its own at the place's level.
    static void writeWaitingCounts(bool all = false);

private:
    // A line's share of the budget: a millisecond adds a whole number at
    // either pace (kLinesPerSecond * 60, or kRefusalLinesPerMinute).
    static constexpr int64_t kUnit = 60000;

    // Under m_mutex.
    void refill(uint32_t now);
    // Under m_mutex: one more line left out, joining the list if need be.
    void leaveOut();
    // The count waiting, taken when the pace (or `all`) lets it go; else 0.
    int64_t takeWaitingCount(bool all);
    void writeCount(int64_t leftOut) const;

    const char *m_file;
    int m_line;
    const char *m_kind;
    LogLevel m_level;
    LogPace m_pace;
    std::mutex m_mutex;
    bool m_started = false;
    uint32_t m_lastTick = 0;
    int64_t m_credit = 0;
    int64_t m_leftOut = 0;
    // On the list of places that ever had a count waiting.
    std::atomic<bool> m_listed{false};
    LogSiteBudget *m_nextListed = nullptr;
};

// One statement that logs for several causes (each channel of a helper, each
// kind of peer it refuses, each command it handles): a budget of its own for
// each kind it is given, so that a flood of one kind leaves the lines of the
// others. A kind is kept for the run once seen; kMaxKinds kinds at most,
// further kinds share one budget ("other kinds"). The kinds are the
// program's own names (a channel, a command code), never what a peer sends.
//
// Thread: any (a mutex of its own). Usually made by KIVRUN_LOG_FOR.
class LogKindBudgets
{
public:
    static constexpr int kMaxKinds = 64;

    constexpr LogKindBudgets(const char *file, int line, LogPace pace = LogPace::Steady)
        : m_file(file), m_line(line), m_pace(pace)
    {
    }
    LogKindBudgets(const LogKindBudgets &) = delete;
    LogKindBudgets &operator=(const LogKindBudgets &) = delete;

    // The budget of `kind`; made at `level` when it is new.
    LogSiteBudget &forKind(const QString &kind, LogLevel level);

private:
    struct Kind;
    Kind *make(const QString &kind, LogLevel level);

    const char *m_file;
    int m_line;
    LogPace m_pace;
    std::mutex m_mutex;
    int m_count = 0;
    Kind *m_kinds[kMaxKinds] = {};
    Kind *m_others = nullptr;
};

// A line's leave to be written, from its place's budget.
struct LogSiteTicket {
    const LogSiteBudget *site = nullptr;
    int64_t leftOut = -1;
    explicit operator bool() const { return leftOut >= 0; }
};

// One log statement: the stream writes every operand followed by a blank
// (QString/QByteArray quoted, literals and numbers bare); the destructor
// formats "%1 %2 %3" as level, local time, text and hands the line over.
// With a ticket that left lines out, their count goes first, as
// "(N lines like the next were left out at file:line)".
class LogLine
{
public:
    explicit LogLine(LogLevel level);
    LogLine(LogLevel level, const LogSiteTicket &ticket);
    ~LogLine();
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    QDebug &stream() { return m_stream; }

private:
    void writeToLog();

    LogLevel m_level;
    LogSiteTicket m_ticket;
    QString m_buffer;
    QDebug m_stream;
};

// A statement that writes from a budget it is given (LogSiteBudget &): a
// kind's, a source's shared by its statements, or the caller's of a helper.
// Compare first, build second: below the threshold nothing is formatted,
// no time is read and nothing is allocated; beyond the budget a line is
// only counted.
#define KIVRUN_LOG_WITH(level, budget)                                                             \
    if (LogHub::instance()->loggingLevel() > (level)) {                                            \
    } else if (LogSiteBudget &kivrunLogSite = (budget); false) {                                   \
    } else if (const LogSiteTicket kivrunLogTicket{&kivrunLogSite, kivrunLogSite.admit()};         \
               !kivrunLogTicket) {                                                                 \
    } else                                                                                         \
        LogLine(level, kivrunLogTicket).stream()

// A statement with the budget of its own place.
#define KIVRUN_LOG(level)                                                                          \
    if (LogHub::instance()->loggingLevel() > (level)) {                                            \
    } else if (static LogSiteBudget kivrunLogPlace(__FILE__, __LINE__, level); false) {            \
    } else                                                                                         \
        KIVRUN_LOG_WITH(level, kivrunLogPlace)

// A statement that logs for several causes: `kind` (a QString) names the
// cause, and each kind has its budget (LogKindBudgets). `kind` is evaluated
// only when the level is written.
#define KIVRUN_LOG_FOR(level, kind)                                                                \
    if (LogHub::instance()->loggingLevel() > (level)) {                                            \
    } else if (static LogKindBudgets kivrunLogKinds(__FILE__, __LINE__); false) {                  \
    } else                                                                                         \
        KIVRUN_LOG_WITH(level, kivrunLogKinds.forKind(kind, level))

// The budget of the place where it stands, for a helper that logs for its
// callers: the helper's macro passes it on from each call, so that each
// caller has a budget of its own and a count names the caller's place.
//   #define logDebugf(...) logDebugfAt(KIVRUN_LOG_CALLER_SITE(LogLevel::Debug), __VA_ARGS__)
#define KIVRUN_LOG_CALLER_SITE(level)                                                              \
    ([]() -> LogSiteBudget & {                                                                     \
        static LogSiteBudget kivrunCallerSite(__FILE__, __LINE__, level);                          \
        return kivrunCallerSite;                                                                   \
    }())

#define LOG_TRACE() KIVRUN_LOG(LogLevel::Trace)
#define LOG_DEBUG() KIVRUN_LOG(LogLevel::Debug)
#define LOG_INFO() KIVRUN_LOG(LogLevel::Info)
#define LOG_WARN() KIVRUN_LOG(LogLevel::Warn)
#define LOG_ERROR() KIVRUN_LOG(LogLevel::Error)
#define LOG_FATAL() KIVRUN_LOG(LogLevel::Fatal)

// True when a line of this level would be written.
inline bool logAdmits(LogLevel level)
{
    return LogHub::instance()->loggingLevel() <= level;
}
