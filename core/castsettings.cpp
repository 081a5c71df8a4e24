/*
 * Gives typed access to single keys of two settings stores through SettingsFiles, keeping no copy
 * here. The client name goes through the Kivrun calls, the other values through the general
 * setting calls.
 */
#include "core/castsettings.h"

#include "core/settingsfiles.h"

#include <QHostInfo>

namespace CastSettings
{

int isExtendScreenEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("extend_screen_enable"), QStringLiteral("0"))
        .toInt();
}

void setExtendScreenEnable(int value)
{
    SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), value);
}

int isDualScreenMirrorEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("dual_screen_mirror_enable"),
                                      QStringLiteral("0"))
        .toInt();
}

void setDualScreenMirrorEnable(int value)
{
    SettingsFiles::writeSetting(QStringLiteral("dual_screen_mirror_enable"), value);
}

QString getClientName()
{
    return SettingsFiles::readKivrun(QStringLiteral("client_name"), QString()).toString();
}

void setClientName(const QString &name)
{
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), name);
}

QString defaultClientName()
{
    return QHostInfo::localHostName().left(13);
}

QString ensureClientName()
{
    QString name = getClientName();
    // A name stored as empty text counts as not set, so the default replaces it too.
    if (name.isEmpty()) {
        name = defaultClientName();
        setClientName(name);
    }
    return name;
}

int getCastVolume()
{
    // The default covers a missing key only: stored text that is no number makes toInt() give 0,
    // not 100.
    return SettingsFiles::readSetting(QStringLiteral("/other/volume"), QStringLiteral("100"))
        .toInt();
}

void setCastVolume(int value)
{
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), QString::number(value));
}

} // namespace CastSettings
