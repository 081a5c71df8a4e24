#pragma once

class QWidget;

// A frameless window that paints a soft shadow in a transparent margin around
// its opaque card relies on a compositing manager to show that margin
// translucent. Without one X shows an ARGB window's colour channels as they
// are, opaque, so the margin (and a rounded card's corners) would cover the
// desktop in black. There the window is clipped to its card instead (an X
// shape), so the desktop shows around it; with a compositing manager the
// window keeps its whole rectangle and the shadow shows.
//
// Whether a compositing manager runs is asked each time the window shows;
// one that starts or stops while the window is open is followed only at its
// next showing (a small card shows for moments, so nobody waits for that).
//
// GUI thread only.
namespace CardWindowClip
{
// Clips `window` to the rectangle `inset` pixels inside its edges, corners
// rounded by `radius`, whenever it shows or changes size and no compositing
// manager runs. Idempotent: a second call replaces the card's shape.
void install(QWidget *window, int inset, int radius = 0);
// Whether a translucent window's margin would show black: Qt runs on X and
// no compositing manager owns the screen's selection. False on other
// platforms (the offscreen one among them), where nothing is clipped.
bool isNeeded();
} // namespace CardWindowClip
