#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>

// The datagrams of the local stop channel (UDP 48700): text up to the first
// NUL byte, read as UTF-8, one JSON object a line:
//
//   {"stopRunning":"N"}\n{"stopRunning":"N"}\0<ignored>
//
// A line whose object holds a known key with a value that is not null asks
// for that key's action; the value itself is not read.
namespace LocalStopMessage
{
// The keys the channel knows, built once: exactly "stopRunning".
const QStringList &knownKeys();

// Handles one datagram and returns the known keys that its lines asked for,
// one entry for each line and key, in order. Logs an accepted line at Info,
// a line that is not JSON (two Error lines: the parser's code, then the
// line) and a JSON line that is not an object ("Json is Null") at Error;
// other objects are skipped silently. A line is shown as its first 200
// characters, with its length when it is longer. The refused lines of every
// datagram share one budget of the log: once its burst is spent they are
// only counted, and the count is told once a minute. Any thread.
QStringList handleDatagram(const QByteArray &datagram);

// True when the sender is on this PC: a loopback address or one of
// `ownAddresses`. An IPv4 address that a dual-stack socket reports in its
// v4-mapped form ("::ffff:a.b.c.d") is compared as the IPv4 address.
bool isLocalSender(const QHostAddress &sender, const QList<QHostAddress> &ownAddresses);
} // namespace LocalStopMessage
