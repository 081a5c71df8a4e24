#include "core/runtimedir.h"

#include "core/exitcleanup.h"
#include "core/loghub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace RuntimeDir
{

QString unusableReason(const QString &path)
{
    struct stat info {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("cannot be read (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(info.st_mode)) {
        return QStringLiteral("is a symbolic link");
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("is no folder");
    }
    if (info.st_uid != ::getuid()) {
        return QStringLiteral("belongs to user %1").arg(uint(info.st_uid));
    }
    if ((info.st_mode & 07777) != 0700) {
        return QStringLiteral("has mode %1, not 0700")
            .arg(uint(info.st_mode & 07777), 4, 8, QLatin1Char('0'));
    }
    // Nothing can be made there (a gate, a socket): every copy would run by
    // itself, never meeting the others.
    struct statvfs volume {
    };
    if (::statvfs(QFile::encodeName(path).constData(), &volume) == 0 &&
        (volume.f_flag & ST_RDONLY) != 0) {
        return QStringLiteral("is read-only");
    }
    // The guard's socket could not be made there: a second start would
    // find nobody to hand its arguments to.
    const int bytes = QFile::encodeName(path).size();
    if (bytes > longestFolderBytes()) {
        return QStringLiteral("is too long for a local socket (%1 bytes, at most %2)")
            .arg(bytes)
            .arg(longestFolderBytes());
    }
    return QString();
}

int longestFolderBytes()
{
    // The path, a slash, the name and the closing NUL.
    return int(sizeof(sockaddr_un{}.sun_path)) - 2 - kLongestSocketName;
}

} // namespace RuntimeDir

namespace
{

QMutex s_mutex;
// The shared path -> the folder this process uses in its place.
QHash<QString, QString> s_chosen;
// XDG_RUNTIME_DIR values found unusable, each logged once.
QSet<QString> s_refusedXdg;
// Temp folders found too long, each logged once.
QSet<QString> s_tooLongTemp;
// What a private folder adds to the shared one's name.
constexpr int kPrivateSuffixBytes = 7; // "-XXXXXX"

QString makePrivateFolder(const QString &shared, const QString &reason)
{
    QByteArray pattern = QFile::encodeName(shared) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        LOG_ERROR() << "runtime folder:" << shared << reason << "; no private one either:" << why;
        // Nothing can be created below a folder that does not exist.
        return shared + QStringLiteral("-unavailable");
    }
    const QString folder = QFile::decodeName(pattern);
    LOG_WARN() << "runtime folder:" << shared << reason << "; using" << folder;
    // Nobody else ever uses it: it goes with the process.
    ExitCleanup::registerFolder(folder);
    return folder;
}

// "<temp>/kivrun-<uid>", in /tmp when the temp folder's path leaves no room
// for a socket in it (nor for a private folder beside it).
QString sharedFolder()
{
    const QString name = QStringLiteral("/kivrun-") + QString::number(uint(::getuid()));
    const QString temp = QDir::tempPath();
    if (QFile::encodeName(temp + name).size() + kPrivateSuffixBytes <=
        RuntimeDir::longestFolderBytes()) {
        return temp + name;
    }
    if (!s_tooLongTemp.contains(temp)) {
        s_tooLongTemp.insert(temp);
        LOG_WARN() << "runtime folder: the temp folder" << temp
                   << "is too long for a local socket; using /tmp";
    }
    return QStringLiteral("/tmp") + name;
}

QString chooseFolder(const QString &shared)
{
    const QByteArray native = QFile::encodeName(shared);
    // mkdir never follows a link that is already there, and fails on it.
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken bits away; it never adds any.
        ::chmod(native.constData(), 0700);
    }
    const QString reason = RuntimeDir::unusableReason(shared);
    return reason.isEmpty() ? shared : makePrivateFolder(shared, reason);
}

} // namespace

QString userRuntimeDir()
{
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QMutexLocker lock(&s_mutex);
    if (!xdg.isEmpty()) {
        // A missing one is made, as the desktop's other programs do (Qt, the
        // sound server): were it left to them, a copy started before it
        // appears and one started after would never meet.
        const QByteArray native = QFile::encodeName(xdg);
        if (::mkdir(native.constData(), 0700) == 0) {
            ::chmod(native.constData(), 0700);
        }
        // Looked at each time, as the shared folder below is; why it is not
        // used is said once for each folder named.
        const QString reason = RuntimeDir::unusableReason(xdg);
        if (reason.isEmpty()) {
            return QDir::cleanPath(xdg);
        }
        if (!s_refusedXdg.contains(xdg)) {
            s_refusedXdg.insert(xdg);
            LOG_WARN() << "runtime folder: XDG_RUNTIME_DIR" << xdg << reason
                       << "; the client uses a folder of its own instead";
        }
    }
    const QString shared = sharedFolder();
    const auto known = s_chosen.constFind(shared);
    // A private folder stays ours for the process; the shared one is looked
    // at again, so a folder that changed hands since is not trusted.
    if (known != s_chosen.constEnd() && known.value() != shared) {
        return known.value();
    }
    const QString folder = chooseFolder(shared);
    s_chosen.insert(shared, folder);
    return folder;
}
