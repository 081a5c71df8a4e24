#pragma once

#include <QString>
#include <QVariant>

// Settings that the main window owns and other folders read. Every call opens
// its file afresh (settings.ini unless noted), so any thread may call them and
// a write is seen by the next read anywhere. A missing key reads as its
// default; a value that is not a number reads as 0. Writes are not checked.
namespace MainWindowSettings
{
void setComplexNetworkSupport(int value);
bool getComplexNetworkSupport(); // default "1"; true only for the value 1
void setTvmirrorCrossNetworkMode(int value);
bool isTvMirrorCrossNetworkMode(); // default "1"

// "DesktopShortcut", default "1": the last chosen desktop-shortcut action.
int getDesktopShortcut();
void setDesktopShortcut(int value);
// "invate_cast_auto_accept", default "1": 1 accepts invitations at once.
int getInvateCastAutoAccept();
void setInvateCastAutoAccept(int value);
// "language" (text): the interface language code, read at start-up.
void setLanguage(const QString &code);
// "HardwareEncode": the hardware video encoder is allowed.
void setHardwareEncode(int value);
// "virtual_audio_enable": the sound goes through the virtual audio device.
void setVirtualAudioEnable(int value);
// "/other/PauseCastShortcut" of Kivrun.ini: the pause/resume hotkey;
// "Ctrl+P" when absent or empty.
QString getPauseCastShortcut();
// Any key of settings.ini, written unchanged.
void setSettingsValue(const QString &key, const QVariant &value);
} // namespace MainWindowSettings
