#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The kernel's IPv4 neighbour table as /proc/net/arp lists it: one line a
// neighbour, in columns "IP address", "HW type", "Flags", "HW address",
// "Mask", "Device", after a header line. Read directly, no program run.
class ArpTable
{
public:
    struct Entry {
        QString address;         // a dotted quad
        QString hardwareAddress; // normalised, "AA:BB:CC:DD:EE:FF"
        bool complete = false;   // resolved (ATF_COM); an incomplete entry has no real one
        QString device;
    };

    static constexpr const char *kProcPath = "/proc/net/arp";
    // The most of the file that is read: far more than the kernel's
    // neighbour table ever holds.
    static constexpr int kMaxBytes = 4 * 1024 * 1024;

    // The lines that hold an address and a hardware address; the header and
    // malformed lines are skipped.
    static ArpTable parse(const QByteArray &text);
    // Empty when the file cannot be read.
    static ArpTable read(const QString &path = QString::fromLatin1(kProcPath));

    // Trimmed, upper case, "-" turned into ":".
    static QString normaliseMac(const QString &mac);

    const QList<Entry> &entries() const { return m_entries; }
    // The address of the first resolved neighbour whose hardware address is
    // `mac` (in either case, with ":" or "-"), or empty.
    QString addressOf(const QString &mac) const;

private:
    QList<Entry> m_entries;
};
