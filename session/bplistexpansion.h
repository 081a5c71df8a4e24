#pragma once

#include <QByteArray>

// libplist's binary reader copies an object every time it is referred to, so
// a small binary property list whose arrays each refer twice to the next
// grows into 2^levels nodes (a 226-byte reply: 14 GB). Before a receiver's
// property list is handed to plist_from_bin, the nodes that reading would
// make are counted here, one per reference, without building any.
//
//   "bplist00" | objects ... | offset table | trailer (32 bytes):
//   6 unused, offset size, reference size, object count (8, big-endian),
//   root object (8), offset table position (8)
//
// An array (0xA), set (0xC) or dictionary (0xD) object refers to its items
// (a dictionary to its keys, then its values) by index into the offset table.
namespace BinaryPlistExpansion
{

// SETUP replies hold about a dozen objects.
constexpr int kMaxObjects = 512;

// The number of nodes reading bytes would make, or -1 when that is more than
// maxObjects, when a reference leads back to an object that contains it, or
// when the layout is not a well-formed binary property list (which the
// reader would refuse as well). Pure; any thread.
int expandedObjectCount(const QByteArray &bytes, int maxObjects = kMaxObjects);

} // namespace BinaryPlistExpansion
