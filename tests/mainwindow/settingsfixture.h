#pragma once

#include "core/appdatapaths.h"

#include <QFile>

// Each test starts from no settings files at all.
inline void removeSettingsFiles()
{
    QFile::remove(settingsIniPath());
    QFile::remove(kivrunIniPath());
}
