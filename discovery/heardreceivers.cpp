/*
 * Keeps a bounded table of receivers by address and decides which ones to keep when it is full.
 * Reports enter through hear(), which sets the "heard" flags; sweep() turns those flags into the
 * "has" flags and clears them, so they tell what came in since the last sweep. The listed flag
 * comes from the caller through setListed() and shields an entry from being displaced, though not
 * from the sweep.
 */
#include "discovery/heardreceivers.h"

#include <algorithm>

HeardReceivers::Rank HeardReceivers::Heard::rank() const
{
    if (connectedBefore) {
        return ConnectedBefore;
    }
    return answersProbes ? AnswersProbes : Other;
}

bool HeardReceivers::hear(const DiscoveredDevice &device, bool cross, bool answered,
                          bool connectedBefore)
{
    auto entry = m_heard.find(device.ip);
    if (entry == m_heard.end()) {
        Heard fresh;
        fresh.connectedBefore = connectedBefore;
        fresh.answersProbes = !cross && answered;
        if (m_heard.size() >= kMaxReceivers) {
            // Room is made before the insert, so the table never grows past its limit. An equal
            // rank is enough to displace: a new Other can replace an old Other, but not an
            // AnswersProbes.
            const auto place = placeFor(fresh.rank());
            if (place == m_heard.end()) {
                return false;
            }
            m_heard.erase(place);
        }
        entry = m_heard.insert(device.ip, fresh);
    }
    Heard &heard = entry.value();
    heard.connectedBefore = connectedBefore;
    // A running count instead of a clock gives every report its own value, so two entries never
    // tie.
    heard.lastHeard = ++m_reports;
    if (cross) {
        heard.cross = device;
        heard.hasCross = true;
        heard.crossHeard = true;
    } else {
        heard.broadcast = device;
        heard.hasBroadcast = true;
        heard.broadcastHeard = true;
        // The latest broadcast reply decides: one that did not answer the probe takes the mark
        // away again. Multicast reports leave it untouched.
        heard.answersProbes = answered;
    }
    return true;
}

QHash<QString, HeardReceivers::Heard>::iterator HeardReceivers::placeFor(Rank rank)
{
    auto chosen = m_heard.end();
    for (auto it = m_heard.begin(); it != m_heard.end(); ++it) {
        const Heard &heard = it.value();
        if (heard.listed || heard.rank() > rank) {
            continue;
        }
        // The lowest rank goes first, then the oldest report: among Other heard at 7, Other heard
        // at 3 and AnswersProbes heard at 1, the Other heard at 3 is chosen.
        if (chosen == m_heard.end() || heard.rank() < chosen->rank() ||
            (heard.rank() == chosen->rank() && heard.lastHeard < chosen->lastHeard)) {
            chosen = it;
        }
    }
    return chosen;
}

// The pointer leads into the table, so it must not be kept across a call that changes the table.
const HeardReceivers::Heard *HeardReceivers::find(const QString &ip) const
{
    const auto entry = m_heard.constFind(ip);
    return entry == m_heard.constEnd() ? nullptr : &entry.value();
}

bool HeardReceivers::reportedSinceSweep(const DiscoveredDevice &row) const
{
    const Heard *heard = find(row.ip);
    if (!heard) {
        return false;
    }
    if (heard->broadcastHeard && heard->broadcast.name == row.name &&
        (row.sn.isEmpty() || heard->broadcast.sn == row.sn)) {
        return true;
    }
    return row.sn.isEmpty() && heard->crossHeard && heard->cross.name == row.name;
}

void HeardReceivers::setListed(const QString &ip, bool listed)
{
    const auto entry = m_heard.find(ip);
    if (entry != m_heard.end()) {
        entry->listed = listed;
    }
}

void HeardReceivers::sweep()
{
    for (auto it = m_heard.begin(); it != m_heard.end();) {
        Heard &heard = it.value();
        // A record reported before one sweep survives it with its "heard" flag cleared; with no
        // new report, the next sweep clears its "has" flag too, and an entry left with neither is
        // erased.
        heard.hasBroadcast = heard.broadcastHeard;
        heard.hasCross = heard.crossHeard;
        heard.broadcastHeard = false;
        heard.crossHeard = false;
        if (!heard.hasBroadcast && !heard.hasCross) {
            it = m_heard.erase(it);
        } else {
            ++it;
        }
    }
}

void HeardReceivers::clear()
{
    m_heard.clear();
}

QList<const HeardReceivers::Heard *>
HeardReceivers::unlisted(const std::function<bool(const Heard &)> &wanted, int limit) const
{
    QList<const Heard *> found;
    for (const Heard &heard : m_heard) {
        if (!heard.listed && wanted(heard)) {
            found.append(&heard);
        }
    }
    std::sort(found.begin(), found.end(), [](const Heard *a, const Heard *b) {
        if (a->rank() != b->rank()) {
            return a->rank() > b->rank();
        }
        return a->lastHeard > b->lastHeard;
    });
    return found.mid(0, limit);
}
