#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>
#include <deque>
#include <set>
#include <string>

// The log of the connections that the peer check refuses. A host on the
// network may connect again and again, so each refused address is logged
// once (at Warn) and later refusals are only counted, in one line at most
// once a minute:
//   "<what> from 192.168.1.9 refused: not the receiver being viewed"
//   "<what>: 4211 more refused in the last 60 s (not the receiver being viewed)"
// The count line is written by the first refusal a minute or more after the
// count began. The log stays bounded however many hosts knock: at most 64
// addresses are named in a minute (refusals of further new addresses are
// counted, and they are named once a later minute has room), and the 64
// addresses named last are remembered (the oldest is forgotten first, and
// is named again when it comes back). Each `what` has its own share of the
// log's budget, so that a flood of one kind of refused peer leaves the
// lines of the other. Any thread.
class RefusedPeerLog
{
public:
    static constexpr uint32_t kCountPeriodMs = 60000;
    static constexpr size_t kRememberedPeers = 64;
    static constexpr size_t kNamedPerPeriod = 64;

    // `what` starts each line ("DadOzer: session", "tcpserver: connection").
    explicit RefusedPeerLog(QString what);

    void refused(const char *peer);

private:
    bool mayName(uint32_t now);
    void remember(const std::string &address);

    QMutex m_mutex;
    const QString m_what;
    std::set<std::string> m_logged;
    std::deque<std::string> m_order; // m_logged, oldest first
    size_t m_named = 0;              // addresses named since m_namedSince
    uint32_t m_namedSince = 0;
    uint64_t m_count = 0;      // refusals not yet reported
    uint32_t m_countSince = 0; // tick of the first of them
};
