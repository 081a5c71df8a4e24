// The single-instance message: what a second copy of the client writes on the
// guard's local socket, a connection header and then its message. The header
// is checked as its bytes arrive (each piece a read): the decision never
// changes once made and is the one that whole delivery gives. An accepted
// "startArg" message is read as launch arguments by the main window, and
// every "pin:" argument is logged without its code.

#include "core/secrettext.h"
#include "core/singleapplication.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "mainwindow/ovelaclientmain.h"

#include <QCoreApplication>

namespace
{

using Header = SingleApplication::ConnectionHeader;

// Kept until the process ends.
OvelaClientMain *s_window = nullptr;

Header readHeader(const QList<QByteArray> &pieces, const QString &key)
{
    QByteArray arrived;
    Header decided;
    for (const QByteArray &piece : pieces) {
        arrived += piece;
        const Header header = SingleApplication::readConnectionHeader(arrived, key);
        if (decided.result != Header::Incomplete) {
            FUZZ_CHECK(header.result == decided.result, "the header decision changed");
            continue;
        }
        decided = header;
    }
    return decided;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp(FuzzEnvironment::Application::Gui);
    s_window = new OvelaClientMain;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    const QString key = SingleApplication::instanceKeyName();
    const Header whole = readHeader(input.whole(), key);
    const Header split = readHeader(input.pieces(), key);
    FUZZ_CHECK(whole.result == split.result && whole.length == split.length,
               "the header read differently when cut");

    // Inputs without a valid header are messages by themselves as well, so
    // that the message reading is fuzzed without the header's checksum.
    QByteArray message =
        whole.result == Header::Accepted ? input.payload.mid(whole.length) : input.payload;
    if (!message.startsWith("startArg")) {
        return 0;
    }
    const int nul = message.indexOf('\0');
    if (nul >= 0) {
        message.truncate(nul);
    }
    const QString text = QString::fromUtf8(message);
    s_window->dealInstanceMessage(text);
    for (const QString &argument : text.split(QStringLiteral("&&"))) {
        if (argument.startsWith(QLatin1String("pin:"), Qt::CaseInsensitive)) {
            FUZZ_CHECK(redactPinArguments(argument) == argument.left(4) + QStringLiteral("***"),
                       "a pin code reached the log");
        }
    }
    // Timers that the messages armed run here, so they do not pile up.
    QCoreApplication::processEvents();
    return 0;
}
