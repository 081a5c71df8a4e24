#pragma once

#include <QString>

// The per-user application-local data folder of "Kivrun"
// (~/.local/share/Kivrun), created when missing. It is computed from the
// generic data location so that it does not depend on the running program's
// name (tests and tools share the client's files).
QString appLocalDataLocation();

// The application data folder: appLocalDataLocation() followed by "/Kivrun"
// (its parent is created; the folder itself is created by start-up).
// Holds the log file and the crash dumps.
QString getAppDataPath();

// "settings.ini" and "Kivrun.ini" in appLocalDataLocation().
QString settingsIniPath();
QString kivrunIniPath();
