// Moderator lines: the receiver's JSON objects on the moderator channel,
// handled by two Messengers that see the same text, one whole and one cut
// where the input says. They must report the same codes in the same order,
// input after input (their caches stay in step because the text is the same).

#include "connection/messenger.h"
#include "core/reportpacer.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

#include <QMetaObject>

namespace
{

struct Observed {
    explicit Observed(Messenger *messenger)
    {
        QObject::connect(messenger, QOverload<short>::of(&Messenger::signalCmd), messenger,
                         [this](short code) { codes << QString::number(code); });
        QObject::connect(messenger, QOverload<short, short>::of(&Messenger::signalCmd), messenger,
                         [this](short code, short value) {
                             codes << QStringLiteral("%1=%2").arg(code).arg(value);
                         });
        QObject::connect(messenger, QOverload<short, QString>::of(&Messenger::signalCmd), messenger,
                         [this](short code, const QString &value) {
                             codes << QString::number(code) + QLatin1Char('=') + value;
                         });
        QObject::connect(messenger, &Messenger::send, messenger,
                         [this](const QByteArray &line) { codes << QString::fromUtf8(line); });
    }
    QStringList codes;
};

// Not an address: the socket workers never connect, so only the text given
// here reaches the Messengers. Made once and kept until the process ends;
// their socket workers are stopped at once, so that no worker thread is
// still making a socket while exit() takes Qt's network globals down.
Messenger *s_whole = nullptr;
Messenger *s_split = nullptr;
Observed *s_wholeCodes = nullptr;
Observed *s_splitCodes = nullptr;

void deliver(Messenger *messenger, const QString &text)
{
    // The socket worker's queued call, made directly.
    QMetaObject::invokeMethod(messenger, "dealStateMessage", Qt::DirectConnection,
                              Q_ARG(QString, text), Q_ARG(qint64, 1000));
    // The lines are handled a bounded number a pass of the event loop; here,
    // with no loop and no timers, all at once.
    messenger->drainLines();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    // The two Messengers handle each input at different moments: a clock
    // that stands still paces them alike.
    ReportPacer::setClockSource([] { return qint64(1000); });
    s_whole = new Messenger(QStringLiteral("no-address"));
    s_split = new Messenger(QStringLiteral("no-address"));
    s_whole->dealDisconnect();
    s_split->dealDisconnect();
    s_wholeCodes = new Observed(s_whole);
    s_splitCodes = new Observed(s_split);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    // The socket worker decodes UTF-8 keeping a character that a read cuts,
    // so the text arrives as the whole text cut somewhere.
    const QString text = QString::fromUtf8(input.payload.constData(), input.payload.size());
    s_wholeCodes->codes.clear();
    s_splitCodes->codes.clear();
    deliver(s_whole, text);
    for (const QString &piece : input.scaledPieces(text)) {
        deliver(s_split, piece);
    }
    FUZZ_CHECK(s_wholeCodes->codes == s_splitCodes->codes, "the reports changed with a cut");
    return 0;
}
