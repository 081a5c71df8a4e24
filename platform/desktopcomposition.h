#pragma once

// Xlib stays out of this header: its macros (Bool, Status, None) break Qt headers.
struct _XDisplay;

// How the X server puts our windows on the screen. Without a compositing
// manager X shows an ARGB window's colour channels as they are, opaque: a
// translucent window covers what lies beneath it.
//
// Thread: the forms without a display use Qt's own connection and belong to
// the GUI thread; the form with a display belongs to that display's thread.
namespace DesktopComposition
{
// Whether a compositing manager runs on `screen`: someone owns the
// _NET_WM_CM_S<screen> selection, which such a manager takes to announce
// itself. Only then does an ARGB window's alpha reach the screen.
bool hasCompositingManager(_XDisplay *display, int screen);
// The same on Qt's connection and default screen; false when Qt does not
// run on X11 (the offscreen platform, say).
bool hasCompositingManager();
// Returns once the X server has carried out every request that Qt's
// connection sent so far (a window unmapped, say), so that another
// connection, a screen grab among them, sees the result. Does nothing when Qt
// does not run on X11.
void syncWindowRequests();
// Has the X server fill `window` (an X window id of Qt's connection) with
// `colour` wherever it shows it before its owner has painted there, as it
// does the moment the window is mapped, instead of leaving what was there
// (black, for an ARGB window on many servers). Does nothing when Qt does
// not run on X11. GUI thread only.
void setUnpaintedColour(unsigned long window, unsigned int rgb);
} // namespace DesktopComposition
