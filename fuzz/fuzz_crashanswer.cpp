// The crash-report endpoint's answer: a JSON object whose "status" says
// whether the report was accepted.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "platform/crashinfor.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const CrashInfor::Answer answer = CrashInfor::readAnswer(body);
    if (answer == CrashInfor::Answer::Accepted) {
        FUZZ_CHECK(body.contains("OK"), "accepted without an OK");
    }
    return 0;
}
