#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The mouse pointer as the capture code sees it.
struct CursorImage {
    enum class Kind {
        None,       // no shape could be read
        Colour,     // 32-bit ARGB pixels (alpha not premultiplied)
        Monochrome, // an AND mask over an XOR mask, 1 bit a pixel
    };
    bool showing = false; // the pointer is shown at all
    QPoint position;      // the hot spot's position, root coordinates
    QPoint hotSpot;       // offset of the hot spot inside the image
    Kind kind = Kind::None;
    int width = 0;
    int height = 0; // for Monochrome: the height of one mask
    // Colour: width * height ARGB values, row by row.
    std::vector<uint32_t> argb;
    // Monochrome: 2 * height rows of maskStride bytes, AND mask first,
    // most significant bit leftmost.
    std::vector<uint8_t> masks;
    int maskStride = 0;
    // The server's number for this shape, new with every change of it (X
    // counts from 1); 0 when the source has none.
    unsigned long serial = 0;
};

// Where the pointer is and what it looks like.
// Thread: one instance per thread (the X11 back end owns a connection).
class CursorSource
{
public:
    virtual ~CursorSource();
    // The pointer's position and whether it is shown; false when unknown.
    virtual bool position(QPoint *position, bool *showing) = 0;
    // Position and shape; false (image.kind None) when the shape is unknown.
    virtual bool read(CursorImage *image) = 0;
    // Sleeps for timeoutMs. A source that learns of changes by events takes
    // them in meanwhile, so the next read() need not ask for them.
    virtual void sleepAndWatch(int timeoutMs);

    static std::unique_ptr<CursorSource> create();
    using Factory = std::function<std::unique_ptr<CursorSource>()>;
    static void setFactory(Factory factory);
};

// XFixes back end. X keeps no "hidden" state that a client can read, so the
// pointer counts as shown whenever the server reports a shape for it.
std::unique_ptr<CursorSource> createX11CursorSource();

// XFixes hands out premultiplied ARGB in unsigned long (8 bytes a pixel on
// 64-bit systems); this gives 32-bit straight ARGB.
void unpremultiplyArgb(const unsigned long *source, size_t count, uint32_t *target);
