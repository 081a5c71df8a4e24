// The device list's stored texts as "Kivrun.ini" hands them back: the
// connection statistics (JSON) and the typed-address history ("&" and "^"
// separated), each read and written again; what was read must read the same
// the second time.

#include "discovery/deviceconnectstats.h"
#include "discovery/ipconnectdatahelper.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// JSON numbers are read as doubles, which hold every whole number exactly only up to 2^53; a time
// beyond that may come back rounded.
constexpr qint64 kExactDouble = qint64(1) << 53;

void checkStats(const QString &text)
{
    const DeviceConnectStatTable table = DeviceConnectStats::parse(text);
    const DeviceConnectStatTable again =
        DeviceConnectStats::parse(DeviceConnectStats::serialise(table, false));
    if (again.size() != table.size()) {
        std::abort();
    }
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // A key lost on the way gives a default-constructed entry here, so its fields are compared
        // against defaults.
        const DeviceConnectStat back = again.value(it.key());
        // Both ends are excluded because 2^53 + 1 rounds to 2^53; outside the range only the count
        // and name must match.
        const bool exactTime =
            it->lastSuccessMs > -kExactDouble && it->lastSuccessMs < kExactDouble;
        if (back.successCount != it->successCount || back.name != it->name ||
            (exactTime && back.lastSuccessMs != it->lastSuccessMs)) {
            std::abort();
        }
    }
}

void checkHistory(const QString &text)
{
    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    history->string2List(text);
    // Held by value, so the second string2List on the same shared instance cannot change it.
    const QList<IPConnectData> list = history->connectDataList();
    history->string2List(history->list2String());
    const QList<IPConnectData> again = history->connectDataList();
    // Equal sizes keep again[i] in range below.
    if (again.size() != list.size()) {
        std::abort();
    }
    for (int i = 0; i < list.size(); ++i) {
        if (again[i].ip != list[i].ip || again[i].name != list[i].name ||
            again[i].time != list[i].time) {
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The cap of 1048576 bytes applies before the narrowing to int; malformed UTF-8 decodes to
    // replacement characters.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(qMin<size_t>(size, 1 << 20)));
    checkStats(text);
    checkHistory(text);
    return 0;
}
