#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <string>

// Ethernet frames as another machine on the link writes them, with whatever
// sender address it likes (tests/support/peernamespace.h puts such a machine
// beside the test's namespace).
namespace Frames
{
using Mac = std::array<uint8_t, 6>;

// A frame holding one UDP datagram from `source` to `destination` (both
// IPv4 or both IPv6, in their text forms), checksums filled in.
QByteArray datagram(const Mac &to, const Mac &from, const char *source, const char *destination,
                    uint16_t port, const QByteArray &payload);
// Sends raw frames out of `device`, in the calling thread's namespace; an
// empty text on success.
std::string send(const char *device, const QList<QByteArray> &frames);
// The hardware address of `device` in the calling thread's namespace.
Mac macOf(const char *device);
} // namespace Frames
