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
//
// Every request to the receiver's UDP 48689 has this layout; the word at 0
// (big-endian) names the request: 0 for the probe, 26 for a screen picture.
namespace DiscoveryProbe
{
constexpr int kSize = 50;
constexpr int kMaxTextLength = 30; // bytes 20 to 49
QByteArray bytes();
// The request of `kind` with `text` (at most kMaxTextLength bytes; a longer
// text is cut there).
QByteArray request(quint32 kind, const QByteArray &text);
} // namespace DiscoveryProbe
