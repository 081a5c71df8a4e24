#include "core/runtimedir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString userRuntimeDir()
{
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) {
        return QDir::cleanPath(xdg);
    }
    const QString fallback =
        QDir::tempPath() + QStringLiteral("/kivrun-") + QString::number(uint(::getuid()));
    if (!QFileInfo(fallback).isDir()) {
        QDir().mkpath(fallback);
        QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return fallback;
}
