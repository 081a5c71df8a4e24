// Control lines: what a local program sends the control service, cut into
// lines by the framer, whole and in the pieces the input says, and each line
// read as the dispatcher reads it. Every line stays within the limit and
// holds neither a line feed nor a NUL; what the framer hands out, with what
// it still holds, is exactly what was sent (up to each piece's first NUL,
// line feeds removed) unless a line overflowed.

#include "controlservice/apimessagehandler.h"
#include "controlservice/controllineframer.h"
#include "core/jsontext.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

#include <QJsonObject>

namespace
{

void readLines(const QList<QByteArray> &pieces)
{
    ControlLineFramer framer;
    QByteArray sent;
    QByteArray handedOut;
    for (const QByteArray &piece : pieces) {
        const int nul = piece.indexOf('\0');
        sent += nul < 0 ? piece : piece.left(nul);
        for (const QByteArray &line : framer.take(piece)) {
            FUZZ_CHECK(line.size() <= ControlLineFramer::kMaxLineBytes, "a line past the limit");
            FUZZ_CHECK(!line.contains('\n') && !line.contains('\0'), "a line feed or NUL kept");
            handedOut += line;
            const QJsonDocument document = parseJsonDocument(line);
            if (document.isObject()) {
                const QJsonObject object = document.object();
                ApiMessageHandler::commandMap(object);
                ApiMessageHandler::loggableLine(line, object);
            }
        }
    }
    if (!framer.overflowed()) {
        sent.replace('\n', QByteArray());
        FUZZ_CHECK(handedOut.size() + framer.pendingBytes() == sent.size(), "bytes lost or added");
        FUZZ_CHECK(sent.startsWith(handedOut), "bytes changed");
    }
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
    readLines(input.whole());
    readLines(input.pieces());
    return 0;
}
