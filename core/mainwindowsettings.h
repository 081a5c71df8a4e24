#pragma once

// Settings of "settings.ini" that the main window owns and other folders read.
namespace MainWindowSettings
{
void setComplexNetworkSupport(int value);
bool getComplexNetworkSupport(); // default "1"
void setTvmirrorCrossNetworkMode(int value);
bool isTvMirrorCrossNetworkMode(); // default "1"
} // namespace MainWindowSettings
