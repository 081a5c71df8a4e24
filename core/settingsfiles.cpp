#include "core/settingsfiles.h"

#include "core/appdatapaths.h"
#include "core/settingsfilescreen.h"

#include "core/loghub.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <atomic>

namespace SettingsFiles
{
namespace
{

QMutex s_refusedMutex;
QSet<QString> s_refused; // files already named as not grown
// Files Qt found lines in that it cannot read. Qt reads a file once for
// every QSettings of the process (until it changes) and each section when
// first asked for: only the object that read it hears of the fault, so
// whichever did says so here.
QSet<QString> s_unreadable;

void noteStatus(const QString &iniPath, const QSettings &settings)
{
    if (settings.status() == QSettings::FormatError) {
        QMutexLocker locker(&s_refusedMutex);
        s_unreadable.insert(iniPath);
    }
}

bool takeUnreadable(const QString &iniPath)
{
    QMutexLocker locker(&s_refusedMutex);
    return s_unreadable.remove(iniPath);
}

// Puts back what the file held (or takes away the file the write made).
void restore(const QString &iniPath, bool existed, const QByteArray &bytes)
{
    QLockFile lock(iniPath + QStringLiteral(".lock"));
    lock.tryLock(5000);
    if (!existed) {
        QFile::remove(iniPath);
        return;
    }
    QSaveFile file(iniPath);
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
        file.commit();
    }
}

// The file as it stood, beside it under a name of its own ("<file>.unreadable",
// then "-2", "-3" ...: none is replaced), readable by its owner alone.
void keepUnreadable(const QString &iniPath, const QByteArray &bytes)
{
    constexpr int kMaxKept = 20;
    QString kept;
    for (int n = 1; n <= kMaxKept && kept.isEmpty(); ++n) {
        const QString name = iniPath + QStringLiteral(".unreadable") +
                             (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            continue;
        }
        // Its owner's alone before anything is in it.
        if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
            file.write(bytes) == bytes.size() && file.flush()) {
            kept = name;
        } else {
            file.remove();
        }
    }
    if (kept.isEmpty()) {
        LOG_WARN().noquote() << QStringLiteral("settings: %1 cannot be read as settings and "
                                               "could not be kept beside it; it is rewritten")
                                    .arg(iniPath);
        return;
    }
    LOG_WARN().noquote() << QStringLiteral("settings: %1 cannot be read as settings; it is kept "
                                           "as %2 and rewritten")
                                .arg(iniPath, kept);
}

} // namespace

QVariant read(const QString &iniPath, const QString &key, const QVariant &defaultValue)
{
    if (!SettingsFileScreen::clear(iniPath)) {
        return defaultValue;
    }
    QSettings settings(iniPath, QSettings::IniFormat);
    const QVariant value = settings.value(key, defaultValue);
    noteStatus(iniPath, settings);
    return value;
}

void write(const QString &iniPath, const QString &key, const QVariant &value)
{
    // Qt converts every value of the file before it writes one.
    if (!SettingsFileScreen::clear(iniPath)) {
        return;
    }
    // A write that took the file past what the screen reads would make it
    // read as defaults from then on: such a write is taken back.
    QByteArray before;
    bool existed = false;
    {
        QFile file(iniPath);
        existed = file.open(QIODevice::ReadOnly);
        if (existed) {
            before = file.read(SettingsFileScreen::kMaximumFileBytes + 1);
        }
    }
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        // Qt writes back only what it could read: lines it could not are
        // gone with this write, so the person's file is kept first. (The
        // write reads every section: so does this, first.)
        settings.allKeys();
        noteStatus(iniPath, settings);
        if (takeUnreadable(iniPath) && existed) {
            keepUnreadable(iniPath, before);
        }
        settings.setValue(key, value);
        settings.sync();
    }
    if (QFileInfo(iniPath).size() <= SettingsFileScreen::kMaximumFileBytes) {
        return;
    }
    restore(iniPath, existed, before);
    QMutexLocker locker(&s_refusedMutex);
    if (!s_refused.contains(iniPath)) {
        s_refused.insert(iniPath);
        LOG_WARN().noquote() << QStringLiteral("settings: %1 would grow past %2 bytes, which is "
                                               "not read; %3 is not written")
                                    .arg(iniPath,
                                         QString::number(SettingsFileScreen::kMaximumFileBytes),
                                         key);
    }
}

QVariant readSetting(const QString &key, const QVariant &defaultValue)
{
    return read(settingsIniPath(), key, defaultValue);
}

namespace
{
std::atomic<quint64> s_settingWrites{0};
} // namespace

void writeSetting(const QString &key, const QVariant &value)
{
    write(settingsIniPath(), key, value);
    s_settingWrites.fetch_add(1, std::memory_order_release);
}

quint64 settingWrites()
{
    return s_settingWrites.load(std::memory_order_acquire);
}

QVariant readKivrun(const QString &key, const QVariant &defaultValue)
{
    return read(kivrunIniPath(), key, defaultValue);
}

void writeKivrun(const QString &key, const QVariant &value)
{
    write(kivrunIniPath(), key, value);
}

} // namespace SettingsFiles
