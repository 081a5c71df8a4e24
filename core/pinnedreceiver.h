#pragma once

#include <QString>

// The receiver pinned to this PC: "/other/pinnedAssociation" of Kivrun.ini
// holds one JSON object with the string members "ip", "mac", "sn" and "name".
// The client never writes it; whoever installs the PC may.
struct PinnedReceiver {
    QString ip;
    QString mac; // upper case, colon-separated ("AA:BB:CC:DD:EE:FF")
    QString sn;
    QString name;

    bool operator==(const PinnedReceiver &other) const
    {
        return ip == other.ip && mac == other.mac && sn == other.sn && name == other.name;
    }
};

namespace PinnedReceiverSettings
{
// The record in `text`: empty (after trimming), not JSON or not an object
// gives all four empty; otherwise each member is its key's trimmed string
// (a missing key, or one that is not a string, is empty) and the mac is
// upper-cased with every "-" made ":". Any thread may call it.
PinnedReceiver parse(const QString &text);
// parse() of the stored text, read afresh.
PinnedReceiver load();
} // namespace PinnedReceiverSettings
