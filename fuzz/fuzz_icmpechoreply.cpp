// Datagrams as an ICMP socket hands them over, raw (behind an IP header) and
// bare, through the echo reply matcher.

#include "platform/icmpechopacket.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IcmpEchoPacket::Expectation expected;
    expected.target = 0x7f000001;
    expected.identifier = 0x1234;
    expected.sequence = 1;
    for (bool withIpHeader : {false, true}) {
        expected.withIpHeader = withIpHeader;
        IcmpEchoPacket::isAwaitedReply(data, size, expected.target, expected);
    }
    IcmpEchoPacket::checksum(data, size);
    return 0;
}
