#include "core/settingsfiles.h"

#include "core/appdatapaths.h"
#include "core/settingsfilescreen.h"

#include <QSettings>

namespace SettingsFiles
{

QVariant read(const QString &iniPath, const QString &key, const QVariant &defaultValue)
{
    if (!SettingsFileScreen::clear(iniPath)) {
        return defaultValue;
    }
    QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

void write(const QString &iniPath, const QString &key, const QVariant &value)
{
    // Qt converts every value of the file before it writes one.
    if (!SettingsFileScreen::clear(iniPath)) {
        return;
    }
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

QVariant readSetting(const QString &key, const QVariant &defaultValue)
{
    return read(settingsIniPath(), key, defaultValue);
}

void writeSetting(const QString &key, const QVariant &value)
{
    write(settingsIniPath(), key, value);
}

QVariant readKivrun(const QString &key, const QVariant &defaultValue)
{
    return read(kivrunIniPath(), key, defaultValue);
}

void writeKivrun(const QString &key, const QVariant &value)
{
    write(kivrunIniPath(), key, value);
}

} // namespace SettingsFiles
