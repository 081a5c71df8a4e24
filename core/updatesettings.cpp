/*
 * Fetches both values as text; the address loses surrounding whitespace, while the key is passed
 * on untrimmed.
 */
#include "core/updatesettings.h"

#include "core/settingsfiles.h"

namespace UpdateSettings
{

QString updateEndpoint()
{
    return SettingsFiles::readSetting(QStringLiteral("update_endpoint"), QString())
        .toString()
        .trimmed();
}

QString updateAppKey()
{
    return SettingsFiles::readSetting(QStringLiteral("update_app_key"), QString()).toString();
}

} // namespace UpdateSettings
