// The settings files: settings.ini, Kivrun.ini, the shared variable store's
// INI file and Qt's own QtProject.conf, with whatever a user or another
// program left in them, read through the accessors that the client calls.

#include "connection/protocolconstants.h"
#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/inputsettings.h"
#include "core/mainwindowsettings.h"
#include "core/pinnedreceiver.h"
#include "core/settingsfiles.h"
#include "core/settingsfilescreen.h"
#include "core/startupservices.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "platform/crashinfor.h"
#include "platform/globalvarstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>

namespace
{

// The folder is made first because QFile::open() does not create missing parents. Truncate drops
// what the previous input left, and the bytes are on disk once the QFile is destroyed, before a
// reader opens the path.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Has to come before any settings path is asked for, since it sets the HOME and XDG variables
    // that Qt's standard locations follow.
    FuzzEnvironment::setUp(FuzzEnvironment::Application::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // One pass takes out everything: what is left holds nothing to take out.
    const QByteArray screened =
        SettingsFileScreen::withoutFindings(bytes, SettingsFileScreen::deserialisedValues(bytes));
    FUZZ_CHECK(SettingsFileScreen::deserialisedValues(screened).isEmpty(),
               "a value to take out was left after one pass");
    // The raw bytes, not the screened copy, go into each file, so the accessors below have to cope
    // with what the screen would take out.
    writeFile(settingsIniPath(), bytes);
    writeFile(kivrunIniPath(), bytes);
    const QString storePath = GlobalVarStorage::defaultIniPath();
    writeFile(storePath, bytes);

    // Where a result is dropped, the call only has to return, whatever the file holds.
    CastSettings::isExtendScreenEnabled();
    CastSettings::isDualScreenMirrorEnabled();
    CastSettings::getClientName();
    InputSettings::isTouchBackEnabled();
    MainWindowSettings::getComplexNetworkSupport();
    MainWindowSettings::isTvMirrorCrossNetworkMode();
    MainWindowSettings::getDesktopShortcut();
    MainWindowSettings::getInvateCastAutoAccept();
    FUZZ_CHECK(!MainWindowSettings::getPauseCastShortcut().isEmpty(), "an empty pause hotkey");
    InputSettings::getTouchBackEnable();
    const PinnedReceiver pinned = PinnedReceiverSettings::load();
    FUZZ_CHECK(!pinned.mac.contains(QLatin1Char('-')), "a pinned mac with a dash");
    translationResourceFor(getLanguageSetting());
    CrashInfor::crashReportAddress();
    ProtocolConstants::authAccountWord();
    for (const char *key : {"HardwareEncode", "/other/volume", "virtual_audio_enable"}) {
        SettingsFiles::readSetting(QString::fromLatin1(key), QStringLiteral("1")).toInt();
    }
    for (const char *key : {"AspectRatio", "sound_enable"}) {
        SettingsFiles::readKivrun(QString::fromLatin1(key), 0).toInt();
    }

    // Read back from disk after the accessors ran, so this checks the file itself and not the
    // screened copy in memory. Placed before them, it would see the unscreened bytes just written.
    FUZZ_CHECK(SettingsFileScreen::deserialisedValues(readFile(settingsIniPath())).isEmpty(),
               "a value that Qt deserialises was left in the file");
    // With XDG_CONFIG_HOME inside the private home, this is the file that the QSettings below
    // opens for QtProject in user scope.
    const QString dialogSettings =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/QtProject.conf");
    writeFile(dialogSettings, bytes);
    screenDialogSettings();
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).childGroups();
    // The store is screened on disk before a QSettings opens it; in the other order Qt could parse
    // the values that the screen is there to remove.
    FUZZ_CHECK(SettingsFileScreen::clear(storePath), "the store could not be screened");
    QSettings store(storePath, QSettings::IniFormat);
    // What the screen leaves, Qt reads as text (or its own plain forms),
    // never as a variant it deserialised.
    for (const QString &key : store.allKeys()) {
        // Qt turns @Size(4 3) into a QSize and @Invalid() into an invalid variant, whereas
        // @Variant(...) goes through QDataStream and can yield other types, which this list
        // rejects.
        const int type = store.value(key).userType();
        FUZZ_CHECK(type == QMetaType::UnknownType || type == QMetaType::QString ||
                       type == QMetaType::QStringList || type == QMetaType::QVariantList ||
                       type == QMetaType::QByteArray || type == QMetaType::QRect ||
                       type == QMetaType::QSize || type == QMetaType::QPoint,
                   "a value was deserialised");
    }
    const std::shared_ptr<GlobalVar> block = GlobalVarStorage::loadBlock(store);
    // The search spans the whole array, so the zero has to lie inside the field even when the
    // stored text is longer.
    FUZZ_CHECK(std::memchr(block->strings->identityText, 0, sizeof block->strings->identityText),
               "identity text without its terminating zero");
    FUZZ_CHECK(std::memchr(block->strings->featureText, 0, sizeof block->strings->featureText),
               "feature text without its terminating zero");
    return 0;
}
