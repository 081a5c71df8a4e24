// The main window's settings accessors: each forwards to the one accessor in
// core/ that every other folder calls too.

#include "core/castsettings.h"
#include "core/inputsettings.h"
#include "core/mainwindowsettings.h"
#include "core/screenmetrics.h"
#include "mainwindow/ovelaclientmain.h"
#include "session/audioutils.h"

// Passes settings between the window and the classes that keep them, without caching or checking
// values here, so a range or default has to be looked up there. Three methods do more:
// loadPinnedReceiver fills a member that the reconnect reads, and enableTouchBack and
// enableVirtualSound flip a stored switch.
int OvelaClientMain::getScreenMaxSide()
{
    return ScreenMetrics::screenMaxSide();
}

bool OvelaClientMain::getComplexNetworkSupport()
{
    return MainWindowSettings::getComplexNetworkSupport();
}

int OvelaClientMain::getDesktopShortcut()
{
    return MainWindowSettings::getDesktopShortcut();
}

int OvelaClientMain::getInvateCastAutoAccept()
{
    return MainWindowSettings::getInvateCastAutoAccept();
}

int OvelaClientMain::getTouchBackEnable()
{
    return InputSettings::getTouchBackEnable();
}

QString OvelaClientMain::getPauseCastShortcut()
{
    return MainWindowSettings::getPauseCastShortcut();
}

void OvelaClientMain::setClientName(const QString &name)
{
    CastSettings::setClientName(name);
}

// initSignalSlots writes 0 through this at start-up, so a value from an earlier run does not
// outlast it.
void OvelaClientMain::setComplexNetworkSupport(int value)
{
    MainWindowSettings::setComplexNetworkSupport(value);
}

void OvelaClientMain::setLanguage(const QString &code)
{
    MainWindowSettings::setLanguage(code);
}

void OvelaClientMain::setDesktopShortcut(int value)
{
    MainWindowSettings::setDesktopShortcut(value);
}

void OvelaClientMain::setDualScreenMirrorEnable(int value)
{
    CastSettings::setDualScreenMirrorEnable(value);
}

void OvelaClientMain::setHardwareEncode(int value)
{
    MainWindowSettings::setHardwareEncode(value);
}

void OvelaClientMain::setInvateCastAutoAccept(int value)
{
    MainWindowSettings::setInvateCastAutoAccept(value);
}

void OvelaClientMain::setExtendScreenEnable(int value)
{
    CastSettings::setExtendScreenEnable(value);
}

void OvelaClientMain::setTouchBackEnable(int value)
{
    InputSettings::setTouchBackEnable(value);
}

void OvelaClientMain::setTvmirrorCrossNetworkMode(int value)
{
    MainWindowSettings::setTvmirrorCrossNetworkMode(value);
}

void OvelaClientMain::setVirtualAudioEnable(int value)
{
    MainWindowSettings::setVirtualAudioEnable(value);
}

void OvelaClientMain::setSettingsValue(const QString &key, const QVariant &value)
{
    MainWindowSettings::setSettingsValue(key, value);
}

// connectLastDevice reads this member, so the load has to run before it; an empty ip there means
// no reconnect.
void OvelaClientMain::loadPinnedReceiver()
{
    mPinnedReceiver = PinnedReceiverSettings::load();
}

// Toggles, despite its name: a stored 0 becomes 1, and any other value becomes 0.
void OvelaClientMain::enableTouchBack()
{
    const int value = getTouchBackEnable() == 0 ? 1 : 0;
    setTouchBackEnable(value);
    // The shared flag follows the stored value: from 1, the setting becomes 0 and the flag false.
    gTouchAble.store(value != 0);
}

// Also a toggle; the driver install is called first, in both directions, before the switch is
// read.
void OvelaClientMain::enableVirtualSound()
{
    installVirtualAudioDriver();
    setVirtualAudioEnable(isVirtualAudioEnabled() == 0 ? 1 : 0);
}
