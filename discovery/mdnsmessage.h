#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdint>

// Multicast DNS messages as the listener reads and writes them. Pure
// functions: each reads at most the given length and never past it, keeps no
// state and logs nothing.
//
// Header (RFC 1035, big-endian), names from offset 12:
//
//   0        2        4        6        8        10       12
//   +--------+--------+--------+--------+--------+--------+----------------
//   | id     | flags  | qdcount| ancount| nscount| arcount| len label ... 0
//   +--------+--------+--------+--------+--------+--------+----------------
//
// Names are read label by label: a length byte and that many bytes, up to a
// zero length byte. Compression pointers are not followed: a byte of 0xC0 or
// more is read as a length like any other. A label that runs past the end of
// the datagram takes the bytes present and ends the name there.
namespace MdnsMessage
{

// Datagrams of this many bytes or fewer are never dispatched.
constexpr int kMinimumDispatchedSize = 14;
constexpr int kNameOffset = 12;

enum class Kind {
    Ignored,  // too short, or flags that are neither a plain query nor a response
    Query,    // flags 0
    Response, // flags 0x8000 or more (the response bit)
};
Kind classify(const char *data, qsizetype length);

// The labels from offset, joined with '.', decoded as UTF-8.
QString decodeName(const char *data, qsizetype length, qsizetype offset);

// Whether the receiver family's marker occurs anywhere in the bytes.
bool hasReceiverMarker(const char *data, qsizetype length);

// The friendly name in a RAOP service-instance name "<id>@<name>._raop...":
// the text between the first '@' (not at position 0) and the separator
// before the first "_raop". Empty when there is none.
QString friendlyName(const QString &instanceName);

// A response's receiver name: empty unless the datagram holds at least 13
// bytes, carries the marker and its first name yields a friendly name within
// ReceiverName's bounds. A friendly name past them is refused: empty, and
// *outOfBounds (when given) is set.
QString receiverName(const char *data, qsizetype length, bool *outOfBounds = nullptr);

// The name a query asks for, read as the listener reads it: the first label
// and, after the next length byte, every byte up to the next zero byte,
// joined with '.' (the full name for a two-label name such as "pc.local").
// Empty for datagrams shorter than 13 bytes.
QString queryName(const char *data, qsizetype length);

// A name without '.' and not ending with ".local" gets ".local"; a name
// ending with '.' yields empty text; any other name is returned unchanged.
QString qualifiedHostName(const QString &name);

// Longest label the one-byte length field can announce.
constexpr int kMaxLabelBytes = 255;

// Query for the A and AAAA records of host.domain: id 0, flags 0, two
// questions (the second names the first through the pointer 0xC00C).
// Empty when a label does not fit its length byte.
QByteArray buildQuery(const QString &hostLabel, const QString &domainLabel);

// Response for host.domain: one A answer with ipv4, then an AAAA record for
// each IPv6 address and an NSEC record as additional records, all with the
// cache-flush class 0x8001. Empty when a label does not fit its length byte.
QByteArray buildResponse(quint16 queryId, const QString &hostLabel, const QString &domainLabel,
                         quint32 ttlSeconds, quint32 ipv4, const QList<Q_IPV6ADDR> &ipv6);

} // namespace MdnsMessage
