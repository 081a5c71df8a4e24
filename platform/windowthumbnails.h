#pragma once

#include "platform/windowhandle.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <functional>
#include <memory>

// A live picture of another window, kept up to date for a place in one of
// our own windows (the window list's entries).
//
// The caller registers a source window for its top-level window, then tells
// where the picture goes (a rectangle in that window's client coordinates)
// and whether it shows. The service delivers pictures through
// thumbnailPainted(), already fitted into the rectangle's size (aspect ratio
// kept); the caller paints them over whatever it shows there.
//
// Linux has no compositor service that draws one window into another, so the
// X11 back end takes the pictures itself: every 200 ms while a thumbnail is
// registered, visible and has a place, it takes a new picture of a source
// that XDamage reported changed (and one at once after registering), with the
// same window capture as the still pictures, on a thread of its own. A
// source that vanished or cannot be read is skipped; its last picture stays.
//
// Thread: the calls and the signal belong to the thread that made the
// service (the GUI thread). Results are 0 for success and negative codes for
// failures; the caller logs them.
class WindowThumbnails : public QObject
{
    Q_OBJECT
public:
    using Handle = quintptr;
    static constexpr int kOk = 0;
    // A null window or an unknown handle.
    static constexpr int kInvalidArgument = -2147024809; // 0x80070057
    // The service has no display to read from.
    static constexpr int kUnavailable = -2147467259; // 0x80004005

    ~WindowThumbnails() override;

    // Registers `source` for drawing into the top-level `destination`;
    // *handle receives a non-zero handle on success and 0 on failure.
    virtual int registerThumbnail(HWND destination, HWND source, Handle *handle) = 0;
    // Where the picture goes (empty: nowhere) and whether it shows.
    virtual int updateThumbnail(Handle handle, const QRect &destination, bool visible) = 0;
    virtual int unregisterThumbnail(Handle handle) = 0;

    // The X11 back end, or what a test put in place.
    static std::unique_ptr<WindowThumbnails> create();
    using Factory = std::function<std::unique_ptr<WindowThumbnails>()>;
    // Tests: replaces the back end until called with an empty factory.
    static void setFactory(Factory factory);

signals:
    // A new picture for `handle`, of the size its destination asked for or
    // smaller. Emitted on the service's thread.
    void thumbnailPainted(quintptr handle, const QImage &picture);

protected:
    explicit WindowThumbnails(QObject *parent = nullptr);
};

std::unique_ptr<WindowThumbnails> createX11WindowThumbnails();
