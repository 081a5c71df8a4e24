#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>

// How often a peer's reports and events are acted on, whatever pace the peer
// keeps. A peer in a loop may repeat an event or flip a value between two
// states as fast as it writes; what the client does for each (a signal, a
// setting written, a dialog, a log line) must not follow that pace.
//
// report(): a value is acted on at once when its name was last acted on at
// least intervalMs ago; a value that comes sooner waits, a newer one takes
// its place, and when the interval is over the last one is acted on, unless
// it equals the value acted on last. So an alternating value costs a few
// acts a second, and the last value always wins. While a value waits, the
// values of other names that come after it wait behind it too, so that what
// is acted on keeps the order it came in.
//
// eventDue(): an event (an answer, a request, an invitation) that repeats
// the last one let through of its name, with the same value, within
// kEventRepeatMs is a repeat and not acted on. A different value, or the
// same one after the pause, is a new event.
//
// Thread: the one it lives on (its timer runs there).
class ReportPacer : public QObject
{
    Q_OBJECT
public:
    // Reports of one name acted on at most this often by default.
    static constexpr int kReportIntervalMs = 250;
    static constexpr int kEventRepeatMs = 1000;

    using Act = std::function<void(const QVariant &value)>;

    explicit ReportPacer(QObject *parent = nullptr);

    // Milliseconds of a monotonic clock. A fuzz target that compares two
    // pacers fed the same text at different moments puts a fixed one in
    // place (nullptr: the monotonic clock again).
    static void setClockSource(std::function<qint64()> source);

    void report(const char *name, const QVariant &value, Act act,
                int intervalMs = kReportIntervalMs);
    bool eventDue(const char *name, const QVariant &value);
    // Acts now on the value of that name still waiting, if any (a
    // connection's end, so that the last value is not lost).
    void flush(const char *name);
    // Forgets every value and drops what waits (a new connection).
    void reset();
    // Values waiting for their interval (tests).
    int waiting() const { return m_pending.size(); }

private:
    struct Acted {
        QVariant value;
        qint64 atMs = 0;
    };
    struct Pending {
        QVariant value;
        Act act;
        qint64 dueMs = 0;
        quint64 order = 0;
    };
    void actOn(const QByteArray &name, const QVariant &value, const Act &act);
    void runDue();
    void arm();

    static qint64 nowMs();

    QHash<QByteArray, Acted> m_acted;
    QHash<QByteArray, Pending> m_pending;
    QHash<QByteArray, Acted> m_events;
    QTimer m_timer;
    quint64 m_order = 0;
};
