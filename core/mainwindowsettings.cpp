#include "core/mainwindowsettings.h"

#include "core/settingsfiles.h"

#include <QString>

namespace MainWindowSettings
{

void setComplexNetworkSupport(int value)
{
    SettingsFiles::writeSetting(QStringLiteral("complex_network_support"), value);
}

bool getComplexNetworkSupport()
{
    return SettingsFiles::readSetting(QStringLiteral("complex_network_support"),
                                      QStringLiteral("1"))
               .toInt() == 1;
}

void setTvmirrorCrossNetworkMode(int value)
{
    SettingsFiles::writeSetting(QStringLiteral("tvmirror_cross_network_mode"), value);
}

bool isTvMirrorCrossNetworkMode()
{
    return SettingsFiles::readSetting(QStringLiteral("tvmirror_cross_network_mode"),
                                      QStringLiteral("1"))
               .toInt() == 1;
}

} // namespace MainWindowSettings
