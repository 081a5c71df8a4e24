#pragma once

#include <QString>

// Settings that the casting session reads and many folders share. Each call
// opens its file afresh; none reports a failure; any thread may call them.
namespace CastSettings
{
// "extend_screen_enable" of settings.ini, default "0": the desktop is extended
// onto the virtual monitor.
int isExtendScreenEnabled();
void setExtendScreenEnable(int value);
// "dual_screen_mirror_enable" of settings.ini, default "0": the virtual
// monitor is cast as a second stream.
int isDualScreenMirrorEnabled();
void setDualScreenMirrorEnable(int value);
// "client_name" of Kivrun.ini; empty when not set.
QString getClientName();
void setClientName(const QString &name);
// The name a first start gives the PC: the host name cut to 13 characters.
QString defaultClientName();
// The stored name; when none is stored, the default is stored first.
QString ensureClientName();
// "/other/volume" of settings.ini, default "100": the casting volume, 0..100
// as the main window stores it (not clamped here).
int getCastVolume();
// Writes "/other/volume" as decimal text.
void setCastVolume(int value);
} // namespace CastSettings
