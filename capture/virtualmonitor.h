#pragma once

// Where the virtual monitor of the virtual-display driver is, through the
// display topology (never Qt's screen list, which cannot hold it on X11).
// Any thread may call these.

// The monitor's size and desktop position; when no monitor of the driver's
// device string is on the desktop the four outputs keep what the caller put
// there. The last matching monitor wins. Always returns 0.
int getVirtualMonitorRect(int &width, int &height, int &x, int &y);

// True when the virtual monitor is absent (width or height 0 or less) or
// sits at the top-left corner of screen 0 (the primary screen).
bool isVirtualMonitorPrimaryOrMissing();
