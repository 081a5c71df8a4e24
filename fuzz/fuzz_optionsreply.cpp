// OPTIONS replies: the whole reply text (head and JSON body) as the session's
// keep-alive applies it, and the property-list readers on the same bytes
// taken as a body.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "session/sessioncontrolrequest.h"

using namespace SessionControlRequest;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const OptionsReply options = parseOptionsReply(bytes);
    if (options.hasParams) {
        FUZZ_CHECK(options.width <= kMaxCastSide && options.height <= kMaxCastSide, "size");
        FUZZ_CHECK(options.frameRate >= 1 && options.frameRate <= kMaxFrameRate, "frame rate");
        FUZZ_CHECK(options.bitrate <= kMaxBitrate, "bit rate");
    }
    parseSetupReply(bytes);
    parsePortsReply(bytes);
    return 0;
}
