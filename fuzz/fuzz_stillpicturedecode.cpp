// A still picture as the receiver's fragments deliver it, through the
// bounded decode: whatever the bytes claim, nothing larger than the bound is
// decoded, and a result is either a picture or a refusal.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/stillpicturedecoder.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const StillPictureDecoder::Result result = StillPictureDecoder::decode(bytes);
    using Outcome = StillPictureDecoder::Outcome;
    FUZZ_CHECK((result.outcome == Outcome::Decoded) == !result.image.isNull(),
               "a picture without the decoded outcome, or the reverse");
    if (!result.image.isNull()) {
        FUZZ_CHECK(result.image.width() <= StillPictureDecoder::kMaxSide &&
                       result.image.height() <= StillPictureDecoder::kMaxSide,
                   "a picture above the bound was decoded");
    }
    return 0;
}
