#pragma once

#include <QString>

#include <cstddef>

// Reads the two properties that tell which process made a window:
// _NET_WM_PID (one CARDINAL of format 32) and WM_CLIENT_MACHINE (a STRING of
// format 8, the host name, without a terminator). Any client may write
// anything there: the type, the format and the item count are checked
// against the bytes actually handed over, and nothing is read beyond them.
namespace WindowOwnerProperty
{
// One property as XGetWindowProperty hands it out. Items of format 32 are C
// longs (the upper half on 64-bit systems carries nothing), of format 8
// bytes; `bytes` is the length of `data` that may be read.
struct Raw {
    unsigned long type = 0;
    int format = 0;
    unsigned long count = 0;
    const void *data = nullptr;
    size_t bytes = 0;
};

// The process number the window names, or 0 when the property is not one
// CARDINAL of format 32 (`cardinal` is the server's atom of that type).
qint64 processId(const Raw &property, unsigned long cardinal);
// The host name the window names, or an empty text when the property is not
// a STRING of format 8 (`string` is the server's atom of that type) or holds
// no single name: NUL bytes at its end are dropped, one inside it makes a
// list, which names no host.
QString clientMachine(const Raw &property, unsigned long string);
// Whether a window that names `processId` on `clientMachine` is this
// process's: a process number names a process only on the machine that
// names it, and a window that names none is another program's.
bool namesThisProcess(qint64 processId, const QString &clientMachine);
} // namespace WindowOwnerProperty
