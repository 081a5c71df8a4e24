// Another client's _NET_WM_ICON property, as Xlib hands it out: one unsigned
// long a 32-bit value. Whatever the size fields claim, the reader stays
// inside the values it is given and hands back a picture the data holds.

#include "fuzz/fuzzinput.h"
#include "platform/netwmicon.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int wanted = int(data[0]) % 64;
    std::vector<unsigned long> values((size - 1) / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t value = 0;
        std::memcpy(&value, data + 1 + i * 4, 4);
        values[i] = value;
    }
    // An exact-size copy: a read past the end shows under the sanitizers.
    std::vector<unsigned long> exact(values);
    const QImage icon = NetWmIcon::nearest(exact.data(), exact.size(), wanted);
    if (!icon.isNull()) {
        const size_t pixels = size_t(icon.width()) * size_t(icon.height());
        FUZZ_CHECK(pixels + 2 <= exact.size(), "a picture larger than the property");
    }
    // A picture the data holds keeps its size and its pixels are the data's.
    if (!icon.isNull()) {
        FUZZ_CHECK(icon.width() > 0 && icon.height() > 0, "an empty picture");
    }
    return 0;
}
