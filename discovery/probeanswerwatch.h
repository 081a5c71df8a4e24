#pragma once

#include <QSet>
#include <QString>

#include <cstdint>

// Tells the replies that answer this client's own probe from the ones that
// come whenever their sender likes. A receiver answers a probe within
// moments and is otherwise silent; a host that floods the port sends
// between probes too. A reply counts as an answer when it is read within
// kAnswerWindowMs of the last probe, from a sender that sent nothing in the
// quiet time between the previous probe's window and this probe. Until one
// whole quiet time has been watched, and after one that heard more senders
// than it keeps, nothing counts.
//
// Thread: the broadcast discovery body only; times from its tick clock.
class ProbeAnswerWatch
{
public:
    static constexpr uint32_t kAnswerWindowMs = 1000;
    // Senders of one quiet time kept, at most.
    static constexpr int kMaxQuietSenders = 4096;

    void probeSent(uint32_t nowMs);
    // Notes an accepted reply of ip read at nowMs; whether it answers the probe.
    bool isAnswer(const QString &ip, uint32_t nowMs);

private:
    bool m_probed = false;
    uint32_t m_probeMs = 0;
    QSet<QString> m_quiet;
    bool m_quietOverflowed = false;
    // The quiet time before the last probe, once one was watched whole.
    QSet<QString> m_quietBefore;
    bool m_quietBeforeKnown = false;
};
