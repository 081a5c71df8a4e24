// Datagrams of the local stop channel (UDP 48700), as any local program may
// send them: the NUL cut, the line split, the JSON reading and the log lines
// of every kind of line. A datagram arrives whole, so there are no cuts.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "localservers/localstopmessage.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(size));
    const QStringList accepted = LocalStopMessage::handleDatagram(datagram);
    const int nul = datagram.indexOf('\0');
    const QByteArray text = nul < 0 ? datagram : datagram.left(nul);
    FUZZ_CHECK(accepted.size() <= text.count('\n') + 1, "more requests than lines");
    return 0;
}
