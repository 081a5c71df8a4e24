#include "core/castsettings.h"

#include "core/settingsfiles.h"

namespace CastSettings
{

int isExtendScreenEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("extend_screen_enable"), QStringLiteral("0"))
        .toInt();
}

int isDualScreenMirrorEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("dual_screen_mirror_enable"),
                                      QStringLiteral("0"))
        .toInt();
}

QString getClientName()
{
    return SettingsFiles::readKivrun(QStringLiteral("client_name"), QString()).toString();
}

int getCastVolume()
{
    return SettingsFiles::readSetting(QStringLiteral("/other/volume"), QStringLiteral("100"))
        .toInt();
}

} // namespace CastSettings
