// Heartbeat replies: a stream of HTTP-style replies read with the reply
// parser as the heartbeat reads them, one parser a reply, and the receiver's
// command taken from each JSON body. However the stream is cut, the replies,
// their bodies and their commands are those of whole delivery, up to and
// including the first refused one (after which the heartbeat drops what is
// buffered, which depends on the cut).

#include "connection/httprequest.h"
#include "core/jsontext.h"
#include "fuzz/chunkeddevice.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

#include <QJsonObject>
#include <QVariant>

#include <memory>

namespace
{

QList<QByteArray> replies(const QList<QByteArray> &pieces)
{
    QList<QByteArray> out;
    ChunkedDevice socket;
    std::unique_ptr<HttpRequest> reply;
    for (const QByteArray &piece : pieces) {
        socket.deliver(piece);
        while (socket.bytesAvailable() > 0) {
            if (!reply) {
                reply = std::make_unique<HttpRequest>();
            }
            const qint64 before = socket.bytesAvailable();
            reply->readFromSocket(&socket);
            const RequestState state = reply->getStatus();
            if (state == Aborted) {
                out << "aborted";
                return out;
            }
            if (state == Complete) {
                const QByteArray body = reply->getBody();
                FUZZ_CHECK(body.size() <= HttpRequest::kMaxMessageBytes, "body past the limit");
                const QJsonDocument document = parseJsonDocument(body);
                const int command =
                    document.object().value(QStringLiteral("command")).toVariant().toInt();
                out << body + " -> " + QByteArray::number(command) + " | " +
                           reply->getHeader("CSeq");
                reply.reset();
            } else {
                FUZZ_CHECK(socket.bytesAvailable() < before, "the parser read nothing");
            }
        }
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
    input.sameWholeAndCut(replies, "the replies changed with a cut");
    return 0;
}
