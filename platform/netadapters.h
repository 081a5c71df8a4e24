#pragma once

#include "core/adaptertable.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

// The Linux adapter table: interfaces from getifaddrs (loopback left out, as
// the system's adapter list leaves it out), their kind from /sys/class/net and
// their default gateway from /proc/net/route. Reads the system afresh on every
// call, keeps no state, may be called from any thread, logs nothing.
namespace NetAdapters
{

// Where the table is read from; tests point these at fixture folders.
struct Sources {
    QString sysClassNet = QStringLiteral("/sys/class/net");
    QString procNetRoute = QStringLiteral("/proc/net/route");
};

// Whether an interface of this machine holds `address`, whatever its state:
// a connection made from an address that is no longer held reaches nobody
// any more. A loopback or non-IPv4 address, and an interface list that cannot
// be read, count as held (nothing is torn down on a guess).
bool holdsAddress(const QHostAddress &address);

// An interface that is down or has no carrier contributes no address.
// std::nullopt when the interface list cannot be read or holds more than
// AdapterRules::kMaxAdapters adapters.
std::optional<AdapterTable> readSystemAdapterTable(const Sources &sources = Sources());

// The first default gateway of each interface in /proc/net/route text.
QHash<QString, QString> parseDefaultGateways(const QByteArray &routeText);

// Interface names that mark a virtual adapter. Only the name decides: the
// sysfs path of a real interface may also lie under a virtual device.
bool isVirtualInterfaceName(const QString &interfaceName);

// The adapter type: 6 for an Ethernet-type interface (ARPHRD 1) without
// wireless extensions, 71 with them; a few other kinds keep their own
// numbers (ppp 23, tunnels 131, none-type 53), everything else is 1.
unsigned adapterTypeFor(int arpHardwareType, bool isWirelessInterface);

// A description made of the interface and driver names, with the word
// "Virtual" for the virtual interface names and only for them.
QString describeAdapter(const QString &interfaceName, const QString &driverName);

} // namespace NetAdapters
