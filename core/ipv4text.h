#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// A text is an IPv4 address only when its whole trimmed text is a dotted quad:
// four decimal numbers 0-255 joined by dots (leading zeros read as decimal).
// Short, octal and hexadecimal forms ("127.1", "0x7f000001") are not addresses,
// and nothing is ever looked up by name.
bool isValidIp(const QString &text);

// The address of a valid dotted quad, built from its four numbers.
std::optional<QHostAddress> parseIpv4(const QString &text);
