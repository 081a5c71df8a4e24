/*
 * Each setting is a string key handed straight to SettingsFiles, with no value cached in between.
 * The integer settings pass through readInt() and writeInt(). A getter and its setter are tied
 * only by spelling the same key, so a key renamed in one must be renamed in the other.
 */
#include "core/mainwindowsettings.h"

#include "core/settingsfiles.h"

namespace MainWindowSettings
{

namespace
{
int readInt(const char *key, const char *defaultValue)
{
    return SettingsFiles::readSetting(QLatin1String(key), QLatin1String(defaultValue)).toInt();
}

void writeInt(const char *key, int value)
{
    SettingsFiles::writeSetting(QLatin1String(key), value);
}
} // namespace

void setComplexNetworkSupport(int value)
{
    writeInt("complex_network_support", value);
}

bool getComplexNetworkSupport()
{
    return readInt("complex_network_support", "1") == 1;
}

void setTvmirrorCrossNetworkMode(int value)
{
    writeInt("tvmirror_cross_network_mode", value);
}

bool isTvMirrorCrossNetworkMode()
{
    // Any stored value but 1 reads as off, while a missing key takes the default and reads as on.
    return readInt("tvmirror_cross_network_mode", "1") == 1;
}

int getDesktopShortcut()
{
    return readInt("DesktopShortcut", "1");
}

void setDesktopShortcut(int value)
{
    writeInt("DesktopShortcut", value);
}

int getInvateCastAutoAccept()
{
    return readInt("invate_cast_auto_accept", "1");
}

void setInvateCastAutoAccept(int value)
{
    writeInt("invate_cast_auto_accept", value);
}

void setLanguage(const QString &code)
{
    SettingsFiles::writeSetting(QStringLiteral("language"), code);
}

void setHardwareEncode(int value)
{
    writeInt("HardwareEncode", value);
}

void setVirtualAudioEnable(int value)
{
    writeInt("virtual_audio_enable", value);
}

QString getPauseCastShortcut()
{
    // The default is empty so that a missing entry and a blank one both reach the fallback below.
    const QString text =
        SettingsFiles::readKivrun(QStringLiteral("/other/PauseCastShortcut"), QString()).toString();
    return text.isEmpty() ? QStringLiteral("Ctrl+P") : text;
}

void setSettingsValue(const QString &key, const QVariant &value)
{
    SettingsFiles::writeSetting(key, value);
}

} // namespace MainWindowSettings
