#pragma once

// Xlib's macros (Bool, Status) break Qt headers: include this after them.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// One System V shared-memory segment attached to an X server: made private
// to this user (0600), marked for removal as soon as the server holds it, so
// that it goes away with its last user even if this process dies. Release
// detaches it from the server at once; our own mapping goes when its last
// holder lets go (shared()), so pixels handed out of it stay readable
// whatever happens to the segment or the connection meanwhile. The image
// headers that read into it are their owners' own.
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
    // A share of our mapping (null when none is attached): it stays mapped
    // while any share lives, after release() and this object's end too.
    std::shared_ptr<uint8_t> shared() const { return m_mapping; }
    // Whether a share of the mapping is held beside this object's own.
    bool isShared() const { return m_mapping.use_count() > 1; }

private:
    Display *m_display = nullptr;
    XShmSegmentInfo m_info{};
    size_t m_size = 0;
    bool m_attached = false;
    std::shared_ptr<uint8_t> m_mapping; // detaches our mapping (shmdt) with its last share
    const char *m_failure = "";
    char m_reason[96] = {};
};
