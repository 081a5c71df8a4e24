// The kernel's neighbour table as the pinned-receiver fallback reads it: a
// file the kernel writes from what the network announced, so any bytes.

#include "core/ipv4text.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "platform/arptable.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const ArpTable table = ArpTable::parse(text);
    FUZZ_CHECK(table.entries().size() <= text.count('\n') + 1, "more entries than lines");
    for (const ArpTable::Entry &entry : table.entries()) {
        FUZZ_CHECK(isValidIp(entry.address), "an entry without a dotted quad");
        FUZZ_CHECK(entry.hardwareAddress.size() == 17 &&
                       entry.hardwareAddress == ArpTable::normaliseMac(entry.hardwareAddress) &&
                       !entry.hardwareAddress.contains(QLatin1Char('-')),
                   "a hardware address not normalised");
        const QString found = table.addressOf(entry.hardwareAddress.toLower());
        FUZZ_CHECK(!entry.complete || !found.isEmpty(), "a complete entry not found by its mac");
    }
    FUZZ_CHECK(table.addressOf(QString()).isEmpty(), "an empty mac found an address");
    return 0;
}
