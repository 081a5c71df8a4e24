// Datagrams of the local stop channel (UDP 48700), as any local program may
// send them: the NUL cut, the line split, the JSON reading and the log lines
// of every kind of line.

#include "core/loghub.h"
#include "localservers/localstopmessage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every log line is built, as in the client (no destination is needed).
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(size));
    const QStringList accepted = LocalStopMessage::handleDatagram(datagram);
    // One entry at most for each line.
    if (accepted.size() > datagram.count('\n') + 1) {
        __builtin_trap();
    }
    return 0;
}
