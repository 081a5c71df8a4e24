/*
 * Builds the per-user file paths on one base folder, which each call works out again and creates
 * when missing.
 */
#include "core/appdatapaths.h"

#include <QDir>
#include <QStandardPaths>

QString appLocalDataLocation()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Kivrun");
    QDir dir(base);
    if (!dir.exists()) {
        dir.mkpath(QStringLiteral("."));
    }
    return base;
}

QString getAppDataPath()
{
    // The base already ends in "/Kivrun", so the result ends in "/Kivrun/Kivrun".
    return appLocalDataLocation() + QStringLiteral("/Kivrun");
}

QString settingsIniPath()
{
    return appLocalDataLocation() + QStringLiteral("/settings.ini");
}

QString kivrunIniPath()
{
    return appLocalDataLocation() + QStringLiteral("/Kivrun.ini");
}
