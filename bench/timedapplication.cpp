/*
 * Wraps Qt's event delivery to measure how long the outermost deliveries take, and keeps those
 * long enough to explain a stall. notify() fills m_kept while recording is on; slowest(),
 * slowCount() and during() read it afterwards and change nothing. A bench turns recording on, runs
 * its load, then asks during() about the span of a stall measured on the same nowMs() clock.
 */
#include "bench/timedapplication.h"

#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <QtCore/private/qobject_p.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>

namespace
{
// Shorter deliveries are not kept: they explain no stall.
constexpr double kKeptDeliveryMs = 2.0;
} // namespace

double TimedApplication::nowMs()
{
    // A steady clock, so setting the system time cannot bend a duration; its start is arbitrary,
    // so only differences mean anything.
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TimedApplication::notify(QObject *receiver, QEvent *event)
{
    // A delivery made from within a handler passes untimed, as its time is already part of the
    // outer one. A nested event loop, such as a modal dialog's, therefore counts as one long
    // delivery.
    if (m_depth > 0 || QThread::currentThread() != thread()) {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }
    // Named before the delivery: it may delete the receiver.
    const std::string what = m_recording ? describe(receiver, event) : std::string();
    ++m_depth;
    const double startMs = nowMs();
    const bool result = QApplication::notify(receiver, event);
    const double ms = nowMs() - startMs;
    --m_depth;
    // Asked again because the handler itself may have turned recording off.
    if (m_recording && ms >= kKeptDeliveryMs) {
        m_kept.push_back({ms, what, startMs});
    }
    return result;
}

void TimedApplication::setRecording(bool on)
{
    m_recording = on;
    // Cleared on the way in only, so the deliveries can still be read after recording is turned
    // off.
    if (on) {
        m_kept.clear();
    }
}

std::vector<TimedApplication::Delivery> TimedApplication::slowest(size_t count) const
{
    std::vector<Delivery> slow;
    std::copy_if(m_kept.begin(), m_kept.end(), std::back_inserter(slow),
                 [](const Delivery &one) { return one.ms >= 20.0; });
    std::sort(slow.begin(), slow.end(),
              [](const Delivery &a, const Delivery &b) { return a.ms > b.ms; });
    // The smaller of the two, since a plain resize to count would pad a short list with blank
    // deliveries.
    slow.resize(std::min(count, slow.size()));
    return slow;
}

size_t TimedApplication::slowCount(double aboveMs) const
{
    // Deliveries under kKeptDeliveryMs were never stored, so a limit below 2 ms still counts only
    // those of 2 ms or more.
    return size_t(std::count_if(m_kept.begin(), m_kept.end(),
                                [aboveMs](const Delivery &one) { return one.ms > aboveMs; }));
}

std::vector<TimedApplication::Delivery> TimedApplication::during(double fromMs, double toMs) const
{
    std::map<std::string, double> sums;
    for (const Delivery &one : m_kept) {
        // Only the part inside the span counts: for 100 to 200, a delivery that starts at 90 and
        // takes 30 ms adds 120 - 100 = 20. One wholly outside gives zero or less and is dropped.
        const double overlap = std::min(toMs, one.startMs + one.ms) - std::max(fromMs, one.startMs);
        if (overlap > 0) {
            sums[one.what] += overlap;
        }
    }
    std::vector<Delivery> summed;
    for (const auto &entry : sums) {
        // A sum over several deliveries has no single start, hence the 0.
        summed.push_back({entry.second, entry.first, 0});
    }
    std::sort(summed.begin(), summed.end(),
              [](const Delivery &a, const Delivery &b) { return a.ms > b.ms; });
    return summed;
}

// The text is also the key during() sums by, so objects described alike are added together. A
// timer may read "QTimer 'poll' interval 16 ms in QWidget (event 1)".
std::string TimedApplication::describe(QObject *receiver, QEvent *event)
{
    std::string text = receiver->metaObject()->className();
    if (!receiver->objectName().isEmpty()) {
        text += " '" + receiver->objectName().toStdString() + "'";
    }
    if (auto *timer = qobject_cast<QTimer *>(receiver)) {
        text += " interval " + std::to_string(timer->interval()) + " ms";
    }
    if (QObject *parent = receiver->parent()) {
        text += std::string(" in ") + parent->metaObject()->className();
    }
    if (event->type() == QEvent::MetaCall) {
        // A queued call: who sent it and, for a named slot, the slot.
        auto *metaCall = static_cast<QMetaCallEvent *>(event);
        if (metaCall->sender()) {
            text += std::string(" from ") + metaCall->sender()->metaObject()->className();
        }
        // method() needs an index within the receiver's own table; with any other id the text
        // names no slot.
        if (metaCall->id() > 0 && metaCall->id() < receiver->metaObject()->methodCount()) {
            text += " to " +
                    receiver->metaObject()->method(metaCall->id()).methodSignature().toStdString();
        }
    }
    return text + " (event " + std::to_string(int(event->type())) + ")";
}
