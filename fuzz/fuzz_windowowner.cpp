// Another client's _NET_WM_PID and WM_CLIENT_MACHINE, as Xlib hands them
// out. The input is
//
//   byte 0      bit 0: a type other than the one asked for; bit 1: the
//               count's upper half all ones (a huge count)
//   byte 1      the format
//   bytes 2-5   the item count, little-endian
//   the rest    the items: for format 32 one unsigned long each 4 bytes, as
//               Xlib widens them; otherwise the bytes as they are
//
// Whatever the count claims, neither reader goes past the items it is given,
// and what they decode is a process number or a single host name the bytes
// hold.

#include "fuzz/fuzzinput.h"
#include "platform/windowownerproperty.h"

#include <cstring>
#include <vector>

namespace
{

constexpr unsigned long kCardinal = 6;
constexpr unsigned long kString = 31;
constexpr unsigned long kOther = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    const bool otherType = data[0] & 1;
    const int format = data[1];
    uint32_t low = 0;
    std::memcpy(&low, data + 2, 4);
    unsigned long count = low;
    if (data[0] & 2) {
        count |= ~0UL << 31 << 1;
    }
    const uint8_t *items = data + 6;
    const size_t itemBytes = size - 6;

    // Exact-size copies: a read past the end shows under the sanitizers.
    std::vector<unsigned long> longs(itemBytes / 4);
    for (size_t i = 0; i < longs.size(); ++i) {
        uint32_t value = 0;
        std::memcpy(&value, items + i * 4, 4);
        longs[i] = value;
    }
    std::vector<char> bytes(items, items + itemBytes);

    WindowOwnerProperty::Raw raw;
    raw.format = format;
    raw.count = count;
    if (format == 32) {
        raw.data = longs.empty() ? nullptr : longs.data();
        raw.bytes = longs.size() * sizeof(unsigned long);
    } else {
        raw.data = bytes.empty() ? nullptr : bytes.data();
        raw.bytes = bytes.size();
    }

    raw.type = otherType ? kOther : kCardinal;
    const qint64 pid = WindowOwnerProperty::processId(raw, kCardinal);
    FUZZ_CHECK(pid >= 0 && pid <= 0xffffffffLL, "a process number outside 32 bits");
    FUZZ_CHECK(pid == 0 || (!otherType && format == 32 && count >= 1 && !longs.empty()),
               "a process number from a property that holds none");
    FUZZ_CHECK(pid == 0 || pid == qint64(longs[0]), "a process number the items do not hold");

    raw.type = otherType ? kOther : kString;
    const QString machine = WindowOwnerProperty::clientMachine(raw, kString);
    FUZZ_CHECK(machine.isEmpty() || (!otherType && format == 8), "a host name of the wrong kind");
    FUZZ_CHECK(machine.size() <= 255 && size_t(machine.size()) <= itemBytes,
               "a host name longer than the property");
    FUZZ_CHECK(!machine.contains(QChar(0)), "a host name with a NUL inside");
    FUZZ_CHECK(machine.isEmpty() || machine.toLatin1() == QByteArray(bytes.data(), machine.size()),
               "a host name the bytes do not begin with");
    return 0;
}
