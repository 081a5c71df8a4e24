#pragma once

// Xlib stays out of this header: its macros (Bool, Status, None) break Qt headers.
struct _XDisplay;

// Xlib's default error handler ends the process (BadWindow from a window that
// vanished while we looked at it). While a trap is alive, errors of its
// display are recorded instead; failed() syncs and tells whether one came.
// Traps nest; the handler is process-wide, so they are meant for short spans.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(_XDisplay *display);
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
    _XDisplay *m_display;
    void *m_previous; // the handler in place before the trap
    int m_savedCode;
};
