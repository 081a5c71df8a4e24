// Text-channel replies: one reply gathered from its pieces, of each kind.
// Whatever the cut, a reply that reads as its keyword or as one JSON object
// when it arrives whole reads the same when it arrives in pieces; and no
// reply past the cap is ever taken.

#include "connection/receivertextchannel.h"
#include "connection/serverinfo.h"
#include "core/jsontext.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

using ReceiverTextChannel::ReplyCollector;
using ReceiverTextChannel::ReplyKind;

namespace
{

QString collect(ReplyKind kind, const QString &keyword, const QList<QByteArray> &pieces)
{
    ReplyCollector reply(kind, keyword);
    for (const QByteArray &piece : pieces) {
        if (reply.isComplete()) {
            break; // the rest is a late tail, dropped by the next command
        }
        reply.append(piece);
    }
    // A byte decodes to at most one UTF-16 unit (broken UTF-8 to one
    // replacement character, which takes three bytes once encoded again).
    FUZZ_CHECK(reply.receivedBytes() <= ReceiverTextChannel::kMaxReplyBytes || reply.isRefused(),
               "a reply past the cap was taken");
    FUZZ_CHECK(reply.text().size() <= ReceiverTextChannel::kMaxReplyBytes,
               "a reply past the cap was taken");
    return reply.text();
}

QByteArray objectText(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = parseJsonDocument(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QByteArray();
    }
    return document.toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input = FuzzInput::parse(data, size);
    if (input.payload.isEmpty()) {
        return 0;
    }
    // The first payload byte picks the kind of reply the exchange waits for.
    const ReplyKind kind = ReplyKind(input.takeFirstByte() % 3);
    const QString keyword = QStringLiteral("success");

    const QString whole = collect(kind, keyword, input.whole());
    const QString split = collect(kind, keyword, input.pieces());
    switch (kind) {
    case ReplyKind::Any:
        break;
    case ReplyKind::Keyword:
        if (whole.contains(keyword)) {
            FUZZ_CHECK(split.contains(keyword), "the keyword was lost to a cut");
        }
        break;
    case ReplyKind::JsonObject: {
        const QByteArray object = objectText(whole);
        if (!object.isEmpty()) {
            FUZZ_CHECK(objectText(split) == object, "the JSON reply changed with a cut");
        }
        parseServerInfo(split);
        break;
    }
    }
    return 0;
}
