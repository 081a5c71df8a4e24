// The virtual-display driver's state file (key=value lines in the user's
// runtime folder) as the display topology reads it: a file another process
// writes, so any bytes at all.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "platform/virtualdisplayprotocol.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const VirtualDisplayProtocol::DriverState state = VirtualDisplayProtocol::parseState(text);
    // Counted in characters: a byte that is no UTF-8 becomes a replacement
    // character, three bytes once written as UTF-8 again, but never more
    // than one character.
    FUZZ_CHECK(state.device.size() <= 4096 && state.monitor.size() <= 4096,
               "a value longer than the bytes read");
    // Only the first 4096 bytes count: what follows them changes nothing.
    if (size > 4096) {
        const VirtualDisplayProtocol::DriverState first =
            VirtualDisplayProtocol::parseState(text.left(4096));
        FUZZ_CHECK(first.pid == state.pid && first.x == state.x && first.y == state.y &&
                       first.width == state.width && first.height == state.height &&
                       first.plugged == state.plugged && first.device == state.device &&
                       first.monitor == state.monitor,
                   "bytes past the limit were read");
    }
    return 0;
}
