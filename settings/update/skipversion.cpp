/*
 * Keeps one number, the skipped version code, in Kivrun.ini; the reader and the writer must agree
 * on path and key, or a stored skip would go unnoticed.
 */
#include "settings/update/skipversion.h"

#include "core/settingsfiles.h"

#include <QStandardPaths>

namespace
{
QString roamingKivrunIni()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kivrun/Kivrun.ini");
}
} // namespace

int readSkipVersionNumber()
{
    return SettingsFiles::read(roamingKivrunIni(), QStringLiteral("Update/SkipVersionNumber"), 0)
        .toInt();
}

void writeSkipVersionNumber(int versionCode)
{
    SettingsFiles::write(roamingKivrunIni(), QStringLiteral("Update/SkipVersionNumber"),
                         versionCode);
}
