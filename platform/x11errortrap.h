#pragma once

// Xlib stays out of this header: its macros (Bool, Status, None) break Qt headers.
struct _XDisplay;

// Xlib's default error handler ends the process (BadWindow from a window that
// vanished while we looked at it). While a trap is alive, errors of its
// display are recorded instead; failed() syncs and tells whether one came.
// Thread: a trap belongs to the thread that made it and sees the errors that
// this thread reads from its own connection (or from the shared one while it
// holds the guard). Traps nest; no lock is held over a span, so a trap never
// waits for another thread's X requests.
class X11ErrorTrap
{
public:
    enum class Span {
        // Any requests: the trap syncs when set, when asked and when it ends.
        Requests,
        // One request that waits for its reply, on a connection with no
        // earlier request still unanswered. Xlib has handled every error up to
        // that reply when the call returns, so the three round trips of the
        // syncs buy nothing; at 30 frames a second they are not free.
        OneReply,
    };
    explicit X11ErrorTrap(_XDisplay *display, Span span = Span::Requests);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    // Syncs with the server, then reports whether an error arrived since the
    // trap was set (or since the last reset()).
    bool failed();
    // The error code of the last error (0 when none).
    int errorCode() const;
    void reset();

private:
    void sync();

    _XDisplay *m_display;
    bool m_syncs;
    int m_savedCode; // the enclosing trap's error, given back at the end
};
