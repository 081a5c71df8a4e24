#pragma once

#include <QImage>

#include <cstddef>

// Reads the _NET_WM_ICON property: a sequence of pictures, each
//
//   +-------+--------+------------------------------+
//   | width | height | width * height ARGB values   |
//   +-------+--------+------------------------------+
//
// of 32-bit CARDINALs, which Xlib hands out one per unsigned long (the upper
// half on 64-bit systems carries nothing). The bytes come from another
// client: nothing is read beyond `count`, and a picture whose size field
// claims more values than remain ends the list.
namespace NetWmIcon
{
// The picture whose larger side is nearest `wantedPixels` (a tie goes to the
// larger picture, which scales down better), as ARGB32 (not premultiplied);
// a null image when the data holds no whole picture.
QImage nearest(const unsigned long *values, size_t count, int wantedPixels);
} // namespace NetWmIcon
