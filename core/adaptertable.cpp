/*
 * Classifies adapter records by the words of their description and their type number, then picks
 * addresses and a network name. localIpFrom() and physicalIpsFrom() run records through the same
 * wired, wireless and usable-address tests, but only the first skips virtual adapters and only the
 * second asks for a gateway. Results depend on the arguments alone, with no state kept between
 * calls.
 */
#include "core/adaptertable.h"

namespace AdapterRules
{

bool isVirtual(const AdapterRecord &adapter)
{
    const QString lower = adapter.description.toLower();
    return lower.contains(QLatin1String("vmware")) || lower.contains(QLatin1String("virtual"));
}

bool isWired(const AdapterRecord &adapter)
{
    // "PCI" is matched in its own letter case on purpose: "pci" alone is no sign.
    return adapter.description.toLower().contains(QLatin1String("ethernet")) ||
           adapter.description.contains(QLatin1String("PCI")) || adapter.type == kTypeEthernet;
}

bool isWireless(const AdapterRecord &adapter)
{
    // Wired wins: a type 71 adapter with "PCI" in its description counts as wired, so no adapter
    // is both.
    return !isWired(adapter) && adapter.type == kTypeWireless;
}

bool hasUsableAddress(const AdapterRecord &adapter)
{
    return adapter.address != QLatin1String("0.0.0.0") &&
           adapter.address != QLatin1String("127.0.0.1");
}

QString localIpFrom(const std::optional<AdapterTable> &table)
{
    if (!table) {
        return QString();
    }
    QString wireless;
    for (const AdapterRecord &adapter : *table) {
        if (isVirtual(adapter)) {
            continue;
        }
        if (isWired(adapter)) {
            if (hasUsableAddress(adapter)) {
                // Ends the search at once, even when a wireless address was found earlier in the
                // table.
                return adapter.address;
            }
        } else if (isWireless(adapter)) {
            if (hasUsableAddress(adapter)) {
                wireless = adapter.address;
            }
        }
    }
    return wireless;
}

QStringList physicalIpsFrom(const std::optional<AdapterTable> &table)
{
    QStringList addresses;
    if (!table) {
        return addresses;
    }
    for (const AdapterRecord &adapter : *table) {
        if ((isWired(adapter) || isWireless(adapter)) && hasUsableAddress(adapter) &&
            adapter.gateway != QLatin1String("0.0.0.0")) {
            addresses.append(adapter.address);
        }
    }
    return addresses;
}

QString networkTypeFrom(bool isOnline, const QList<ActiveConfiguration> &active)
{
    if (!isOnline) {
        return QStringLiteral("NULL");
    }
    // The whole list is searched for WLAN first, so an Ethernet entry ahead of it does not win.
    for (const ActiveConfiguration &configuration : active) {
        if (configuration.bearerTypeName == QLatin1String("WLAN")) {
            return configuration.name;
        }
    }
    for (const ActiveConfiguration &configuration : active) {
        if (configuration.bearerTypeName == QLatin1String("Ethernet")) {
            return QStringLiteral("Ethernet");
        }
    }
    return QStringLiteral("NULL");
}

} // namespace AdapterRules
