/*
 * Compiles a C library locale with localedef on first use, keeps it in a folder of the build tree
 * and has programs find it there through LOCPATH. folderFor() does the making; addTo() puts the
 * result into an environment for another process, while ScopedCLocale applies it to this one and
 * undoes it. The mutex keeps threads of one process from making a locale together; the final
 * rename settles it between processes.
 */
#include "tests/support/testlocales.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{
QMutex s_mutex;

QString cacheFolder()
{
    return QStringLiteral(KIVRUN_TEST_LOCALES_DIR);
}
} // namespace

namespace TestLocales
{

QString folderFor(const QString &name, QString *why)
{
    QMutexLocker lock(&s_mutex);
    const QString folder = cacheFolder();
    const QString made = folder + QLatin1Char('/') + name;
    // The folder arrives by one rename, so LC_CTYPE being there stands for the whole locale.
    if (QFileInfo(made + QStringLiteral("/LC_CTYPE")).exists()) {
        return folder;
    }
    // "tr_TR.UTF-8" gives source tr_TR and charset UTF-8. Without a dot indexOf() is -1, left(-1)
    // keeps the whole name and UTF-8 is assumed.
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString source = name.left(dot);
    const QString charset = dot < 0 ? QStringLiteral("UTF-8") : name.mid(dot + 1);
    if (!QFileInfo::exists(QStringLiteral("/usr/share/i18n/locales/") + source)) {
        if (why) {
            *why = QStringLiteral("no locale source for %1 (the locales package)").arg(name);
        }
        return QString();
    }
    QDir().mkpath(folder);
    // Made beside the cache and moved in whole, so that a program of the
    // suite running at the same time never finds half a locale.
    QTemporaryDir scratch(folder + QStringLiteral("/.making-XXXXXX"));
    const QString out = scratch.path() + QLatin1Char('/') + name;
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), source, QStringLiteral("-f"), charset, out});
    const bool finished = localedef.waitForFinished(120000);
    // localedef warns (status 1) on sources that are fine to use.
    if (!finished || !QFileInfo::exists(out + QStringLiteral("/LC_CTYPE"))) {
        if (why) {
            *why = QStringLiteral("localedef could not make %1: %2")
                       .arg(name, QString::fromLocal8Bit(localedef.readAll().left(400)));
        }
        return QString();
    }
    // The rename fails when another program has put its copy there meanwhile; that copy serves as
    // well.
    if (!QDir().rename(out, made) && !QFileInfo(made + QStringLiteral("/LC_CTYPE")).exists()) {
        if (why) {
            *why = QStringLiteral("could not move %1 into %2").arg(name, folder);
        }
        return QString();
    }
    return folder;
}

bool addTo(QProcessEnvironment *environment, const QString &variable, const QString &name,
           QString *why)
{
    const QString folder = folderFor(name, why);
    if (folder.isEmpty()) {
        return false;
    }
    environment->insert(QStringLiteral("LOCPATH"), folder);
    environment->insert(variable, name);
    return true;
}

} // namespace TestLocales

ScopedCLocale::ScopedCLocale(int category, const QString &name) : m_category(category)
{
    // The string setlocale() returns may be overwritten by a later call, so it is copied.
    m_previous = setlocale(category, nullptr);
    // qgetenv() gives an empty value both for unset and for empty, hence the separate flag.
    m_hadLocpath = qEnvironmentVariableIsSet("LOCPATH");
    m_previousLocpath = qgetenv("LOCPATH");
    const QString folder = TestLocales::folderFor(name, &m_why);
    if (folder.isEmpty()) {
        return;
    }
    // LOCPATH must be set before setlocale(), which loads the locale from there.
    qputenv("LOCPATH", QFile::encodeName(folder));
    m_ok = setlocale(category, name.toLatin1().constData()) != nullptr;
    if (!m_ok) {
        m_why = QStringLiteral("setlocale refused %1 from %2").arg(name, folder);
    }
}

ScopedCLocale::~ScopedCLocale()
{
    setlocale(m_category, m_previous.constData());
    if (m_hadLocpath) {
        qputenv("LOCPATH", m_previousLocpath);
    } else {
        qunsetenv("LOCPATH");
    }
}
