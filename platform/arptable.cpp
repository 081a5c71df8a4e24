/*
 * Turns the text of the neighbour table into entries and looks up an address by hardware address.
 * read() loads at most kMaxBytes and hands them to parse(), which stores hardware addresses
 * through normaliseMac(). addressOf() puts its argument through the same function, so plain string
 * equality is enough.
 */
#include "platform/arptable.h"

#include "core/ipv4text.h"
#include "core/loghub.h"

#include <QFile>
#include <QRegularExpression>

namespace
{
constexpr int kAtfComplete = 0x02; // the kernel's ATF_COM
} // namespace

QString ArpTable::normaliseMac(const QString &mac)
{
    return mac.trimmed().toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
}

ArpTable ArpTable::parse(const QByteArray &text)
{
    static const QRegularExpression kMac(QStringLiteral("^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$"));
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    ArpTable table;
    const QList<QByteArray> lines = text.left(kMaxBytes).split('\n');
    for (const QByteArray &line : lines) {
        const QStringList columns = QString::fromLatin1(line).split(kBlanks, Qt::SkipEmptyParts);
        // The column count is tested first, which keeps at(0) and at(3) in range for short lines.
        if (columns.size() < 4 || !isValidIp(columns.at(0)) ||
            !kMac.match(columns.at(3)).hasMatch()) {
            continue; // the header, or not a neighbour line
        }
        bool flagsRead = false;
        // Base 16 accepts the 0x prefix: "0x2" gives 2 and sets the bit, "0x0" leaves the entry
        // incomplete.
        const int flags = columns.at(2).toInt(&flagsRead, 16);
        Entry entry;
        entry.address = columns.at(0);
        entry.hardwareAddress = normaliseMac(columns.at(3));
        entry.complete = flagsRead && (flags & kAtfComplete) != 0;
        entry.device = columns.size() >= 6 ? columns.at(5) : QString();
        table.m_entries << entry;
    }
    return table;
}

ArpTable ArpTable::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_DEBUG() << "no neighbour table:" << path << file.errorString();
        return ArpTable();
    }
    // /proc files report no size: read until the end or the bound.
    return parse(file.read(kMaxBytes));
}

QString ArpTable::addressOf(const QString &mac) const
{
    const QString wanted = normaliseMac(mac);
    if (wanted.isEmpty()) {
        return QString();
    }
    for (const Entry &entry : m_entries) {
        // An unresolved entry is passed over even when its text matches.
        if (entry.complete && entry.hardwareAddress == wanted) {
            return entry.address;
        }
    }
    return QString();
}
