#pragma once

#include <QString>

// Settings that the casting session reads and many folders share. Each call
// opens its file afresh; none reports a failure; any thread may call them.
namespace CastSettings
{
// "extend_screen_enable" of settings.ini, default "0": the desktop is extended
// onto the virtual monitor.
int isExtendScreenEnabled();
// "dual_screen_mirror_enable" of settings.ini, default "0": the virtual
// monitor is cast as a second stream.
int isDualScreenMirrorEnabled();
// "client_name" of Kivrun.ini; empty when not set.
QString getClientName();
// "/other/volume" of settings.ini, default "100": the casting volume, 0..100
// as the main window stores it (not clamped here).
int getCastVolume();
} // namespace CastSettings
