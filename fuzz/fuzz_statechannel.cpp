// The state channel's scan: the receiver's unframed text, read in pieces of
// any size. The stop word is found exactly when the bytes hold it, however
// they are cut, NUL bytes and broken UTF-8 around it included. Each piece is
// logged as the channel logs it: cut short, a few lines a second.

#include "core/unaskedbyteslog.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "session/stopmirrorscan.h"

namespace
{

bool scan(const QList<QByteArray> &pieces)
{
    StopMirrorScan scan;
    UnaskedBytesLog log("Receive command: ");
    bool seen = false;
    for (const QByteArray &piece : pieces) {
        log.note(piece);
        seen = scan.feed(StopMirrorScan::textOf(piece)) || seen;
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    const bool expected = input.payload.contains("STOP_MIRROR");
    FUZZ_CHECK(input.sameWholeAndCut(scan, "cut text misread") == expected, "text misread");
    return 0;
}
