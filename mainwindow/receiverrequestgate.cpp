/*
 * Checks each request against three places in turn: the one on screen, the waiting queue and the
 * recently answered list. offer() takes the screen slot only when it is free, and answered() or
 * notShown() frees it. Neither moves the queue on, so next() must be called to bring up its head.
 */
#include "mainwindow/receiverrequestgate.h"

ReceiverRequestGate::Verdict ReceiverRequestGate::offer(const QString &request)
{
    const qint64 now = m_clock.elapsed();
    if (m_showing && request == m_current) {
        return Verdict::Dropped;
    }
    if (m_waiting.contains(request)) {
        return Verdict::Dropped;
    }
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        if (now - it->lastAskedMs >= kQuietMs) {
            it = m_answered.erase(it);
        } else if (it->request == request) {
            // Being asked keeps the entry alive. Answered at 0 and asked at 1500, it is dropped;
            // asked at 2100 it is still remembered, but its answer is 2100 ms old, so it is a
            // Repeat.
            it->lastAskedMs = now;
            // Its answer went out just now: a receiver that asks in a loop
            // hears it again after a quiet window, not once a line.
            if (now - it->lastAnsweredMs < kQuietMs) {
                return Verdict::Dropped;
            }
            it->lastAnsweredMs = now;
            m_lastAnswer = it->answer;
            return Verdict::Repeat;
        } else {
            ++it;
        }
    }
    if (m_showing) {
        if (m_waiting.size() >= kMaxWaiting) {
            // Remembering the refusal makes the same request within kQuietMs a repeat, even if the
            // queue has room by then.
            remember(request, m_refusal);
            return Verdict::Refused;
        }
        m_waiting.append(request);
        return Verdict::Waits;
    }
    m_showing = true;
    m_current = request;
    return Verdict::Show;
}

void ReceiverRequestGate::remember(const QString &request, int answer)
{
    if (m_answered.size() >= kRemembered) {
        // The oldest entry makes way; its request, asked again, counts as new.
        m_answered.removeFirst();
    }
    const qint64 now = m_clock.elapsed();
    m_answered.append(Answered{request, answer, now, now});
}

void ReceiverRequestGate::answered(int answer)
{
    if (!m_showing) {
        return;
    }
    m_showing = false;
    remember(m_current, answer);
    m_current.clear();
}

void ReceiverRequestGate::notShown()
{
    m_showing = false;
    m_current.clear();
}

std::optional<QString> ReceiverRequestGate::next()
{
    if (m_showing || m_waiting.isEmpty()) {
        return std::nullopt;
    }
    m_showing = true;
    m_current = m_waiting.takeFirst();
    return m_current;
}

void ReceiverRequestGate::clear()
{
    m_showing = false;
    m_current.clear();
    m_waiting.clear();
    m_answered.clear();
    m_lastAnswer = kNoAnswer;
}
