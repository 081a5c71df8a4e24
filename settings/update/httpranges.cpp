/*
 * Turns raw header values into numbers and version names, with a fixed answer for whatever does
 * not parse. Every number goes through parseDigits, so signs, inner blanks and oversized values
 * are refused alike. validator() tries the entity tag first and falls back to the date.
 */
#include "settings/update/httpranges.h"

namespace HttpRanges
{
namespace
{
constexpr qint64 kMaxLength = qint64(1) << 62;

// A run of decimal digits as a number below kMaxLength; -1 otherwise.
qint64 parseDigits(const QByteArray &digits)
{
    if (digits.isEmpty() || digits.size() > 19) {
        return -1;
    }
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        // Checked before the step, which would overflow on 19 digits.
        const int digit = c - '0';
        // The largest value let through is 4611686018427387903: before its last digit the value is
        // 461168601842738790, exactly the bound for 3, while a final 4 lowers the bound by one and
        // is refused.
        if (value > (kMaxLength - 1 - digit) / 10) {
            return -1;
        }
        value = value * 10 + digit;
    }
    return value;
}
} // namespace

bool acceptsByteRanges(const QByteArray &value)
{
    return value.trimmed().toLower() == "bytes";
}

qint64 parseContentLength(const QByteArray &value)
{
    return qMax<qint64>(0, parseDigits(value.trimmed()));
}

qint64 parseContentRangeStart(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (text.size() < 6 || text.left(6).toLower() != "bytes ") {
        return -1;
    }
    const QByteArray spec = text.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    const int slash = spec.indexOf('/');
    // For "100-499/500" dash is 3 and slash is 7; a missing FIRST, LAST or separator fails here.
    if (dash <= 0 || slash <= dash + 1) {
        return -1;
    }
    const qint64 first = parseDigits(spec.left(dash));
    const qint64 last = parseDigits(spec.mid(dash + 1, slash - dash - 1));
    const QByteArray total = spec.mid(slash + 1);
    if (first < 0 || last < first) {
        return -1;
    }
    if (total != "*") {
        const qint64 length = parseDigits(total);
        // An unreadable total is -1 and fails here too, as last is at least 0.
        if (length <= last) {
            return -1;
        }
    }
    return first;
}
namespace
{
bool isPlainText(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > kMaxValidatorBytes) {
        return false;
    }
    for (char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test.
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}
} // namespace

bool isEntityTag(const QByteArray &value)
{
    return value.size() >= 2 && value.startsWith('"') && value.endsWith('"') &&
           value.count('"') == 2 && isPlainText(value);
}

QByteArray validator(const QByteArray &etag, const QByteArray &lastModified)
{
    const QByteArray tag = etag.trimmed();
    if (isEntityTag(tag)) {
        return tag;
    }
    const QByteArray date = lastModified.trimmed();
    return isPlainText(date) && !date.contains('"') ? date : QByteArray();
}

} // namespace HttpRanges
