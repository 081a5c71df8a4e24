#pragma once

#include "platform/windowhandle.h"

#include <QImage>

#include <functional>

// The still picture of one window for the window list: the single-window
// grabber's captureWindow() and bitmap(), so the list shows what a cast of
// that window would show (the pointer included where it lies over it).
//
// Thread: any; each call builds, uses and destroys its own grabber on the
// calling thread.
namespace WindowPicture
{
// True with the picture (without alpha) on success; false when the window
// cannot be captured (vanished, unmapped, empty).
bool take(HWND window, QImage *picture);

using Taker = std::function<bool(HWND, QImage *)>;
// Tests: answers take() until called with an empty taker.
void setTaker(Taker taker);
} // namespace WindowPicture
