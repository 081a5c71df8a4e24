#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One network adapter as the machine-identity rules see it: only the first
// address and the first gateway of an adapter take part.
struct AdapterRecord {
    QString name;                                // the system's adapter name (eth0, wlan0, ...)
    QString description;                         // free text; its words classify the adapter
    unsigned type = 0;                           // 6 Ethernet, 71 IEEE 802.11 wireless, others pass
    QString address = QStringLiteral("0.0.0.0"); // first IPv4 address, dotted
    QString gateway = QStringLiteral("0.0.0.0"); // first gateway, dotted; "0.0.0.0" when none
};

// The adapters in the order the system lists them; an unreadable table is
// std::nullopt (also when it has more than kMaxAdapters records).
using AdapterTable = std::vector<AdapterRecord>;

namespace AdapterRules
{
// The table holds at most this many adapters; a system with more counts as
// unreadable, with no second attempt.
constexpr int kMaxAdapters = 32;
constexpr unsigned kTypeEthernet = 6;
constexpr unsigned kTypeWireless = 71;

bool isVirtual(const AdapterRecord &adapter);
bool isWired(const AdapterRecord &adapter);
bool isWireless(const AdapterRecord &adapter);
bool hasUsableAddress(const AdapterRecord &adapter);

// The address to announce: the first usable wired adapter, else the last
// usable wireless one, virtual adapters skipped; empty when none.
QString localIpFrom(const std::optional<AdapterTable> &table);
// Every usable wired or wireless address whose adapter has a gateway, in
// table order, duplicates kept; virtual adapters are not left out here.
QStringList physicalIpsFrom(const std::optional<AdapterTable> &table);

// One active network configuration as the bearer layer names it.
struct ActiveConfiguration {
    QString bearerTypeName; // "WLAN", "Ethernet", ...
    QString name;
};
// "NULL" when offline; else the first active WLAN configuration's name, else
// "Ethernet" when one active configuration is Ethernet, else "NULL".
QString networkTypeFrom(bool isOnline, const QList<ActiveConfiguration> &active);
} // namespace AdapterRules
