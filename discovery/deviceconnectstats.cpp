/*
 * Turns connection statistics to and from a JSON text and judges receivers by them. A text goes
 * through parse into a table keyed by trimmed address; applySuccess changes one record and
 * serialise writes the table back as text. The file functions are thin wrappers that tie this pair
 * to one settings key. Nothing is kept between calls: the caller holds the table, passes the
 * current time in, and must write the table back for a change to last. tagFor builds on statFor,
 * isRecent and isFrequent, and changes nothing.
 */
#include "discovery/deviceconnectstats.h"

#include "core/jsontext.h"
#include "core/settingsfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
const QString kStatsKey = QStringLiteral("/other/deviceConnectStats");

// Truncation toward zero; a stored number beyond the 64-bit range is held at
// its end rather than converted out of range.
qint64 toMilliseconds(double value)
{
    // As a double this constant is 2^63, one more than the largest qint64, so the comparison below
    // has to be strict: the next smaller double still fits, 2^63 itself would not.
    constexpr double kLimit = 9223372036854775807.0;
    // Written as a negated comparison so that NaN, which fails any comparison, also leaves here
    // instead of reaching the cast.
    if (!(value > -kLimit)) {
        return std::numeric_limits<qint64>::min();
    }
    if (!(value < kLimit)) {
        return std::numeric_limits<qint64>::max();
    }
    return qint64(std::trunc(value));
}

// A count is taken over only when it is a whole number within 32 bits; 3.0 gives 3, while 2.5, "3"
// as a string, a missing member and 3000000000 all give 0. Negative whole numbers pass, which is
// why users of the count test for <= 0.
qint32 toCount(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max()) {
        return 0;
    }
    return qint32(number);
}
} // namespace

namespace DeviceConnectStats
{

DeviceConnectStatTable parse(const QString &text)
{
    DeviceConnectStatTable table;
    if (text.trimmed().isEmpty()) {
        return table;
    }
    QJsonParseError error{};
    const QJsonDocument document = parseJsonDocument(text.toUtf8(), &error);
    // Valid JSON with some other root, such as a single object, is treated like broken text.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return table;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        const QString ip = object.value(QLatin1String("ip")).toString().trimmed();
        if (ip.isEmpty()) {
            continue;
        }
        DeviceConnectStat stat;
        const QJsonValue last = object.value(QLatin1String("lastSuccessMs"));
        // A missing or non-numeric time becomes 0, which isRecent and serialise read as no
        // success; the rest of the record is kept.
        stat.lastSuccessMs = last.isDouble() ? toMilliseconds(last.toDouble()) : 0;
        stat.successCount = toCount(object.value(QLatin1String("successCount")));
        stat.name = object.value(QLatin1String("name")).toString();
        table.insert(ip, stat);
    }
    return table;
}

QString serialise(const DeviceConnectStatTable &table, bool onlyUsed)
{
    QJsonArray array;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const DeviceConnectStat &stat = it.value();
        // An entry is dropped only when both values are unused; a record with a count of 0 but a
        // stored time stays.
        if (onlyUsed && stat.successCount <= 0 && stat.lastSuccessMs <= 0) {
            continue;
        }
        // QJsonObject keeps its keys sorted, which is the stored member order.
        QJsonObject object;
        object.insert(QLatin1String("ip"), it.key());
        // JSON numbers are doubles, exact for whole numbers up to 2^53, far above present-day
        // milliseconds since the epoch (about 1.7e12).
        object.insert(QLatin1String("lastSuccessMs"), double(stat.lastSuccessMs));
        object.insert(QLatin1String("name"), stat.name);
        object.insert(QLatin1String("successCount"), stat.successCount);
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

DeviceConnectStatTable readFile()
{
    return parse(SettingsFiles::readKivrun(kStatsKey, QString()).toString());
}

void writeFile(const DeviceConnectStatTable &table, bool onlyUsed)
{
    SettingsFiles::writeKivrun(kStatsKey, serialise(table, onlyUsed));
}

DeviceConnectStat statFor(const DeviceConnectStatTable &table, const QString &ip)
{
    const QString key = ip.trimmed();
    if (key.isEmpty()) {
        return DeviceConnectStat();
    }
    return table.value(key);
}

bool applySuccess(DeviceConnectStatTable &table, const QString &ip, const QString &name,
                  qint64 nowMs)
{
    const QString key = ip.trimmed();
    if (key.isEmpty()) {
        return false;
    }
    // An unknown address yields a default record, so a first success is stored with a count of 1.
    DeviceConnectStat stat = table.value(key);
    stat.successCount += 1;
    stat.lastSuccessMs = nowMs;
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty()) {
        stat.name = trimmedName;
    }
    table.insert(key, stat);
    return true;
}

bool isRecent(const DeviceConnectStat &stat, qint64 nowMs)
{
    // The test for > 0 comes first: it rules out 0 and also keeps the subtraction from overflowing
    // on a time held at the 64-bit minimum. An age of exactly 86400000 ms still counts, 86400001
    // does not, and a future time gives a negative age, which passes.
    return stat.lastSuccessMs > 0 && nowMs - stat.lastSuccessMs <= kRecentMs;
}

bool isFrequent(const DeviceConnectStatTable &table, const QString &ip)
{
    const QString key = ip.trimmed();
    if (key.isEmpty()) {
        return false;
    }
    struct Entry {
        QString ip;
        qint32 count;
        qint64 lastMs;
    };
    std::vector<Entry> entries;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // Receivers with one or two successes are left out before ranking, so a short history may
        // have fewer than three frequent receivers, or none.
        if (it.value().successCount > 2) {
            entries.push_back({it.key(), it.value().successCount, it.value().lastSuccessMs});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.count != b.count) {
            return a.count > b.count;
        }
        return a.lastMs > b.lastMs;
    });
    // With counts 9, 7, 5 and 5, the third place goes to whichever of the last two connected
    // later.
    const size_t top = std::min<size_t>(3, entries.size());
    for (size_t i = 0; i < top; ++i) {
        if (entries[i].ip == key) {
            return true;
        }
    }
    return false;
}

DeviceTag tagFor(const DeviceConnectStatTable &table, const QString &ip, qint64 nowMs)
{
    const DeviceConnectStat stat = statFor(table, ip);
    if (stat.successCount <= 0) {
        return DeviceTagNone;
    }
    // Recent is tested before frequent, so a receiver that is both shows as recent and the sort in
    // isFrequent is skipped.
    if (isRecent(stat, nowMs)) {
        return DeviceTagRecent;
    }
    return isFrequent(table, ip) ? DeviceTagFrequent : DeviceTagNone;
}

void recordInFile(const QString &ip, const QString &name, qint64 nowMs)
{
    // Tested before the file is touched, so a blank address causes neither a read nor a rewrite.
    if (ip.trimmed().isEmpty()) {
        return;
    }
    DeviceConnectStatTable table = readFile();
    applySuccess(table, ip, name, nowMs);
    writeFile(table, false);
}

} // namespace DeviceConnectStats
