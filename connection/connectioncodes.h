#pragma once

#include <QString>
#include <QStringList>

// What the user can type to reach a receiver, and how a code becomes an
// address. The receiver computes its codes with the same mapping and the
// offsets of protocolconstants.h.

// Every byte of the UTF-8 form is an ASCII digit (an empty text passes).
bool isDigitCode(const QString &text);
// Every byte of the UTF-8 form lies in 'A'..'z' (an empty text passes; the
// six signs between 'Z' and 'a' pass too).
bool isLetterCode(const QString &text);

// "c.d": the last two octets named by a PIN; "0.0" when it is no number.
QString pinCodeToIpTail(const QString &pin);
// "a.b.c.d": the address named by an upper-case letter code.
QString letterCodeToIp(const QString &code);
// The address for an 8-letter code, or for a 6-digit PIN in the network of
// the local address (its first two octets); empty for anything else.
QString connectCodeToIp(const QString &code, const QString &localAddress);

enum class TypedTextKind { LetterCode, Pin, Address, Invalid };

// The order the coordinator uses: 8 letters, then 6 digits, then a whole
// dotted-quad IPv4 literal. A code of 8 characters that holds one of the six
// signs between 'Z' and 'a' names no address and is invalid.
TypedTextKind classifyTypedText(const QString &text);

// Candidate addresses for a PIN, from the PC's local addresses in their
// order: for each, the PIN's address in its network (appended even when the
// list holds it already), then its ".1" address unless listed already.
QStringList pinCandidateAddresses(const QString &pin, const QStringList &localAddresses);
