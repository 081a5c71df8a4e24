// The camera service's availability replies: every piece is what one read
// delivered. The first is the check right after connecting, the others are
// periodic checks. Whatever the bytes, a report is only made on a change
// (after the first), and the state follows the last reply that said "1" or
// "0".

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/camerapromonitor.h"

using CameraAvailabilityReply::Tracker;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    Tracker tracker;
    bool first = true;
    for (const QByteArray &piece : input.pieces()) {
        const QString text = CameraAvailabilityReply::replyText(piece);
        FUZZ_CHECK(!text.contains(QChar(0)), "the reply ran past its zero byte");
        FUZZ_CHECK(text.size() <= piece.size(), "the reply is longer than its bytes");
        const std::optional<bool> said = CameraAvailabilityReply::availability(text);
        if (first) {
            FUZZ_CHECK(tracker.firstCheck(text) == said.value_or(false),
                       "the first check reported another availability");
            first = false;
            continue;
        }
        const bool before = tracker.available();
        const std::optional<bool> report = tracker.periodicCheck(text);
        FUZZ_CHECK(tracker.lastReply() == text, "the last reply was not kept");
        FUZZ_CHECK(tracker.available() == said.value_or(before), "the state left the reply");
        FUZZ_CHECK(report.has_value() == (tracker.available() != before),
                   "a report without a change, or a change without a report");
    }
    return 0;
}
