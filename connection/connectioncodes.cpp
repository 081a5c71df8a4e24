/*
 * Maps what a person types to IPv4 addresses by plain arithmetic, with no network access and no
 * stored state. classifyTypedText picks the kind of text first, and the matching decoder then
 * turns a letter code into a full address or a PIN into its last two octets. A PIN lacks the
 * network part, so pinCandidateAddresses joins it to the networks of the PC's local addresses.
 */
#include "connection/connectioncodes.h"

#include "connection/protocolconstants.h"
#include "core/ipv4text.h"
#include "core/loghub.h"

#include <cstdint>

bool isDigitCode(const QString &text)
{
    // A non-ASCII character becomes bytes outside the digit range whether char is signed or not,
    // so digits of other scripts fail.
    for (const char c : text.toUtf8()) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isLetterCode(const QString &text)
{
    for (const char c : text.toUtf8()) {
        if (c < 'A' || c > 'z') {
            return false;
        }
    }
    return true;
}

QString pinCodeToIpTail(const QString &pin)
{
    bool ok = false;
    const int n = pin.toInt(&ok, 10);
    if (!ok) {
        // The PIN is a secret: only its length goes to the log.
        LOG_DEBUG() << "the pincode is unable,pincode::"
                    << "*** length" << pin.size();
        return QStringLiteral("0.0");
    }
    const std::int64_t v = std::int64_t(ProtocolConstants::kPinCodeOffset) - n;
    // The remainder of a negative number is negative in C++, so 65536 is added before the second
    // remainder. With v = -1 this gives 65535, hence "255.255".
    const std::int64_t low = ((v % 65536) + 65536) % 65536;
    return QStringLiteral("%1.%2").arg(low / 256).arg(low % 256);
}

QString letterCodeToIp(const QString &code)
{
    std::int64_t v = 0;
    for (const QChar c : code) {
        v = v * 26 + (c.unicode() - 'A');
    }
    // Eight base-26 digits exceed 32 bits, so the difference is cut to its low 32 bits, wrapping
    // modulo 2^32. "AAAAAAAB" gives v = 1, the address just below the offset.
    const std::uint32_t t = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(ProtocolConstants::kLetterCodeOffset - v));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(t >> 24)
        .arg((t >> 16) & 0xff)
        .arg((t >> 8) & 0xff)
        .arg(t & 0xff);
}

QString connectCodeToIp(const QString &code, const QString &localAddress)
{
    if (code.size() == 8 && isLetterCode(code)) {
        // The decoder subtracts 'A', so a lower-case 'a' would count as 32 instead of 0.
        return letterCodeToIp(code.toUpper());
    }
    if (code.size() == 6 && isDigitCode(code)) {
        const QStringList parts = localAddress.split(QLatin1Char('.'));
        if (parts.size() > 3) {
            return parts.at(0) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') +
                   pinCodeToIpTail(code);
        }
    }
    return QString();
}

TypedTextKind classifyTypedText(const QString &text)
{
    if (text.size() == 8 && isLetterCode(text)) {
        // '[' .. '`' are not in the alphabet: such a code names no address.
        for (const QChar c : text.toUpper()) {
            if (c < QLatin1Char('A') || c > QLatin1Char('Z')) {
                return TypedTextKind::Invalid;
            }
        }
        return TypedTextKind::LetterCode;
    }
    if (text.size() == 6 && isDigitCode(text)) {
        return TypedTextKind::Pin;
    }
    if (isValidIp(text)) {
        return TypedTextKind::Address;
    }
    return TypedTextKind::Invalid;
}

QStringList pinCandidateAddresses(const QString &pin, const QStringList &localAddresses)
{
    QStringList candidates;
    for (const QString &local : localAddresses) {
        const QStringList parts = local.split(QLatin1Char('.'));
        if (parts.size() <= 3) {
            continue; // contributes an empty text, which no connection could use
        }
        candidates.append(connectCodeToIp(pin, local));
        const QString gateway = parts.at(0) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') +
                                parts.at(2) + QStringLiteral(".1");
        if (!candidates.contains(gateway)) {
            candidates.append(gateway);
        }
    }
    return candidates;
}
