#pragma once

#include <QImage>
#include <QRect>

class QWidget;

// Pictures of the desktop for the annotation windows, taken with the
// platform's screen capture (a test may put its own in place). GUI thread;
// one grab of a screen takes a few milliseconds.
namespace ScreenPicture
{
// The rectangle, in root coordinates, of the screen on which `owner` lies;
// the primary screen's when the owner has no native window yet.
QRect screenRectOf(const QWidget *owner);
// The desktop inside `rect` as an opaque picture; null when the screen cannot
// be read (the capture has logged why).
QImage grab(const QRect &rect);
} // namespace ScreenPicture
