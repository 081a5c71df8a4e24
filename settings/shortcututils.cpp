/*
 * Composes a Desktop Entry launcher that starts this program against one receiver, and replaces
 * the launcher made before it. createDesktopShortcut picks the prefix and launch word for the
 * mode, deletes the launcher recorded earlier, records the new path and passes the argument list
 * to createShellLink. That one builds the text with escapeValue and execLine, writes it to a
 * temporary file and renames it into place. The stored path is the only state kept between calls.
 */
#include "settings/shortcututils.h"

#include "core/loghub.h"
#include "core/settingsfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString kShortcutPathKey = QStringLiteral("/other/ShortcutPath");
const QString kDescription = QStringLiteral("Ovela lnk to share screen");

struct Feature {
    const char *prefix;
    const char *launchWord;
};

// The file-name prefix (translated) and the launch word of each feature.
Feature featureOf(int mode)
{
    // QT_TRANSLATE_NOOP only marks the literal and leaves it unchanged; createDesktopShortcut
    // translates it later under the context "ShortcutUtils", so the two contexts must match.
    switch (mode) {
    case LaunchTvMirror:
        return {QT_TRANSLATE_NOOP("ShortcutUtils", "TV Mirror-"), "TVMirror"};
    case LaunchShareExtendScreen:
        return {QT_TRANSLATE_NOOP("ShortcutUtils", "Extended Screen-"), "ShareExtendScreen"};
    case LaunchShareApp:
        return {QT_TRANSLATE_NOOP("ShortcutUtils", "App Window Sharing-"), "ShareApp"};
    case LaunchShareFile:
        return {QT_TRANSLATE_NOOP("ShortcutUtils", "File Sharing-"), "ShareFile"};
    case LaunchDizuActivation:
        return {QT_TRANSLATE_NOOP("ShortcutUtils", "DIZU Activation-"), "DizuActivation"};
    default:
        return {QT_TRANSLATE_NOOP("ShortcutUtils", "Screen Sharing-"), "ShareScreen"};
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked: with 100 bytes and a first write of 60, the second
    // asks for 40. An interrupted call is repeated; another failure leaves errno for the caller.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool ShortcutUtils::createDesktopShortcut(const ConnectedServer &server, ShortcutInfor request)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = QCoreApplication::applicationDirPath();
    const Feature feature = featureOf(request.mode);
    const QString prefix = QCoreApplication::translate("ShortcutUtils", feature.prefix);

    // The address stands in for an empty name. A receiver named exactly "Ovela" in file-sharing
    // mode gives, untranslated, "File Sharing-Ovela(1).desktop".
    QString name = server.name.isEmpty() ? server.ip : server.name;
    if (name == QLatin1String("Ovela")) {
        name = QStringLiteral("Ovela(1)");
    }
    const QString linkPath =
        desktop + QLatin1Char('/') + prefix + toFileNamePart(name) + QStringLiteral(".desktop");

    // Read before setShortcutPath replaces it, since the earlier launcher could not be found
    // afterwards.
    const QString previous = getShortcutPath();
    if (!previous.isEmpty()) {
        QFile::remove(previous);
    }
    // Recorded before writing, so a failed write still names the file.
    setShortcutPath(linkPath);

    // The order is address, launch word, optional PIN, "Shortcut"; the masking below relies on the
    // PIN being at index 2 whenever a password is set.
    QStringList arguments{server.ip, QString::fromLatin1(feature.launchWord)};
    if (!server.password.isEmpty()) {
        arguments << QStringLiteral("Pin:") + server.password;
    }
    arguments << QStringLiteral("Shortcut");

    QStringList logged = arguments;
    if (!server.password.isEmpty()) {
        logged[2] = QStringLiteral("Pin:***");
    }
    LOG_DEBUG() << "lnkName:" << linkPath;
    LOG_DEBUG() << "parameter:" << logged.join(QLatin1Char(' '));
    LOG_DEBUG() << "AppPath:" << program;
    LOG_DEBUG() << "appDir:" << folder;

    return createShellLink(program, arguments, folder, 0, kDescription, 0, linkPath);
}

bool ShortcutUtils::createShortcutWithInfor(const ConnectedServer &server,
                                            const ShortcutInfor &request, bool fromLaunchRequest)
{
    Q_UNUSED(fromLaunchRequest)
    return createDesktopShortcut(server, request);
}

bool ShortcutUtils::createShellLink(const QString &target, const QStringList &arguments,
                                    const QString &workingFolder, quint16 hotkey,
                                    const QString &description, int showCommand,
                                    const QString &linkPath)
{
    Q_UNUSED(hotkey)
    Q_UNUSED(showCommand)
    const QFileInfo link(linkPath);
    if (!QDir().mkpath(link.absolutePath())) {
        LOG_WARN() << "desktop launcher not written: cannot make the folder" << link.absolutePath();
        return false;
    }

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    // completeBaseName cuts only the last suffix, so dots in a receiver's name survive: "File
    // Sharing-Room 2.1.desktop" shows as "File Sharing-Room 2.1".
    text += QStringLiteral("Name=") + escapeValue(link.completeBaseName()) + QLatin1Char('\n');
    if (!description.isEmpty()) {
        text += QStringLiteral("Comment=") + escapeValue(description) + QLatin1Char('\n');
    }
    text += QStringLiteral("Exec=") + execLine(QStringList{target} + arguments) + QLatin1Char('\n');
    if (!workingFolder.isEmpty()) {
        text += QStringLiteral("Path=") + escapeValue(workingFolder) + QLatin1Char('\n');
    }
    text += QStringLiteral("Terminal=false\n");

    // Placed in the target's own folder, so that the rename can replace the launcher in one step.
    // The random number is padded to eight hex digits, 255 giving "000000ff"; O_EXCL fails the
    // open if the name exists.
    const QString temporary = link.absolutePath() + QStringLiteral("/.") + link.fileName() +
                              QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(),
                                                            8, 16, QLatin1Char('0'));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // Owner-only from the first byte: the launcher may hold a receiver's PIN.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0) {
        LOG_WARN() << "desktop launcher not written:" << linkPath << std::strerror(errno);
        return false;
    }
    // The umask can take bits from the mode given to open, so fchmod sets exactly 0700 before the
    // text is written.
    bool written = ::fchmod(fd, 0700) == 0 && writeAll(fd, text.toUtf8());
    const int writeError = errno;
    // close stands first so that the descriptor is released even after a failed write. errno is
    // saved above because close may change it.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporaryName.constData(), QFile::encodeName(linkPath).constData())) {
        const int error = written ? errno : writeError;
        ::unlink(temporaryName.constData());
        LOG_WARN() << "desktop launcher not written:" << linkPath << std::strerror(error);
        return false;
    }
    return true;
}

QString ShortcutUtils::getShortcutPath()
{
    return SettingsFiles::readKivrun(kShortcutPathKey, QString()).toString();
}

void ShortcutUtils::setShortcutPath(const QString &path)
{
    SettingsFiles::writeKivrun(kShortcutPathKey, path);
}

QString ShortcutUtils::toFileNamePart(const QString &name)
{
    static const QString kForbidden = QStringLiteral("<>:\"/\\|?*");
    QString part = name;
    for (QChar &c : part) {
        // Replaced one for one, so "A/B:C" becomes "A_B_C"; with no "/" left, the name cannot lead
        // into another folder.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || kForbidden.contains(c)) {
            c = QLatin1Char('_');
        }
    }
    return part;
}

QString ShortcutUtils::escapeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString ShortcutUtils::execLine(const QStringList &arguments)
{
    // Quoting each argument keeps its spaces inside it and lets an empty one survive as a pair of
    // quotes.
    QStringList quoted;
    for (const QString &argument : arguments) {
        QString q = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\')) {
                q += QLatin1Char('\\');
            }
            q += c;
        }
        q += QLatin1Char('"');
        quoted << q;
    }
    // Two layers, which the reader undoes in reverse: the quoting turns a$b into "a\$b", then the
    // string escape makes it "a\\$b", so one backslash in an argument ends as four. A percent sign
    // starts a field code in Exec, so 100% is written 100%%.
    return escapeValue(quoted.join(QLatin1Char(' ')))
        .replace(QLatin1Char('%'), QStringLiteral("%%"));
}
