/*
 * Limits how often values are acted on, name by name: report() either acts through actOn() or
 * parks the value in m_pending, and a single-shot timer set by arm() later has runDue() work
 * through the queue by order number. m_acted keeps the last value and time of each name, which the
 * interval and the comparison are measured against. eventDue() keeps its own record in m_events
 * and never queues.
 */
#include "core/reportpacer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <mutex>

namespace
{
std::mutex s_clockMutex;
std::function<qint64()> s_clockSource;

qint64 monotonicMs()
{
    static const QElapsedTimer s_started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return s_started.elapsed();
}
} // namespace

void ReportPacer::setClockSource(std::function<qint64()> source)
{
    std::lock_guard<std::mutex> lock(s_clockMutex);
    s_clockSource = std::move(source);
}

qint64 ReportPacer::nowMs()
{
    {
        std::lock_guard<std::mutex> lock(s_clockMutex);
        // The source runs with s_clockMutex held, so it must not call setClockSource(): the mutex
        // is not recursive.
        if (s_clockSource) {
            return s_clockSource();
        }
    }
    return monotonicMs();
}

ReportPacer::ReportPacer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReportPacer::runDue);
}

void ReportPacer::report(const char *name, const QVariant &value, Act act, int intervalMs)
{
    const QByteArray key(name);
    const qint64 now = nowMs();
    const auto acted = m_acted.constFind(key);
    const bool intervalOver = acted == m_acted.constEnd() || now - acted->atMs >= intervalMs;
    // Even a name whose interval is over must queue while anything waits, or it would overtake an
    // earlier value.
    if (intervalOver && m_pending.isEmpty()) {
        actOn(key, value, act);
        return;
    }
    Pending &pending = m_pending[key];
    pending.value = value;
    pending.act = std::move(act);
    // Acted on at 1000 with an interval of 250, a value coming at 1100 is due at 1250; one at 1200
    // replaces it, still due at 1250 but now last in order.
    pending.dueMs = intervalOver ? now : acted->atMs + intervalMs;
    pending.order = ++m_order;
    arm();
}

bool ReportPacer::eventDue(const char *name, const QVariant &value)
{
    const QByteArray key(name);
    const qint64 now = nowMs();
    const auto last = m_events.constFind(key);
    // A refused repeat leaves atMs alone: after one let through at 0, those at 400 and 800 are
    // refused and one at 1000 passes.
    if (last != m_events.constEnd() && last->value == value && now - last->atMs < kEventRepeatMs) {
        return false;
    }
    m_events.insert(key, Acted{value, now});
    return true;
}

void ReportPacer::flush(const char *name)
{
    const QByteArray key(name);
    const auto it = m_pending.find(key);
    if (it == m_pending.end()) {
        return;
    }
    // Copied and taken out before acting, since the act may itself call report() and change the
    // hash.
    const Pending pending = it.value();
    m_pending.erase(it);
    arm();
    const auto acted = m_acted.constFind(key);
    if (acted == m_acted.constEnd() || acted->value != pending.value) {
        actOn(key, pending.value, pending.act);
    }
}

void ReportPacer::reset()
{
    m_timer.stop();
    m_acted.clear();
    m_pending.clear();
    m_events.clear();
}

void ReportPacer::actOn(const QByteArray &name, const QVariant &value, const Act &act)
{
    m_acted.insert(name, Acted{value, nowMs()});
    if (act) {
        act(value);
    }
}

void ReportPacer::runDue()
{
    // In the order they came, as far as each is due.
    while (!m_pending.isEmpty()) {
        auto first = m_pending.begin();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->order < first->order) {
                first = it;
            }
        }
        if (first->dueMs > nowMs()) {
            break;
        }
        const QByteArray name = first.key();
        const Pending pending = first.value();
        m_pending.erase(first);
        const auto acted = m_acted.constFind(name);
        if (acted != m_acted.constEnd() && acted->value == pending.value) {
            continue; // back where it was: nothing to do
        }
        actOn(name, pending.value, pending.act);
    }
    arm();
}

void ReportPacer::arm()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    // The first in order holds the others back: its time is the one to wait for.
    auto first = m_pending.constBegin();
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        if (it->order < first->order) {
            first = it;
        }
    }
    const qint64 wait = std::max<qint64>(0, first->dueMs - nowMs());
    // A timer that ends sooner is left running: runDue() then finds nothing due and arms again for
    // the rest.
    if (!m_timer.isActive() || m_timer.remainingTime() > wait) {
        m_timer.start(int(wait));
    }
}
