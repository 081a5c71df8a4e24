#pragma once

#include <QString>
#include <QStringList>

// Programs the client starts and does not wait for (the desktop's opener,
// the on-screen keyboard, an installer, the elevation helper): detached,
// never through a shell, with their input, output and errors on /dev/null.
// A helper that shared the client's standard error would stop for good at
// its first line once nobody reads that (a full pipe); the client's own
// lines go there without waiting, a helper's would not.
namespace HelperProcess
{
// False when the program could not be started.
bool startDetached(const QString &program, const QStringList &arguments = QStringList());
// Opens a local file or folder in the desktop's program for it: xdg-open,
// found on PATH when it is called. False when there is none or it could not
// be started.
bool openLocalPath(const QString &path);
} // namespace HelperProcess
