/*
 * Finds the folder of the running program through /proc/self/exe, or "." when the link cannot be
 * read.
 */
#include "platform/processpaths.h"

#include <unistd.h>

#include <climits>

QString executableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return QStringLiteral(".");
    }
    // readlink writes no terminating zero, so the length goes along.
    const QString full = QString::fromLocal8Bit(path, static_cast<int>(length));
    const int slash = full.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? full.left(slash) : QStringLiteral("/");
}
