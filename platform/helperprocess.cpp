/*
 * Launches programs detached with their three standard streams on the null device; openLocalPath()
 * finds the desktop's opener and leaves the launch to startDetached().
 */
#include "platform/helperprocess.h"

#include "core/loghub.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace HelperProcess
{

bool startDetached(const QString &program, const QStringList &arguments)
{
    QProcess helper;
    helper.setProgram(program);
    helper.setArguments(arguments);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    // The member overload applies the redirections set above; the static one knows nothing of this
    // object.
    return helper.startDetached();
}

bool openLocalPath(const QString &path)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        LOG_WARN() << "no xdg-open installed: cannot open" << path;
        return false;
    }
    // An absolute path: never taken for an option.
    return startDetached(opener, {QDir(path).absolutePath()});
}

} // namespace HelperProcess
