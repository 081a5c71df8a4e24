#pragma once

#include "discovery/discovereddevice.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>

// Every receiver the device list heard lately, listed or not: what a search
// finds, what the count tells, and which receivers a full list keeps first.
// One entry per address, with the latest record of each discovery path; a
// record lives until the second sweep after it was last reported, as a row
// does (the rows' sweep asks it what was reported since the previous one).
//
// The table holds at most kMaxReceivers addresses. A new one, once it is
// full, takes the place of the unlisted receiver of the lowest rank heard
// least lately, when that rank is not above its own; else it is dropped.
// Ranks, highest first: receivers connected to before, receivers whose last
// broadcast reply answered this client's probe, the rest.
//
// Thread: the device list's, under its mutex. No widgets, no signals.
class HeardReceivers
{
public:
    static constexpr int kMaxReceivers = 1024;

    enum Rank : int { Other = 0, AnswersProbes = 1, ConnectedBefore = 2 };

    struct Heard {
        DiscoveredDevice broadcast;
        DiscoveredDevice cross;
        bool hasBroadcast = false;
        bool hasCross = false;
        // Reported since the last sweep.
        bool broadcastHeard = false;
        bool crossHeard = false;
        bool answersProbes = false;
        bool connectedBefore = false;
        bool listed = false;
        quint64 lastHeard = 0; // larger: heard later

        Rank rank() const;
        // The record a row would show: the broadcast one, which carries the
        // feature word, when there is one.
        const DiscoveredDevice &record() const { return hasBroadcast ? broadcast : cross; }
    };

    // Notes a report heard now (answered: a broadcast reply that answered the
    // probe; connectedBefore: the address has connection statistics). False
    // when the table is full of receivers it keeps before this one.
    bool hear(const DiscoveredDevice &device, bool cross, bool answered, bool connectedBefore);
    const Heard *find(const QString &ip) const;
    // Whether a row showing row was reported since the last sweep: a row with
    // a feature word by a broadcast record of the same address, feature word
    // and name, one without by any record of the same address and name.
    bool reportedSinceSweep(const DiscoveredDevice &row) const;
    void setListed(const QString &ip, bool listed);
    // The sweep: drops every record not reported since the last one, and the
    // addresses left with none.
    void sweep();
    void clear();
    int size() const { return m_heard.size(); }

    // Unlisted receivers for which wanted holds, most kept first: higher rank,
    // then heard later; at most limit.
    QList<const Heard *> unlisted(const std::function<bool(const Heard &)> &wanted,
                                  int limit) const;

private:
    // The unlisted entry a new address may take the place of, or end().
    QHash<QString, Heard>::iterator placeFor(Rank rank);

    QHash<QString, Heard> m_heard;
    quint64 m_reports = 0;
};
