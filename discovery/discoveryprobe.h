#pragma once

#include <QByteArray>

// The broadcast probe, 50 bytes:
//
//   offset  0            12            16      20                33      50
//           +------------+-------------+-------+-----------------+-------+
//           | 12 x 00    | 00 00 00 0D | 4 x 00| "FindZirvolith"  |17 x 00|
//           +------------+-------------+-------+-----------------+-------+
//
// The word at 12 is big-endian 13, the length of the text. A probe begins
// with a zero byte, so a probe read back as a reply yields empty text.
namespace DiscoveryProbe
{
constexpr int kSize = 50;
QByteArray bytes();
} // namespace DiscoveryProbe
