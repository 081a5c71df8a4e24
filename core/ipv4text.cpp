/*
 * One strict parse serves both functions: a pattern admits just four groups of one to three
 * digits, and the loop then refuses a group above 255.
 */
#include "core/ipv4text.h"

#include <QRegularExpression>

std::optional<QHostAddress> parseIpv4(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    quint32 address = 0;
    for (int i = 1; i <= 4; ++i) {
        const int part = match.captured(i).toInt();
        if (part > 255) {
            return std::nullopt;
        }
        address = (address << 8) | quint32(part);
    }
    return QHostAddress(address);
}

bool isValidIp(const QString &text)
{
    return parseIpv4(text).has_value();
}
