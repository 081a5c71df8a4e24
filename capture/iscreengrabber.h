#pragma once

#include <cstdint>

// A grabber copies the desktop, one screen, one window or the virtual monitor
// into a frame buffer on each grab().
//
// Frame buffer: width * height pixels of 4 bytes in the order blue, green,
// red and a fourth byte without meaning; rows top-down; stride exactly
// width * 4.
//
// Who owns a frame: the frame that grab() returns is the caller's to read
// (and to write, as the first frame's replacement does) until the caller's
// next grab() or the grabber's end, and nothing else ends it: a grab that
// fails and hands the last frame out again, a screen that goes away or
// changes its mode, the X server refusing a read, a reset of the grabber's
// own parts all leave that frame readable and unchanged. A grabber keeps
// this by holding a share of the memory its frame lies in (the capture's
// shared segment is reference-counted, see ScreenCapture::grabRectInPlace),
// never a bare pointer into memory that something below it may free; and
// no read goes into memory that a share still holds. Consumers encode or
// copy a frame before the next grab(); one that must keep a frame longer
// (another thread) copies it.
//
// Thread: one thread at a time uses a grabber (normally the casting session's
// video thread); no locks. Grabbers log their own failures.
class IScreenGrabber
{
public:
    virtual ~IScreenGrabber() = default;
    // Captures one frame; the buffer's address, or null when no frame could be
    // captured (the caller skips the frame and asks again).
    virtual uint8_t *grab() = 0;
    // The frame buffer without capturing.
    virtual uint8_t *buffer() = 0;
    // width * height * 4 of the current frame size, in bytes. A value that no
    // longer matches the encoder's size means: rebuild grabber and encoder.
    virtual int bufferSize() = 0;
    // Whether later frames get the mouse pointer drawn into them.
    virtual void setDrawCursor(bool draw) = 0;
};
