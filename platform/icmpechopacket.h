#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// ICMP echo messages, built and matched without a socket.
//
//    0       8       16              31
//   +-------+-------+---------------+
//   | type  | code  |   checksum    |   type 8: request, 0: reply; code 0
//   +-------+-------+---------------+
//   |  identifier   |   sequence    |   big-endian
//   +---------------+---------------+
//   | payload ...                   |
//
// A raw socket delivers every datagram behind its IPv4 header (IHL x 4
// bytes, protocol at offset 9, source address at offset 12); an ICMP
// datagram socket delivers the ICMP message alone.
namespace IcmpEchoPacket
{
constexpr int kHeaderBytes = 8;
constexpr int kMinIpHeaderBytes = 20;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;

// The Internet checksum (ones' complement of the ones' complement sum).
uint16_t checksum(const uint8_t *data, size_t size);

// An echo request with its checksum filled in.
QByteArray buildRequest(uint16_t identifier, uint16_t sequence, const QByteArray &payload);

// What the reply to one request looks like. Addresses are in host order.
struct Expectation {
    uint32_t target = 0;
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    bool withIpHeader = false; // raw sockets
};

// True when the datagram (`size` bytes received from `sender`) is the echo
// reply to that request: type 0 from the target with our identifier and
// sequence number. Requests (our own, seen on loopback by a raw socket),
// other programs' replies, errors and anything short or malformed are not.
bool isAwaitedReply(const uint8_t *data, size_t size, uint32_t sender, const Expectation &expected);
} // namespace IcmpEchoPacket
