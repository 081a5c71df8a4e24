/*
 * Builds requests in a zero-filled buffer of fixed size, so every byte that is not written goes
 * out as zero; the probe is simply a request of kind 0.
 */
#include "discovery/discoveryprobe.h"

#include "discovery/discoveryconstants.h"

#include <cstring>

namespace DiscoveryProbe
{

namespace
{
constexpr int kLengthOffset = 12;
constexpr int kTextOffset = 20;
static_assert(kTextOffset + kMaxTextLength == kSize, "the text ends with the request");

// Shifting makes the byte order independent of the host: 13 becomes 00 00 00 0D.
void putBigEndian(char *at, quint32 value)
{
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}
} // namespace

QByteArray bytes()
{
    return request(0, QByteArray(DiscoveryConstants::kProbeText));
}

QByteArray request(quint32 kind, const QByteArray &text)
{
    // Cutting first bounds the copy, and the length word then gives the cut size.
    const QByteArray fitted = text.left(kMaxTextLength);
    QByteArray datagram(kSize, '\0');
    putBigEndian(datagram.data(), kind);
    putBigEndian(datagram.data() + kLengthOffset, quint32(fitted.size()));
    std::memcpy(datagram.data() + kTextOffset, fitted.constData(), size_t(fitted.size()));
    return datagram;
}

} // namespace DiscoveryProbe
