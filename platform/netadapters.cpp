/*
 * Builds the adapter table by joining three sources on the interface name. getifaddrs gives names,
 * states and addresses, the sysfs folder of each interface gives its kind and driver, and the
 * route table gives its gateway. readSystemAdapterTable() runs the whole path and leaves the
 * decisions to the small functions above it, which work on plain values. holdsAddress() stands
 * apart and makes its own pass over the interface list.
 */
#include "platform/netadapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace NetAdapters
{

namespace
{

// getifaddrs allocates the list as one piece, so freeing the head releases all entries; the early
// returns below rely on this owner.
struct IfAddrsDeleter {
    void operator()(ifaddrs *list) const { freeifaddrs(list); }
};
using IfAddrsPtr = std::unique_ptr<ifaddrs, IfAddrsDeleter>;

constexpr unsigned long kRouteUp = 0x1;      // RTF_UP
constexpr unsigned long kRouteGateway = 0x2; // RTF_GATEWAY

// Takes the value as it lies in memory, with no byte swap, which suits both a sockaddr_in and the
// raw numbers of the route table.
QString dottedFromNetworkOrder(quint32 networkOrder)
{
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof text)) {
        return QStringLiteral("0.0.0.0");
    }
    return QString::fromLatin1(text);
}

// A file that cannot be opened gives the same empty result as an empty one. The read stops at 64
// KiB, so text beyond that is not seen.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.read(64 * 1024);
}

// The driver behind an interface: the device's driver link, else the device
// type that the kernel announces (bridge, vlan, wlan ...).
QString driverNameOf(const QString &interfaceFolder)
{
    const QFileInfo driverLink(interfaceFolder + QStringLiteral("/device/driver"));
    const QString target = driverLink.symLinkTarget();
    if (!target.isEmpty()) {
        // The link ends in the driver's own folder, so the last path component is its name.
        return QFileInfo(target).fileName();
    }
    const QByteArray uevent = readSmallFile(interfaceFolder + QStringLiteral("/uevent"));
    for (const QByteArray &line : uevent.split('\n')) {
        if (line.startsWith("DEVTYPE=")) {
            // Skips the 8 characters of the key: "DEVTYPE=wlan" gives "wlan".
            return QString::fromUtf8(line.mid(8).trimmed());
        }
    }
    return QString();
}

} // namespace

QHash<QString, QString> parseDefaultGateways(const QByteArray &routeText)
{
    // Iface  Destination  Gateway  Flags  RefCnt  Use  Metric  Mask ...
    // eth0   00000000     0102A8C0 0003   0       0    100     00000000
    // The addresses are the raw 32-bit values in hexadecimal: the bytes in
    // memory are the address in network order.
    QHash<QString, QString> gateways;
    const QList<QByteArray> lines = routeText.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        // The columns are padded with tabs and spaces; simplified() reduces each run to one space
        // so that the split yields no empty fields.
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8) {
            continue;
        }
        bool ok = false;
        const quint32 destination = fields.at(1).toUInt(&ok, 16);
        if (!ok) {
            continue;
        }
        const quint32 gateway = fields.at(2).toUInt(&ok, 16);
        if (!ok) {
            continue;
        }
        const unsigned long flags = fields.at(3).toULong(&ok, 16);
        // Keeps routes to destination 0 that are up and go through a gateway. Flags 0003 hold both
        // bits (1 and 2); 0001 is a route without a gateway and is passed over.
        if (!ok || destination != 0 || gateway == 0 || (flags & kRouteUp) == 0 ||
            (flags & kRouteGateway) == 0) {
            continue;
        }
        const QString name = QString::fromUtf8(fields.at(0));
        // The first matching line of an interface wins, whatever metric a later one has. The
        // sample's 0102A8C0 lies in memory as C0 A8 02 01 on a little-endian machine and becomes
        // 192.168.2.1.
        if (!gateways.contains(name)) {
            gateways.insert(name, dottedFromNetworkOrder(gateway));
        }
    }
    return gateways;
}

bool isVirtualInterfaceName(const QString &interfaceName)
{
    // The match is case-sensitive and at the start of the name: "br-12ab" is virtual, while a
    // bridge named "br0" is not.
    static const char *const kPrefixes[] = {"docker", "veth", "virbr", "vmnet",
                                            "br-",    "tun",  "tap"};
    for (const char *prefix : kPrefixes) {
        if (interfaceName.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// The wireless flag matters for Ethernet-type hardware alone. The caller passes -1 when the kind
// could not be read, which ends in the default of 1.
unsigned adapterTypeFor(int arpHardwareType, bool isWirelessInterface)
{
    switch (arpHardwareType) {
    case 1: // ARPHRD_ETHER
        return isWirelessInterface ? AdapterRules::kTypeWireless : AdapterRules::kTypeEthernet;
    case 512: // ARPHRD_PPP
        return 23;
    case 768: // ARPHRD_TUNNEL
    case 769: // ARPHRD_TUNNEL6
        return 131;
    case 65534: // ARPHRD_NONE (tun)
        return 53;
    default:
        return 1;
    }
}

QString describeAdapter(const QString &interfaceName, const QString &driverName)
{
    // A driver name must not make an adapter virtual: only the interface
    // name decides that, so such driver names are left out.
    const QString lowerDriver = driverName.toLower();
    // For example, eth0 with e1000e gives "eth0 (e1000e)", and docker0 with bridge gives "Virtual
    // adapter docker0 (bridge)".
    const bool driverUsable = !driverName.isEmpty() &&
                              !lowerDriver.contains(QLatin1String("virtual")) &&
                              !lowerDriver.contains(QLatin1String("vmware"));
    QString description = interfaceName;
    if (driverUsable) {
        description += QStringLiteral(" (") + driverName + QLatin1Char(')');
    }
    if (isVirtualInterfaceName(interfaceName)) {
        description = QStringLiteral("Virtual adapter ") + description;
    }
    return description;
}

bool holdsAddress(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 wanted = address.toIPv4Address(&isIpv4);
    // Has to come before the search, as the wanted value means nothing when the conversion failed.
    if (!isIpv4 || address.isLoopback()) {
        return true;
    }
    ifaddrs *raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return true;
    }
    const IfAddrsPtr list(raw);
    for (const ifaddrs *entry = list.get(); entry; entry = entry->ifa_next) {
        // An entry may have no address at all, so the pointer is tested before its family.
        // toIPv4Address() gives host order, hence the ntohl on the system's side.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr) ==
                wanted) {
            return true;
        }
    }
    return false;
}

std::optional<AdapterTable> readSystemAdapterTable(const Sources &sources)
{
    ifaddrs *raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return std::nullopt;
    }
    const IfAddrsPtr list(raw);

    struct Interface {
        QString name;
        unsigned index = 0;
        QString address;
    };
    std::vector<Interface> interfaces;
    // getifaddrs returns one entry per address, so an interface can appear several times; this
    // maps its name to its one slot in the vector.
    QHash<QString, size_t> position;
    for (const ifaddrs *entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const QString name = QString::fromUtf8(entry->ifa_name);
        auto found = position.constFind(name);
        size_t slot;
        if (found == position.constEnd()) {
            slot = interfaces.size();
            position.insert(name, slot);
            // The index is 0 if the interface has vanished since the list was taken, which sorts
            // it to the front.
            interfaces.push_back({name, if_nametoindex(entry->ifa_name), QString()});
        } else {
            slot = *found;
        }
        // An adapter that is down or has no carrier keeps its address, but
        // nothing goes out through it: it has no usable one.
        const bool usable =
            (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        // The first usable IPv4 address stays; later ones of the same interface are ignored. An
        // interface without one still keeps its slot and its row in the table.
        if (usable && entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            interfaces[slot].address.isEmpty()) {
            const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            interfaces[slot].address = dottedFromNetworkOrder(ipv4->sin_addr.s_addr);
        }
    }
    // Too many adapters give no table rather than a shortened one.
    if (interfaces.size() > size_t(AdapterRules::kMaxAdapters)) {
        return std::nullopt;
    }
    // The system lists adapters by their index.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const Interface &a, const Interface &b) { return a.index < b.index; });

    // Read once for the whole table, so the rows agree on one state of the routes.
    const QHash<QString, QString> gateways =
        parseDefaultGateways(readSmallFile(sources.procNetRoute));
    AdapterTable table;
    table.reserve(interfaces.size());
    for (const Interface &interface : interfaces) {
        const QString folder = sources.sysClassNet + QLatin1Char('/') + interface.name;
        bool typeOk = false;
        const int arpType =
            readSmallFile(folder + QStringLiteral("/type")).trimmed().toInt(&typeOk);
        // Either entry is enough, since a wireless driver need not offer both.
        const bool wireless = QFileInfo::exists(folder + QStringLiteral("/wireless")) ||
                              QFileInfo::exists(folder + QStringLiteral("/phy80211"));
        AdapterRecord record;
        record.name = interface.name;
        record.description = describeAdapter(interface.name, driverNameOf(folder));
        record.type = adapterTypeFor(typeOk ? arpType : -1, wireless);
        // Without a usable address the record keeps the default it was created with.
        if (!interface.address.isEmpty()) {
            record.address = interface.address;
        }
        record.gateway = gateways.value(interface.name, QStringLiteral("0.0.0.0"));
        table.push_back(record);
    }
    return table;
}

} // namespace NetAdapters
