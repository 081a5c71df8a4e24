#include "discovery/probeanswerwatch.h"

#include <utility>

void ProbeAnswerWatch::probeSent(uint32_t nowMs)
{
    // The time since the previous probe's window was watched whole only
    // when there was a previous probe and every sender of it was kept.
    m_quietBeforeKnown = m_probed && !m_quietOverflowed;
    m_quietBefore = std::exchange(m_quiet, QSet<QString>());
    m_quietOverflowed = false;
    m_probed = true;
    m_probeMs = nowMs;
}

bool ProbeAnswerWatch::isAnswer(const QString &ip, uint32_t nowMs)
{
    // Unsigned difference: correct across the tick counter's wrap.
    const bool inWindow = m_probed && uint32_t(nowMs - m_probeMs) <= kAnswerWindowMs;
    if (inWindow) {
        return m_quietBeforeKnown && !m_quietBefore.contains(ip);
    }
    if (m_quiet.size() < kMaxQuietSenders) {
        m_quiet.insert(ip);
    } else if (!m_quiet.contains(ip)) {
        m_quietOverflowed = true;
    }
    return false;
}
