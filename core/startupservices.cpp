#include "core/startupservices.h"

#include "core/exitcleanup.h"
#include "core/loghub.h"
#include "core/runtimedir.h"
#include "core/settingsfiles.h"
#include "core/settingsfilescreen.h"
#include "core/uilanguage.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QStringList kLanguageCodes = {
    QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("tw"), QStringLiteral("ru"),
    QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("pl"), QStringLiteral("pt"),
    QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("id"), QStringLiteral("ko")};

// The running-copy gate this process holds: its open file and its path.
int s_gateFd = -1;
QByteArray s_gatePath;

QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode)) {
        return QStringLiteral("a symbolic link");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    return QStringLiteral("no regular file");
}

// Why the gate file at path could not be opened (errno `error`).
QString openFailure(const QByteArray &path, int error)
{
    const QString name = QFile::decodeName(path);
    struct stat info {
    };
    const bool exists = ::lstat(path.constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        return QStringLiteral("%1 is %2, not a file of its own").arg(name, kindOf(info.st_mode));
    }
    const QString folder = QFileInfo(name).path();
    switch (error) {
    case EROFS:
        return QStringLiteral("%1 cannot be made: the folder %2 is read-only").arg(name, folder);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("%1 cannot be made: the folder %2 is full").arg(name, folder);
    default:
        break;
    }
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    return exists ? QStringLiteral("%1 cannot be opened (%2)").arg(name, text)
                  : QStringLiteral("%1 cannot be made in %2 (%3)").arg(name, folder, text);
}

GateState takeGate(const QString &key, QString *reason)
{
    if (s_gateFd >= 0) {
        return GateState::Taken;
    }
    const QByteArray path =
        QFile::encodeName(userRuntimeDir() + QLatin1Char('/') + key + QStringLiteral(".lock"));
    // Never through a link, and never waiting for a writer of a FIFO.
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A copy that ends removes the file; one that opened it just before
    // opens again (a few rounds at most, each without a wait).
    for (int round = 0; round < 8; ++round) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | kOpen, 0600);
        if (fd < 0 && (errno == EROFS || errno == EACCES || errno == ENOSPC || errno == EDQUOT)) {
            // An existing file is held as well through a descriptor that
            // only reads (a folder that became read-only or full).
            const int first = errno;
            fd = ::open(path.constData(), O_RDONLY | kOpen);
            if (fd < 0 && errno == ENOENT) {
                errno = first;
            }
        }
        if (fd < 0) {
            if (reason) {
                *reason = openFailure(path, errno);
            }
            return GateState::Failed;
        }
        struct stat info {
        };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            if (reason) {
                *reason = !S_ISREG(info.st_mode)
                              ? QStringLiteral("%1 is %2, not a file of its own")
                                    .arg(QFile::decodeName(path), kindOf(info.st_mode))
                              : QStringLiteral("%1 belongs to user %2")
                                    .arg(QFile::decodeName(path))
                                    .arg(uint(info.st_uid));
            }
            ::close(fd);
            return GateState::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR) {
                continue;
            }
            if (error == EWOULDBLOCK) {
                return GateState::HeldByAnother;
            }
            if (reason) {
                *reason =
                    QStringLiteral("%1 cannot be locked (%2)")
                        .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
            }
            return GateState::Failed;
        }
        struct stat now {
        };
        if (::lstat(path.constData(), &now) == 0 && now.st_dev == info.st_dev &&
            now.st_ino == info.st_ino) {
            s_gateFd = fd;
            s_gatePath = path;
            return GateState::Taken;
        }
        ::close(fd);
    }
    if (reason) {
        *reason = QStringLiteral("%1 keeps being replaced").arg(QFile::decodeName(path));
    }
    return GateState::Failed;
}

// The file QSettings(QSettings::UserScope, organisation) reads first,
// named without opening it (the constructor already reads it).
QString userSettingsFile(const QString &organisation)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + organisation + QStringLiteral(".conf");
}
} // namespace

QString getLanguageSetting()
{
    return SettingsFiles::readSetting(QStringLiteral("language"), QStringLiteral("system"))
        .toString();
}

QString translationResourceFor(const QString &code)
{
    if (kLanguageCodes.contains(code)) {
        return QStringLiteral(":/lang/%1.qm").arg(code);
    }
    return QStringLiteral(":/lang/en.qm");
}

bool loadTranslation()
{
    const QString code = getLanguageSetting();
    if (code == QLatin1String("system")) {
        LOG_DEBUG() << "load en.qm";
    }
    return installUiTranslation(translationResourceFor(code), qApp);
}

void loadStyleSheet(const QString &theme)
{
    QFile file(QStringLiteral(":/res/%1.css").arg(theme));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0) {
            bytes.truncate(zero);
        }
    }
    qApp->setStyleSheet(QString::fromLatin1(bytes));
    QApplication::setPalette(QPalette(QColor(QStringLiteral("#F0F0F0"))));
}

QPoint startWindowPosition(const QRect &screen, const QSize &window)
{
    return QPoint((screen.right() - window.width()) / 2,
                  (screen.bottom() - window.height() + 150) / 2);
}

GateState takeFirstInstanceGate(const QString &key, QString *reason)
{
    QString why;
    const GateState state = takeGate(key, &why);
    if (reason) {
        *reason = why;
    }
    return state;
}

int isFirstInstance(const QString &key)
{
    return takeGate(key, nullptr) == GateState::Taken ? 0 : -1;
}

void releaseFirstInstance()
{
    if (s_gateFd < 0) {
        return;
    }
    // Removed while it is still held: a copy that opened it meanwhile finds
    // the path no longer names its file and takes the gate on a new one.
    ::unlink(s_gatePath.constData());
    ::close(s_gateFd);
    s_gateFd = -1;
}

void saveInstallPath(const QString &path)
{
    // The same file QSettings(NativeFormat, UserScope, "Ovela") writes, named
    // by its path: screened, kept within what the screen reads, and never
    // moved with the dialogs' folder below.
    SettingsFiles::write(userSettingsFile(QStringLiteral("Ovela")), QStringLiteral("path"), path);
}

void screenDialogSettings()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (SettingsFileScreen::clear(userSettingsFile(QStringLiteral("QtProject")))) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        return;
    }
    // A file the screen does not read (too large, no regular file, values it
    // cannot take out) would be read by Qt's file dialogs all the same,
    // through QSettings of the user's scope: for this run they keep their
    // state in an empty folder of the run's own.
    QByteArray pattern = QFile::encodeName(userRuntimeDir() + QStringLiteral("/dialogs-XXXXXX"));
    QString own;
    if (::mkdtemp(pattern.data())) {
        own = QFile::decodeName(pattern);
        ExitCleanup::registerFolder(own);
    } else {
        // Below a regular file nothing can be read or made.
        own = userSettingsFile(QStringLiteral("QtProject")) + QStringLiteral("/none");
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, own);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, own);
    LOG_WARN() << "settings: file dialogs keep their settings in" << own << "for this run";
}

void runCommandAndLog(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        LOG_ERROR() << "Error creating process";
        return;
    }
    QByteArray pending;
    auto flushLines = [&pending](bool all) {
        int end;
        while ((end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
            if (end < 0) {
                end = pending.size();
            }
            QString line = QString::fromLocal8Bit(pending.left(end));
            pending.remove(0, end + 1);
            if (line.endsWith(QLatin1Char('\r'))) {
                line.chop(1);
            }
            if (!line.isEmpty()) {
                LOG_INFO() << line;
            }
        }
    };
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (process.bytesAvailable() == 0 && !process.waitForReadyRead(-1)) {
            break;
        }
        pending.append(process.readAll());
        flushLines(false);
    }
    pending.append(process.readAll());
    flushLines(true);
    process.waitForFinished(-1);
}

void logFirewallRule()
{
    LOG_INFO() << "no firewall rule query on this system: casting ports are not checked against "
                  "a firewall";
}
