#pragma once

#include <QMargins>
#include <QRect>

struct _XDisplay;

// The invisible margin a client-side-decorated window keeps around what a
// person sees of it: GTK (and programs that draw their own frames the same
// way) make the X window larger than the window and draw a shadow there,
// transparent where a compositor blends it, and announce the margin's widths
// in _GTK_FRAME_EXTENTS (left, right, top, bottom). A picture of such a
// window leaves the margin out.
//
// Thread: any, with a display of the calling thread.
namespace X11FrameExtents
{
// The announced margin of the window; none when the window announces none,
// or one that is negative or would leave nothing of a window of size.
QMargins invisibleMargins(_XDisplay *display, unsigned long window, const QSize &size);

// The part of a window's inside of size (in its own coordinates) that a
// person sees.
inline QRect visibleRect(const QSize &size, const QMargins &margins)
{
    return QRect(QPoint(0, 0), size).marginsRemoved(margins);
}
} // namespace X11FrameExtents
