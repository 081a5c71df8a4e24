#include "discovery/discoveryprobe.h"

#include "discovery/discoveryconstants.h"

#include <cstring>

namespace DiscoveryProbe
{

QByteArray bytes()
{
    constexpr int kLengthOffset = 12;
    constexpr int kTextOffset = 20;
    constexpr int kTextLength = sizeof(DiscoveryConstants::kProbeText) - 1;
    static_assert(kTextOffset + kTextLength <= kSize, "the probe text fits the probe");

    QByteArray probe(kSize, '\0');
    probe[kLengthOffset + 3] = char(kTextLength);
    std::memcpy(probe.data() + kTextOffset, DiscoveryConstants::kProbeText, kTextLength);
    return probe;
}

} // namespace DiscoveryProbe
