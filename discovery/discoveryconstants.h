#pragma once

#include <QtGlobal>

#include <cstdint>

// Values of the discovery protocols that this client and the receivers must
// agree on. Each one MUST equal the receivers' value: changing one here
// without changing the receivers hides every receiver from the list.
namespace DiscoveryConstants
{

// Broadcast discovery: probes go out to, and replies come back to, this port.
constexpr quint16 kDiscoveryPort = 48689;

// The text of the probe (bytes 20..32, no terminator).
constexpr char kProbeText[] = "FindZirvolith";

// The word that every receiver reply contains; replies without it are not
// from a receiver (case-sensitive).
constexpr char kReplyBoxWord[] = "Zirvolith";

// Multicast DNS groups and port.
constexpr char kMdnsGroupIpv4[] = "224.0.0.251";
constexpr char kMdnsGroupIpv6[] = "ff02::fb";
constexpr quint16 kMdnsPort = 5353;

// The receiver family's marker: 64 hexadecimal digits that the receivers
// place in their multicast DNS announcements. Only announcements that carry
// it are taken; it must equal the receivers' marker byte for byte.
constexpr char kReceiverFamilyMarker[] =
    "ccdd7abf3d9bab4ba2f041a7e6bd334e8602c194221110944b1739446467847b";
static_assert(sizeof(kReceiverFamilyMarker) == 65, "the marker is 64 characters");

// The service whose instance names carry a receiver's friendly name.
constexpr char kRaopServiceLabel[] = "_raop";

} // namespace DiscoveryConstants
