/*
 * Decides whether a TCP port can be taken by tracing a listener in the kernel's socket tables back
 * to its process. checkPortUsable hands each table's text to listeningInodes, which turns matching
 * rows into socket inodes, then asks ProcessTable who owns the first one. Only a foreign owner
 * with a known name makes the answer false.
 */
#include "localservers/checkportusable.h"

#include "core/loghub.h"
#include "platform/processtable.h"

#include <QFile>
#include <QList>

namespace
{

constexpr int kLocalAddressField = 1;
constexpr int kStateField = 3;
constexpr int kInodeField = 9;
const QByteArray kListenState = "0A";

QByteArray readTable(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable table yields no rows, so it counts as having no listeners.
        return QByteArray();
    }
    return file.readAll();
}

void logReady(int port)
{
    LOG_DEBUG() << "port" << port << "is ready to listen";
}

} // namespace

namespace ProcNetTcp
{

QVector<quint64> listeningInodes(const QByteArray &table, int port)
{
    QVector<quint64> inodes;
    const QList<QByteArray> lines = table.split('\n');
    for (const QByteArray &line : lines) {
        // Collapsing the column padding is what makes the fixed field indices hold. The heading
        // row drops out because its fourth field is not the listen state.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() <= kInodeField || fields.at(kStateField) != kListenState) {
            continue;
        }
        const QByteArray &local = fields.at(kLocalAddressField);
        const int colon = local.lastIndexOf(':');
        bool portOk = false;
        bool inodeOk = false;
        // The port is hexadecimal: "0100007F:1F90" gives 1F90, which is 8080.
        const int localPort = colon > 0 ? local.mid(colon + 1).toInt(&portOk, 16) : -1;
        const quint64 inode = fields.at(kInodeField).toULongLong(&inodeOk, 10);
        if (portOk && inodeOk && localPort == port) {
            inodes.append(inode);
        }
    }
    return inodes;
}

} // namespace ProcNetTcp

bool checkPortUsable(int port, quint32 ownProcessId)
{
    QVector<quint64> inodes = ProcNetTcp::listeningInodes(readTable("/proc/net/tcp"), port);
    // Appended after the IPv4 rows, so first() below prefers an IPv4 listener.
    inodes += ProcNetTcp::listeningInodes(readTable("/proc/net/tcp6"), port);
    if (inodes.isEmpty()) {
        logReady(port);
        return true;
    }
    const pid_t ownPid = pid_t(ownProcessId);
    const pid_t owner = ProcessTable::socketOwner(inodes.first(), ownPid);
    if (owner == ownPid) {
        LOG_DEBUG() << "port" << port << "is used by itself!";
        return true;
    }
    if (owner <= 0) {
        logReady(port);
        return true;
    }
    LOG_DEBUG() << "itself pid" << ownProcessId << " cmd " << owner;
    const QString name = ProcessTable::exeName(owner);
    if (name.isEmpty()) {
        logReady(port);
        return true;
    }
    LOG_DEBUG() << "port" << port << "is used by" << name;
    return false;
}
