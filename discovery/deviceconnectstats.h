#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// What the client remembers of each receiver address it connected to.
struct DeviceConnectStat {
    qint64 lastSuccessMs = 0; // last successful connection, ms since the epoch (UTC); 0 = never
    qint32 successCount = 0;  // successful connections
    QString name;             // the name given with the last success whose name was not blank
};

// The tag of a receiver row.
enum DeviceTag : int {
    DeviceTagNone = 0,
    DeviceTagRecent = 1,   // "Recently connected"
    DeviceTagFrequent = 2, // "Frequent device"
};

// Trimmed address -> statistics. Nothing depends on the iteration order.
using DeviceConnectStatTable = QHash<QString, DeviceConnectStat>;

// The connection statistics and their stored form: a compact JSON array under
// "/other/deviceConnectStats" in "Kivrun.ini", one object per address with
// the members "ip", "lastSuccessMs", "name" and "successCount". Every function
// trims the address it is given; a blank address is never stored and reads
// as the default record. Reads and writes open the file afresh and report
// nothing: unreadable or malformed text is an empty table.
//
// No locks here: the device list calls these under its own mutex.
namespace DeviceConnectStats
{
constexpr qint64 kRecentMs = 86400000; // 24 hours

// The table in a stored text; elements that are no objects or carry a blank
// "ip" are skipped, a later element replaces an earlier one of the same address.
DeviceConnectStatTable parse(const QString &text);
// The stored text of a table; with onlyUsed, entries with neither a count nor
// a time are left out.
QString serialise(const DeviceConnectStatTable &table, bool onlyUsed);

DeviceConnectStatTable readFile();
void writeFile(const DeviceConnectStatTable &table, bool onlyUsed);

DeviceConnectStat statFor(const DeviceConnectStatTable &table, const QString &ip);
// One more success at nowMs; a blank name keeps the stored one. False (and no
// change) for a blank address.
bool applySuccess(DeviceConnectStatTable &table, const QString &ip, const QString &name,
                  qint64 nowMs);

// A success within the last 24 hours (to the millisecond), or in the future.
bool isRecent(const DeviceConnectStat &stat, qint64 nowMs);
// Among the three receivers with the most successes (three or more each;
// equal counts by the later success).
bool isFrequent(const DeviceConnectStatTable &table, const QString &ip);
DeviceTag tagFor(const DeviceConnectStatTable &table, const QString &ip, qint64 nowMs);

// A success recorded straight into the file, for when no device list exists:
// read, apply, and write every entry back.
void recordInFile(const QString &ip, const QString &name, qint64 nowMs);
} // namespace DeviceConnectStats
