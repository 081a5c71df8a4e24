#pragma once

#include <cstdint>

// A grabber copies the desktop, one screen, one window or the virtual monitor
// into a frame buffer on each grab().
//
// Frame buffer: width * height pixels of 4 bytes in the order blue, green,
// red and a fourth byte without meaning; rows top-down; stride exactly
// width * 4. The grabber owns the buffer and overwrites it on the next
// grab(); the address stays valid until the grabber is destroyed or (the
// duplication grabber only) the frame size changes. Consumers copy or encode
// a frame before the next grab().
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
