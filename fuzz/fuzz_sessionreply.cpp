// Session-control replies: the stream of replies on the control connection,
// taken as the session takes them, and each body read as a SETUP reply's
// property list (both kinds) and as an OPTIONS reply. However the stream is
// cut, the replies are those of whole delivery up to the first refused one;
// no reply passes the caps. Waiting for one request's reply, the reader hands
// out only replies with its CSeq (or none), in the order of the stream, and
// skips the rest.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "session/sessioncontrolrequest.h"

using namespace SessionControlRequest;

namespace
{

QList<QByteArray> replies(const QList<QByteArray> &pieces, int expectedCseq = -1)
{
    QList<QByteArray> out;
    SessionReplyReader reader;
    SessionReplyReader::Reply reply;
    auto record = [&out](const SessionReplyReader::Reply &r) {
        FUZZ_CHECK(r.body.size() <= kReplyBodyLimit, "body past its cap");
        FUZZ_CHECK(r.raw.size() <= SessionReplyReader::kMaxMessageBytes, "reply past its cap");
        const SetupReply setup = parseSetupReply(r.body);
        const PortsReply ports = parsePortsReply(r.body);
        const OptionsReply options = parseOptionsReply(r.raw);
        FUZZ_CHECK(setup.width <= kMaxCastSide && setup.height <= kMaxCastSide &&
                       setup.frameRate <= kMaxFrameRate,
                   "SETUP values out of bounds");
        FUZZ_CHECK(options.width <= kMaxCastSide && options.frameRate <= kMaxFrameRate &&
                       options.bitrate <= kMaxBitrate,
                   "OPTIONS values out of bounds");
        FUZZ_CHECK(ports.dataPort >= 0 && ports.dataPort <= 65535, "port out of range");
        out << r.head + "|" + r.body + "|" + QByteArray::number(setup.hasParams) +
                   QByteArray::number(options.hasParams) + QByteArray::number(ports.dataPort);
    };
    for (const QByteArray &piece : pieces) {
        reader.append(piece);
        for (;;) {
            const SessionReplyReader::Step step = reader.take(expectedCseq, false, &reply);
            if (step == SessionReplyReader::Step::Refused) {
                out << "refused";
                return out;
            }
            if (step == SessionReplyReader::Step::NeedMore) {
                break;
            }
            record(reply);
        }
        FUZZ_CHECK(reader.buffered() <= SessionReplyReader::kMaxMessageBytes,
                   "more buffered than a message may hold");
    }
    // The peer closes: what is left is taken as far as it came.
    if (reader.take(expectedCseq, true, &reply) == SessionReplyReader::Step::Reply) {
        record(reply);
    }
    return out;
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
    const QList<QByteArray> all =
        input.sameWholeAndCut([](const QList<QByteArray> &pieces) { return replies(pieces); },
                              "the replies changed with a cut");
    // Those to CSeq 0 come in the same order as in the whole stream.
    const QList<QByteArray> current = replies(input.whole(), 0);
    int at = 0;
    for (const QByteArray &r : current) {
        while (at < all.size() && all.at(at) != r) {
            ++at;
        }
        FUZZ_CHECK(at < all.size(), "a reply to CSeq 0 that the stream does not hold");
        ++at;
    }
    return 0;
}
