#pragma once

#include <QByteArray>

#include <cstdint>

// The binary property lists of SETUP and TEARDOWN bodies. A body is refused
// before libplist reads it when reading would expand it (shared references)
// or it is not a well-formed binary property list. Then, and for a missing
// key or a node of another type, the value reads as 0.
namespace SetupPlist
{
struct Stream {
    uint64_t type = 0;
    uint64_t dataPort = 0;
    uint64_t controlPort = 0;
    uint64_t audioFormat = 0;
};

// The first element of the root dictionary's "streams" array.
Stream readFirstStream(const char *body, int length);

// {"streams": [{"type": type, "dataPort": dataPort}]}, with "controlPort"
// after "dataPort" when withControlPort is set; binary form.
QByteArray streamsReply(uint64_t type, uint64_t dataPort, bool withControlPort,
                        uint64_t controlPort);
} // namespace SetupPlist
