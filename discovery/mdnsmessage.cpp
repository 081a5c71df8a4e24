/*
 * Reads and writes multicast DNS datagrams as plain bytes. A received datagram is first sorted by
 * classify; receiverName then takes a response's friendly name by way of the marker search,
 * decodeName and friendlyName, while queryName reads the name that a query asks for. The builders
 * write the header, one full name and then the records, and refer back to that name by a fixed
 * pointer. Failure is reported as an empty result, so callers have to test for it.
 */
#include "discovery/mdnsmessage.h"

#include "discovery/discoveryconstants.h"
#include "discovery/receivername.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace
{

constexpr quint16 kResponseFlag = 0x8000;
constexpr quint16 kTypeA = 1;
constexpr quint16 kTypeAaaa = 28;
constexpr quint16 kTypeNsec = 47;
constexpr quint16 kClassIn = 1;
constexpr quint16 kClassInCacheFlush = 0x8001;
// The two top bits mark a compression pointer and the other 14 hold the offset, here 12. It is
// right only while the builders write their name directly after the 12-byte header.
constexpr quint16 kPointerToFirstName = 0xC00C;

void appendU16(QByteArray &out, quint16 value)
{
    // High byte first whatever the machine's own order: 0x8001 goes out as 0x80, 0x01.
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void appendU32(QByteArray &out, quint32 value)
{
    appendU16(out, quint16(value >> 16));
    appendU16(out, quint16(value & 0xFFFF));
}

void appendHeader(QByteArray &out, quint16 id, quint16 flags, quint16 questions, quint16 answers,
                  quint16 authorities, quint16 additionals)
{
    appendU16(out, id);
    appendU16(out, flags);
    appendU16(out, questions);
    appendU16(out, answers);
    appendU16(out, authorities);
    appendU16(out, additionals);
}

// host label, domain label, root; false when a label is too long for its
// length byte (counted in bytes: a label of multi-byte characters is longer
// on the wire than in characters).
bool appendName(QByteArray &out, const QString &hostLabel, const QString &domainLabel)
{
    const QByteArray host = hostLabel.toUtf8();
    const QByteArray domain = domainLabel.toUtf8();
    // Both labels are checked before either is appended, so a refused name leaves no half-written
    // label behind.
    if (host.size() > MdnsMessage::kMaxLabelBytes || domain.size() > MdnsMessage::kMaxLabelBytes) {
        return false;
    }
    out.append(char(host.size()));
    out.append(host);
    out.append(char(domain.size()));
    out.append(domain);
    out.append('\0');
    return true;
}

// Follows a record's name, which the caller has already written. dataLength must equal the number
// of bytes the caller appends next, or a reader loses its place in the records after it.
void appendRecordHead(QByteArray &out, quint16 type, quint32 ttlSeconds, quint16 dataLength)
{
    appendU16(out, type);
    appendU16(out, kClassInCacheFlush);
    appendU32(out, ttlSeconds);
    appendU16(out, dataLength);
}

} // namespace

namespace MdnsMessage
{

Kind classify(const char *data, qsizetype length)
{
    // The length test also covers the two flag bytes read below at offsets 2 and 3.
    if (!data || length < kMinimumDispatchedSize) {
        return Kind::Ignored;
    }
    const quint16 flags = qFromBigEndian<quint16>(data + 2);
    if (flags == 0) {
        return Kind::Query;
    }
    if (flags >= kResponseFlag) {
        return Kind::Response;
    }
    // What is left are flags from 0x0001 to 0x7FFF, for example 0x0100, a query with the
    // recursion-desired bit.
    return Kind::Ignored;
}

QString decodeName(const char *data, qsizetype length, qsizetype offset)
{
    QByteArray joined;
    qsizetype position = offset;
    bool first = true;
    while (data && position >= 0 && position < length) {
        // Read as unsigned: a plain char may be signed and would turn 0xC0 into a negative length
        // instead of 192.
        const int labelLength = quint8(data[position]);
        if (labelLength == 0) {
            break;
        }
        ++position;
        // With 3 bytes left and a length byte of 10, 3 bytes are taken and the loop ends below.
        const qsizetype present = std::min<qsizetype>(labelLength, length - position);
        // The dot goes before each label except the first, so the bytes 2 "pc" 5 "local" 0 become
        // "pc.local" with no dot at the end.
        if (!first) {
            joined.append('.');
        }
        first = false;
        joined.append(data + position, int(present));
        position += present;
        if (present < labelLength) {
            break;
        }
    }
    return QString::fromUtf8(joined);
}

bool hasReceiverMarker(const char *data, qsizetype length)
{
    if (!data || length <= 0) {
        return false;
    }
    const char *marker = DiscoveryConstants::kReceiverFamilyMarker;
    const char *markerEnd = marker + std::strlen(marker);
    // Searches the raw bytes, so zero bytes and label lengths in between do not stop it.
    // std::search returns the end of the range when nothing is found.
    return std::search(data, data + length, marker, markerEnd) != data + length;
}

QString friendlyName(const QString &instanceName)
{
    const int at = instanceName.indexOf(QLatin1Char('@'));
    const int raop = instanceName.indexOf(QLatin1String(DiscoveryConstants::kRaopServiceLabel));
    if (at > 0 && at + 1 < raop) {
        return instanceName.mid(at + 1, raop - at - 2);
    }
    return QString();
}

QString receiverName(const char *data, qsizetype length, bool *outOfBounds)
{
    if (outOfBounds) {
        *outOfBounds = false;
    }
    // 13 bytes are the 12-byte header and the first length byte, the least that decodeName needs
    // to begin.
    if (!data || length < 13 || !hasReceiverMarker(data, length)) {
        return QString();
    }
    const QString name = friendlyName(decodeName(data, length, kNameOffset));
    if (!ReceiverName::fits(name)) {
        if (outOfBounds) {
            *outOfBounds = true;
        }
        return QString();
    }
    return name;
}

QString queryName(const char *data, qsizetype length)
{
    if (!data || length < 13) {
        return QString();
    }
    const qsizetype firstLength = quint8(data[kNameOffset]);
    const qsizetype firstStart = kNameOffset + 1;
    // Cannot be negative: length is at least 13 and firstStart is 13. At exactly 13 bytes the
    // first label is empty.
    const qsizetype firstPresent = std::min<qsizetype>(firstLength, length - firstStart);
    const QByteArray first(data + firstStart, int(firstPresent));

    QByteArray rest;
    // Skip the next label's length byte, then read to the next zero byte.
    for (qsizetype position = firstStart + firstLength + 1; position < length; ++position) {
        if (data[position] == '\0') {
            break;
        }
        rest.append(data[position]);
    }
    return QString::fromUtf8(first + '.' + rest);
}

QString qualifiedHostName(const QString &name)
{
    if (name.endsWith(QLatin1Char('.'))) {
        return QString();
    }
    // "pc" becomes "pc.local" and "pc.lan" stays as it is. Empty input becomes ".local", so a
    // caller that wants a host has to check for it first.
    if (!name.endsWith(QLatin1String(".local")) && !name.contains(QLatin1Char('.'))) {
        return name + QLatin1String(".local");
    }
    return name;
}

QByteArray buildQuery(const QString &hostLabel, const QString &domainLabel)
{
    QByteArray out;
    // The 2 must match the questions written below. For pc.local the whole query is 32 bytes: 12
    // of header, 10 of name, 4 for the first question's type and class, and 6 for the second
    // question.
    appendHeader(out, 0, 0, 2, 0, 0, 0);
    if (!appendName(out, hostLabel, domainLabel)) {
        return QByteArray();
    }
    appendU16(out, kTypeA);
    appendU16(out, kClassIn);
    appendU16(out, kPointerToFirstName);
    appendU16(out, kTypeAaaa);
    appendU16(out, kClassIn);
    return out;
}

QByteArray buildResponse(quint16 queryId, const QString &hostLabel, const QString &domainLabel,
                         quint32 ttlSeconds, quint32 ipv4, const QList<Q_IPV6ADDR> &ipv6)
{
    QByteArray out;
    // The additional records are the AAAA records and the NSEC record; the
    // count says how many follow, so a reader finds the end of each.
    appendHeader(out, queryId, kResponseFlag, 0, 1, 0, quint16(ipv6.size() + 1));
    if (!appendName(out, hostLabel, domainLabel)) {
        return QByteArray();
    }
    appendRecordHead(out, kTypeA, ttlSeconds, 4);
    appendU32(out, ipv4);
    for (const Q_IPV6ADDR &address : ipv6) {
        appendU16(out, kPointerToFirstName);
        appendRecordHead(out, kTypeAaaa, ttlSeconds, 16);
        out.append(reinterpret_cast<const char *>(address.c), 16);
    }
    appendU16(out, kPointerToFirstName);
    appendRecordHead(out, kTypeNsec, ttlSeconds, 0);
    return out;
}

} // namespace MdnsMessage
