#pragma once

// Xlib's macros (Bool, Status) break Qt headers: include this after them.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

// One System V shared-memory segment attached to an X server: made private
// to this user (0600), marked for removal as soon as the server holds it, so
// that it goes away with its last user even if this process dies, and
// detached from the server and from us on release. The image headers that
// read into it are their owners' own.
class X11ShmSegment
{
public:
    X11ShmSegment() = default;
    X11ShmSegment(const X11ShmSegment &) = delete;
    X11ShmSegment &operator=(const X11ShmSegment &) = delete;
    ~X11ShmSegment() { release(); }

    // Drops what it held, then makes and attaches a segment of bytes; false
    // when the system or the server refuses, with failure() saying which.
    bool attach(Display *display, size_t bytes);
    // What refused the last attach: "shmget: <reason>", "shmat: <reason>"
    // or "XShmAttach refused (remote display?)".
    const char *failure() const { return m_failure; }
    void release();

    // What XShmCreateImage and XShmGetImage are handed; it stays put for
    // this object's life.
    XShmSegmentInfo *info() { return &m_info; }
    char *address() const { return m_info.shmaddr; }
    size_t size() const { return m_size; }

private:
    Display *m_display = nullptr;
    XShmSegmentInfo m_info{};
    size_t m_size = 0;
    bool m_attached = false;
    const char *m_failure = "";
    char m_reason[96] = {};
};
