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
#include <QLockFile>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

#include <cstdlib>

namespace
{
const QStringList kLanguageCodes = {
    QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("tw"), QStringLiteral("ru"),
    QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("pl"), QStringLiteral("pt"),
    QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("id"), QStringLiteral("ko")};

std::unique_ptr<QLockFile> s_gate;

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

int isFirstInstance(const QString &key)
{
    if (s_gate && s_gate->isLocked()) {
        return 0;
    }
    if (!s_gate) {
        s_gate = std::make_unique<QLockFile>(userRuntimeDir() + QLatin1Char('/') + key + ".lock");
        // Only a dead owner makes the lock stale, never its age.
        s_gate->setStaleLockTime(0);
    }
    return s_gate->tryLock(0) ? 0 : -1;
}

void releaseFirstInstance()
{
    if (s_gate) {
        s_gate->unlock();
    }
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
