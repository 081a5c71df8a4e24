#pragma once

#include "platform/windowhandle.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Reads pixels of the X screen. Pixels come out as packed 32-bit B, G, R and
// a fourth byte of 0xFF: every picture is opaque, whatever the server keeps
// in that byte (a translucent window comes as its colours over black). Rows
// top-down, stride exactly width * 4.
//
// Thread: an instance belongs to the thread that uses it (it owns its own X
// connection). Failures are logged here once; callers only see false.
class ScreenCapture
{
public:
    virtual ~ScreenCapture();

    // Copies the rectangle (root coordinates) into dst, which holds
    // rect.width() * rect.height() * 4 bytes. Parts of the rectangle outside
    // the screen come out black.
    virtual bool grabRect(const QRect &rect, uint8_t *dst) = 0;

    // The same pixels without a copy where they already lie packed in our
    // shared segment: *pixels receives a share of the memory they lie in and
    // *pitch its bytes a row (at least rect.width() * 4). The pixels are the
    // holder's to read (and write) until it lets go of its share, whatever
    // this instance does meanwhile (a failed read, a read of another size,
    // its own end): an instance never reads the screen into memory that a
    // share outside it still holds. A rectangle that leaves the screen,
    // another pixel layout or a display without XShm are served from a copy
    // of this instance's own under the same rule.
    virtual bool grabRectInPlace(const QRect &rect, std::shared_ptr<uint8_t> *pixels,
                                 int *pitch) = 0;
    // Whether the in-place pictures are made opaque where they lie (the
    // default: Qt reads a picture as 0xffRRGGBB). A consumer that reads only
    // the colours (the cast's encoders) turns it off and spares a pass over
    // every picture; its fourth byte is then what the server left there.
    // Copied pictures are opaque either way.
    virtual void setInPlaceOpaque(bool opaque) { (void)opaque; }

    // Where a window's picture came from.
    enum class WindowSource {
        Composited, // the pixmap a running compositor keeps of it (covered parts included)
        Screen,     // the window's area on the screen
    };

    // The window as a person sees it: its inside, without the X border a
    // tiling manager draws on the window itself (the desktop's, not the
    // window's) and without the invisible margin of a client-side-decorated
    // window (_GTK_FRAME_EXTENTS). One
    // rule for every caller: the pixmap that a running compositor keeps of
    // the window, or of the manager's frame it lies in; else (no compositor,
    // a pixmap that cannot be read as colours) the window's area on the
    // screen. size receives the picture's size; pixels is resized to
    // width * height * 4; source, when given, says which was read. A
    // vanished or unmapped window gives false (logged once until it is
    // pictured again).
    virtual bool grabWindow(HWND window, QSize *size, std::vector<uint8_t> *pixels,
                            WindowSource *source = nullptr) = 0;

    // The X11 back end, or what a test put in place.
    static std::unique_ptr<ScreenCapture> create();
    using Factory = std::function<std::unique_ptr<ScreenCapture>()>;
    // Tests: replaces the back end until called with an empty factory.
    static void setFactory(Factory factory);
};

// The X11 back end: XShm of the root (at most two shared segments, one of
// them free for the next read while the other's picture is held; remade
// when the rectangle's size changes) and of the windows' pixmaps (a segment that grows
// to the largest), XGetImage when XShm is missing or refuses.
std::unique_ptr<ScreenCapture> createX11ScreenCapture();
