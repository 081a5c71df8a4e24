/*
 * Turns one INI file into a block of variables that the whole program shares. The constructor
 * screens the file, has loadBlock fill the block in a single pass, and only then starts watching
 * the file; a later change reaches the settings object but not the block. Inside loadBlock the
 * order counts, because the identity texts are composed from the name and the two password flags
 * read before them. Values missing from the file come from default texts that pass through the
 * same conversions as stored ones.
 */
#include "platform/globalvarstorage.h"

#include "core/appdatapaths.h"
#include "core/screenmetrics.h"
#include "core/settingsfilescreen.h"
#include "core/tickclock.h"
#include "core/uilanguage.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <cstdio>

namespace
{

// The feature words announced with and without the password bit (bit 6).
constexpr quint32 kFeatureWordWithPassword = 0x3043FF;
constexpr quint32 kFeatureWordWithoutPassword = 0x3043BF;
constexpr qint32 kFirstWindowHandleId = 1551;
constexpr qint32 kLastWindowHandleId = 1560;
const qint32 kListedUiLanguages[] = {0x0419, 0x040C, 0x080C, 0x0C0C,
                                     0x100C, 0x140C, 0x0410, 0x0810};

// The default stands in only for a missing key. A key stored with an empty value yields the empty
// text.
QString readText(QSettings &settings, const QString &key, const QString &defaultText)
{
    return settings.value(key, defaultText).toString();
}

// Whatever is not empty, "0" or "false" in any letter case counts as set, so "2" and "no" both
// give true.
bool readFlag(QSettings &settings, const QString &key, const QString &defaultText)
{
    const QString text = readText(settings, key, defaultText).toLower();
    return !(text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("false"));
}

// Text that is no decimal number, or does not fit 32 bits, gives 0 and not the default: a
// log_clear of "abc" becomes 0, although a missing one becomes -1.
qint32 readInteger(QSettings &settings, const QString &key, const QString &defaultText)
{
    bool ok = false;
    const qint32 value = readText(settings, key, defaultText).toInt(&ok, 10);
    return ok ? value : 0;
}

// A six-digit number, 100000 to 999999, from the tick count.
QString sixDigitsFromTicks()
{
    // A count of 1234567 leaves 334567 after the remainder and so gives 434567; adding 100000
    // rules out leading zeros.
    return QString::number(TickClock::now() % 900000u + 100000u);
}

// "Zirvolith516:<name>:8121:25123:56789:sn=0x<feature word>:8". The name is
// cut at a character boundary when the text would not fit its buffer.
void writeIdentityText(char (&buffer)[GlobalStringLike::kTextBufferBytes], const QString &name,
                       quint32 featureWord)
{
    char tail[64];
    std::snprintf(tail, sizeof tail, ":8121:25123:56789:sn=0x%x:8", featureWord);
    const QByteArray head("Zirvolith516:");
    // One byte is kept for the terminator. With a six-digit feature word the tail takes 31 bytes
    // and the head 13, so 1023 - 13 - 31 leaves 979 bytes for the name.
    const int room = int(sizeof buffer) - 1 - head.size() - int(qstrlen(tail));
    QByteArray utf8 = name.toUtf8();
    if (utf8.size() > room) {
        int cut = room;
        // The byte at cut is the first one dropped. If it is a continuation byte (binary
        // 10xxxxxx), its character began earlier, so cut moves back to the lead byte and the whole
        // character goes: with a three-byte character at 978 to 980, cut moves from 979 to 978.
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80) {
            --cut; // never split a UTF-8 sequence
        }
        utf8.truncate(cut);
    }
    std::snprintf(buffer, sizeof buffer, "%s%s%s", head.constData(), utf8.constData(), tail);
}

// Needs block.strings, the name and both flags to be set already. Either flag alone selects the
// word with bit 6 (0x40) set, and the same word goes into both texts, so they cannot disagree.
void buildIdentityTexts(GlobalVar &block)
{
    GlobalStringLike &strings = *block.strings;
    memset(strings.featureText, 0, sizeof strings.featureText);
    memset(strings.identityText, 0, sizeof strings.identityText);
    block.featureWord = (block.password_enable || block.PinCode) ? kFeatureWordWithPassword
                                                                 : kFeatureWordWithoutPassword;
    std::snprintf(strings.featureText, sizeof strings.featureText, "0x%x", block.featureWord);
    writeIdentityText(strings.identityText, strings.name, block.featureWord);
}

QString findBackgroundImage()
{
    const QString folder = appLocalDataLocation();
    if (!QFileInfo(folder).isDir()) {
        return QString();
    }
    // The order is the preference: with both files present the JPEG is taken.
    for (const char *file : {"/background.jpg", "/background.png"}) {
        const QString path = folder + QLatin1String(file);
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return QString();
}

} // namespace

HWND &GlobalMapLike::windowHandle(qint32 id)
{
    return windowHandles[id]; // a new id starts as a null handle
}

GlobalVarStorage *GlobalVarStorage::instance()
{
    static GlobalVarStorage store(defaultIniPath());
    return &store;
}

QString GlobalVarStorage::defaultIniPath()
{
    return appLocalDataLocation() + QStringLiteral("/public/Kivrun.ini");
}

GlobalVarStorage::GlobalVarStorage(const QString &iniPath)
    // A store that holds values Qt would deserialise, and cannot be rewritten
    // without them, is not read: every value then takes its default.
    : m_settings(std::make_unique<QSettings>(
          SettingsFileScreen::clear(iniPath) ? iniPath : QString(), QSettings::IniFormat))
{
    // Loading comes before watching for two reasons: loadBlock may create the file, and the
    // watcher cannot watch a path that does not exist; and the write of the name then happens
    // before the signal is connected.
    m_block = loadBlock(*m_settings);
    m_watcher = std::make_unique<QFileSystemWatcher>();
    m_watcher->addPath(iniPath);
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this,
            &GlobalVarStorage::onFileChanged);
}

// Defined here because the unique_ptr members need the complete QSettings and QFileSystemWatcher
// types to delete them, and the header only declares these.
GlobalVarStorage::~GlobalVarStorage() = default;

std::shared_ptr<GlobalVar> GlobalVarStorage::globalVar() const
{
    // All holders see the same object, so a handle filed by one is visible to the others, and the
    // block outlives the store while someone holds it.
    return m_block;
}

const QSettings &GlobalVarStorage::settings() const
{
    return *m_settings;
}

void GlobalVarStorage::onFileChanged()
{
    // The file is screened again before each sync, since sync() reads its new content in. When the
    // screening fails, the settings object keeps what it had.
    if (!SettingsFileScreen::clear(m_settings->fileName())) {
        return;
    }
    m_settings->sync();
}

std::shared_ptr<GlobalVar> GlobalVarStorage::loadBlock(QSettings &settings)
{
    auto block = std::make_shared<GlobalVar>();
    block->values = std::make_shared<GlobalValueLike>();
    block->strings = std::make_shared<GlobalStringLike>();
    block->maps = std::make_shared<GlobalMapLike>();
    GlobalVar &b = *block;
    GlobalValueLike &values = *b.values;
    GlobalStringLike &strings = *b.strings;

    const QString nameKey = QStringLiteral("name");
    if (settings.contains(nameKey)) {
        strings.name = settings.value(nameKey).toString();
    } else {
        // The one write of the store. The file also holds passwords, so a
        // file that we create is readable by its owner only.
        const QString path = settings.fileName();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Must be asked before sync(), which creates the file; afterwards the answer would be no
        // every time and the permissions would never be narrowed. A file that was already there
        // keeps its own permissions.
        const bool created = !QFileInfo::exists(path);
        settings.setValue(nameKey, strings.name);
        settings.sync();
        if (created) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    b.save_directory = QDir(readText(settings, QStringLiteral("save_directory"), QString()));
    b.log_clear = readInteger(settings, QStringLiteral("log_clear"), QStringLiteral("-1"));
    b.system_name = readText(settings, QStringLiteral("system_name"), QString());
    // Tested separately because readText gives its default only for a missing key; here a stored
    // empty name is replaced too.
    if (b.system_name.isEmpty()) {
        b.system_name = QStringLiteral("Kivrun");
    }
    b.password_enable = readFlag(settings, QStringLiteral("password_enable"), QStringLiteral("0"));
    b.PinCode = readFlag(settings, QStringLiteral("PinCode"), QStringLiteral("0"));
    b.group_need_mirror =
        readFlag(settings, QStringLiteral("group_need_mirror"), QStringLiteral("0"));
    values.isMirrorNameNeed =
        readFlag(settings, QStringLiteral("isMirrorNameNeed"), QStringLiteral("0"));
    b.ssid = readText(settings, QStringLiteral("ssid"), QString());
    b.ip = readText(settings, QStringLiteral("ip"), QString());
    // The generated number is not written back, so each load without this key makes a new one. The
    // same holds for password below.
    b.pwd = readText(settings, QStringLiteral("pwd"), sixDigitsFromTicks());
    b.ScreenTypes = readInteger(settings, QStringLiteral("ScreenTypes"), QStringLiteral("4"));
    // Has to follow the name, password_enable and PinCode. The values read after this point play
    // no part in the texts.
    buildIdentityTexts(b);
    b.screen_group_mode =
        readInteger(settings, QStringLiteral("screen_group_mode"), QStringLiteral("1"));
    b.password = readText(settings, QStringLiteral("password"), sixDigitsFromTicks());
    values.pwd_enable = readFlag(settings, QStringLiteral("pwd_enable"), QStringLiteral("0"));
    b.FullScreenMode = readFlag(settings, QStringLiteral("FullScreenMode"), QStringLiteral("1"));
    b.main_window_style =
        readInteger(settings, QStringLiteral("main_window_style"), QStringLiteral("0"));

    // A snapshot taken at load time: a later change of resolution does not reach the block.
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    b.screenWidth = screen.width();
    b.screenHeight = screen.height();
    for (qint32 id = kFirstWindowHandleId; id <= kLastWindowHandleId; ++id) {
        b.maps->windowHandles.insert(id, HWND(0));
    }

    values.mirrorMode = readInteger(settings, QStringLiteral("mirrorMode"), QStringLiteral("1"));
    values.castMode = readInteger(settings, QStringLiteral("castMode"), QStringLiteral("1"));
    values.floatButton = readInteger(settings, QStringLiteral("floatButton"), QStringLiteral("2"));
    values.autoRun = readInteger(settings, QStringLiteral("autoRun"), QStringLiteral("0"));
    // Keeps the low 16 bits and reads them as signed: 65537 becomes 1 and 40000 becomes -25536.
    // The steps through unsigned types also give negative input a defined result.
    values.pattern = qint16(quint16(
        quint32(readInteger(settings, QStringLiteral("pattern"), QStringLiteral("0"))) & 0xFFFFu));
    values.autoFillScreen =
        readFlag(settings, QStringLiteral("autoFillScreen"), QStringLiteral("0")) ? 1 : 0;
    values.closeButtonMode =
        readInteger(settings, QStringLiteral("closeButtonMode"), QStringLiteral("0"));
    strings.networkDevice =
        readText(settings, QStringLiteral("networkDevice"), QStringLiteral("auto update device"));

    for (qint32 language : kListedUiLanguages) {
        b.maps->listedUiLanguages.append(language);
    }
    // Whole identifiers are compared, so a regional variant of a listed language counts only if it
    // is listed itself.
    values.uiLanguageListed = b.maps->listedUiLanguages.contains(qint32(userDefaultUiLanguage()));

    values.pinCodeIntervalTime =
        readInteger(settings, QStringLiteral("pinCodeIntervalTime"), QStringLiteral("1"));
    values.pinCodeWinShowable =
        readFlag(settings, QStringLiteral("pinCodeWinShowable"), QStringLiteral("1"));
    values.screenGroupOpened =
        readInteger(settings, QStringLiteral("screenGroupOpened"), QStringLiteral("0"));
    values.annotatorPen =
        readInteger(settings, QStringLiteral("annotatorPen"), QStringLiteral("1"));
    strings.skiped_version = readText(settings, QStringLiteral("skiped_version"), QString());

    if (screen.width() > screen.height()) {
        values.screenShape = 0;
    } else if (screen.width() < screen.height()) {
        values.screenShape = 1;
    } else {
        values.screenShape = 2;
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    values.screenOrientation = primary ? int(primary->orientation()) : 0;
    strings.backgroundImage = findBackgroundImage();
    return block;
}
