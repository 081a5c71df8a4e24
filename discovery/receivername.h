#pragma once

#include <QString>

// How long a receiver's announced name may be. A receiver's name is a few
// dozen characters; anything on the LAN can announce a name as long as a
// datagram, and every row shapes, collates and elides its whole name on the
// window's thread, so a name is bounded where a reader takes it from the
// bytes, and a record whose name is past the bound is refused whole (no
// receiver ever announces such a name: a cut one would only stand for a
// receiver that is not there).
//
// Two bounds: characters (code points), and combining marks within one
// grapheme, which no elision can cut, so a letter under thousands of marks
// is drawn and shaped whole on every paint of its row.
namespace ReceiverName
{
constexpr int kMaxCharacters = 128;
constexpr int kMaxMarksPerGrapheme = 8;

// Whether a name keeps within both bounds (an empty name does).
bool fits(const QString &name);
} // namespace ReceiverName
