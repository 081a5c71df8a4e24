/*
 * Checks how the settings file becomes a block of values: defaults, text conversion, derived texts
 * and screen values, and what is written back. Most tests write raw INI lines to a file in a
 * temporary folder and pass it through load(), which gives a fresh block each time. The tick clock
 * and the screen size are replaced for the whole process, so they must be set before load() and
 * are put back after each test. The last tests use a store object, whose settings follow the file
 * while its block stays as first loaded.
 */
#include "core/appdatapaths.h"
#include "core/screenmetrics.h"
#include "core/tickclock.h"
#include "platform/globalvarstorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

class GlobalVarStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The "public" folder does not exist yet; a test that skips writeIni thus also covers a
        // missing folder.
        m_path = m_dir.filePath(QStringLiteral("public/Kivrun.ini"));
    }
    void TearDown() override
    {
        // Both replacements are shared by the whole process and would otherwise reach later tests.
        TickClock::reset();
        ScreenMetrics::clearOverride();
    }

    // Writes raw INI lines under [General] (values exactly as typed).
    void writeIni(const QByteArray &lines)
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n" + lines);
    }

    std::shared_ptr<GlobalVar> load()
    {
        // QSettings writes pending changes when it is destroyed, so once load() returns the file
        // on disk can be inspected. The block is shared and outlives it.
        QSettings settings(m_path, QSettings::IniFormat);
        return GlobalVarStorage::loadBlock(settings);
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(GlobalVarStorageTest, NoFileGivesTheDefaultsAndWritesTheNameBack)
{
    // With a fixed tick both default passwords come out equal.
    TickClock::setSource([] { return 123456789u; });
    const auto block = load();
    EXPECT_TRUE(block->FullScreenMode);
    EXPECT_FALSE(block->password_enable);
    EXPECT_FALSE(block->PinCode);
    EXPECT_EQ(block->system_name, QStringLiteral("Kivrun"));
    EXPECT_EQ(block->log_clear, -1);
    EXPECT_EQ(block->ScreenTypes, 4);
    EXPECT_EQ(block->screen_group_mode, 1);
    EXPECT_EQ(block->main_window_style, 0);
    EXPECT_EQ(block->save_directory, QDir());
    // 123456789 % 900000 + 100000
    EXPECT_EQ(block->pwd, QStringLiteral("256789"));
    // 123456789 % 900000 is 156789, and adding 100000 gives 256789. The sum lies between 100000
    // and 999999, so it has six digits for any tick.
    EXPECT_EQ(block->password, QStringLiteral("256789"));
    const GlobalValueLike &v = *block->values;
    EXPECT_EQ(v.mirrorMode, 1);
    EXPECT_EQ(v.castMode, 1);
    EXPECT_EQ(v.floatButton, 2);
    EXPECT_EQ(v.autoRun, 0);
    EXPECT_EQ(v.pattern, 0);
    EXPECT_EQ(v.autoFillScreen, 0);
    EXPECT_EQ(v.closeButtonMode, 0);
    EXPECT_EQ(v.pinCodeIntervalTime, 1);
    EXPECT_TRUE(v.pinCodeWinShowable);
    EXPECT_EQ(v.screenGroupOpened, 0);
    EXPECT_EQ(v.annotatorPen, 1);
    EXPECT_EQ(block->strings->networkDevice, QStringLiteral("auto update device"));
    EXPECT_TRUE(block->strings->skiped_version.isEmpty());
    EXPECT_STREQ(block->strings->featureText, "0x3043bf");
    // The stored name belongs between the first two colons; it is empty here, although system_name
    // falls back to a default.
    EXPECT_STREQ(block->strings->identityText, "Zirvolith516::8121:25123:56789:sn=0x3043bf:8");

    // Only "name" went to the file, empty, and the file is the owner's alone.
    QSettings written(m_path, QSettings::IniFormat);
    EXPECT_EQ(written.allKeys(), QStringList{QStringLiteral("name")});
    EXPECT_TRUE(written.value(QStringLiteral("name")).toString().isEmpty());
    struct stat info {
    };
    ASSERT_EQ(stat(QFile::encodeName(m_path).constData(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(GlobalVarStorageTest, DefaultPasswordsComeFromTwoTickReadings)
{
    // The two ends of the range: 899999 % 900000 + 100000 is 999999 for pwd, read first, and the
    // next tick, 900000, leaves 0 and gives 100000 for password.
    uint32_t ticks = 899999;
    TickClock::setSource([&ticks] { return ticks++; });
    const auto block = load();
    EXPECT_EQ(block->pwd, QStringLiteral("999999"));
    EXPECT_EQ(block->password, QStringLiteral("100000"));
}

TEST_F(GlobalVarStorageTest, StoredTextsConvertAsTheKeysSay)
{
    // For FullScreenMode, "false" in any case, "0" and an empty text mean false, and even "no"
    // means true. Numbers that do not parse become 0, not the default. pattern keeps 16 bits:
    // 70000 - 65536 is 4464. featureWord gains the bit 0x40 when password_enable or PinCode is on,
    // which turns 0x3043BF into 0x3043FF.
    struct Case {
        const char *lines;
        std::function<void(const GlobalVar &)> check;
    } cases[] = {
        {"system_name=\n", [](const GlobalVar &b) { EXPECT_EQ(b.system_name, "Kivrun"); }},
        {"system_name=Room 4\n", [](const GlobalVar &b) { EXPECT_EQ(b.system_name, "Room 4"); }},
        {"FullScreenMode=false\n", [](const GlobalVar &b) { EXPECT_FALSE(b.FullScreenMode); }},
        {"FullScreenMode=FALSE\n", [](const GlobalVar &b) { EXPECT_FALSE(b.FullScreenMode); }},
        {"FullScreenMode=0\n", [](const GlobalVar &b) { EXPECT_FALSE(b.FullScreenMode); }},
        {"FullScreenMode=\n", [](const GlobalVar &b) { EXPECT_FALSE(b.FullScreenMode); }},
        {"FullScreenMode=no\n", [](const GlobalVar &b) { EXPECT_TRUE(b.FullScreenMode); }},
        {"ScreenTypes=abc\n", [](const GlobalVar &b) { EXPECT_EQ(b.ScreenTypes, 0); }},
        {"ScreenTypes=7\n", [](const GlobalVar &b) { EXPECT_EQ(b.ScreenTypes, 7); }},
        {"log_clear=\n", [](const GlobalVar &b) { EXPECT_EQ(b.log_clear, 0); }},
        {"pattern=70000\n", [](const GlobalVar &b) { EXPECT_EQ(b.values->pattern, 4464); }},
        {"pattern=-1\n", [](const GlobalVar &b) { EXPECT_EQ(b.values->pattern, -1); }},
        {"autoFillScreen=yes\n",
         [](const GlobalVar &b) { EXPECT_EQ(b.values->autoFillScreen, 1); }},
        {"pinCodeWinShowable=0\n",
         [](const GlobalVar &b) { EXPECT_FALSE(b.values->pinCodeWinShowable); }},
        {"pwd=424242\npassword=secret\n",
         [](const GlobalVar &b) {
             EXPECT_EQ(b.pwd, "424242");
             EXPECT_EQ(b.password, "secret");
         }},
        {"save_directory=/tmp/somewhere\n",
         [](const GlobalVar &b) { EXPECT_EQ(b.save_directory.path(), "/tmp/somewhere"); }},
        {"password_enable=1\n", [](const GlobalVar &b) { EXPECT_EQ(b.featureWord, 0x3043FFu); }},
        {"PinCode=true\n", [](const GlobalVar &b) { EXPECT_EQ(b.featureWord, 0x3043FFu); }},
        {"PinCode=0\npassword_enable=false\n",
         [](const GlobalVar &b) { EXPECT_EQ(b.featureWord, 0x3043BFu); }},
        {"name=abc\n",
         [](const GlobalVar &b) {
             EXPECT_STREQ(b.strings->identityText,
                          "Zirvolith516:abc:8121:25123:56789:sn=0x3043bf:8");
             EXPECT_STREQ(b.strings->featureText, "0x3043bf");
         }},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        // A file of its own per case: QSettings caches a file's contents by
        // path, size and time, and two cases can agree on all three.
        m_path = m_dir.filePath(QStringLiteral("case%1/Kivrun.ini").arg(index++));
        writeIni(c.lines);
        // The temporary block lives until the end of this statement, long enough for the check.
        c.check(*load());
    }
}

TEST_F(GlobalVarStorageTest, AStoredNameIsNotWrittenBackAndLongNamesAreCut)
{
    writeIni("name=" + QByteArray(2000, 'x') + "\n");
    const QDateTime before = QFileInfo(m_path).lastModified();
    const auto block = load();
    // An unchanged time shows that loading did not write the file when a name was present.
    EXPECT_EQ(QFileInfo(m_path).lastModified(), before);
    const QByteArray identity(block->strings->identityText);
    // The buffer is filled up to its terminator. Only the name gives way; the parts before and
    // after it stay whole.
    EXPECT_EQ(identity.size(), GlobalStringLike::kTextBufferBytes - 1);
    EXPECT_TRUE(identity.startsWith("Zirvolith516:xxx"));
    EXPECT_TRUE(identity.endsWith(":8121:25123:56789:sn=0x3043bf:8"));

    // A multi-byte name is never cut inside a character.
    m_path = m_dir.filePath(QStringLiteral("accented/Kivrun.ini"));
    // U+00E9 takes two bytes in UTF-8, so the name has 2000 bytes and a cut by bytes alone could
    // fall inside a character.
    writeIni(QByteArray("name=") + QString(1000, QChar(0x00E9)).toUtf8() + "\n");
    const QString text = QString::fromUtf8(load()->strings->identityText);
    // Half a character would decode to the replacement character.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(text.endsWith(QLatin1String(":8")));
}

TEST_F(GlobalVarStorageTest, WindowHandlesAndDerivedScreenValues)
{
    // Shape 1 is taller than wide, 0 wider than tall, and 2 square.
    struct ScreenCase {
        QRect geometry;
        int shape;
    } screens[] = {
        {QRect(0, 0, 1080, 1920), 1}, {QRect(0, 0, 1920, 1080), 0}, {QRect(0, 0, 1000, 1000), 2}};
    for (const ScreenCase &c : screens) {
        ScreenMetrics::setOverride(c.geometry);
        const auto block = load();
        EXPECT_EQ(block->values->screenShape, c.shape);
        EXPECT_EQ(block->screenWidth, c.geometry.width());
        EXPECT_EQ(block->screenHeight, c.geometry.height());
        EXPECT_NE(block->values->screenOrientation, 0);
    }

    const auto block = load();
    GlobalMapLike &maps = *block->maps;
    EXPECT_EQ(maps.windowHandles.keys(),
              QList<qint32>({1551, 1552, 1553, 1554, 1555, 1556, 1557, 1558, 1559, 1560}));
    // This has to run before the lookup of 42 below, which adds an entry.
    for (HWND handle : maps.windowHandles) {
        EXPECT_EQ(handle, HWND(0));
    }
    EXPECT_EQ(maps.windowHandle(42), HWND(0));
    // Looking up an unknown id inserts it with a zero handle. windowHandle returns a reference, so
    // the assignment below changes the map itself.
    EXPECT_TRUE(maps.windowHandles.contains(42));
    maps.windowHandle(1560) = HWND(0x1234);
    EXPECT_EQ(maps.windowHandles.value(1560), HWND(0x1234));
    EXPECT_EQ(maps.listedUiLanguages,
              QList<qint32>({0x0419, 0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x0410, 0x0810}));
}

TEST_F(GlobalVarStorageTest, BackgroundPictureJpgBeforePng)
{
    // This is the user's data folder, not the temporary one, so the pictures must be removed at
    // the end or later loads would find them.
    const QString folder = appLocalDataLocation();
    QDir().mkpath(folder);
    const QString jpg = folder + QStringLiteral("/background.jpg");
    const QString png = folder + QStringLiteral("/background.png");
    EXPECT_TRUE(load()->strings->backgroundImage.isEmpty());
    // The temporary QFile creates an empty file and closes it at once; the picture is chosen by
    // its presence, not its content.
    QFile(png).open(QIODevice::WriteOnly);
    EXPECT_EQ(load()->strings->backgroundImage, png);
    QFile(jpg).open(QIODevice::WriteOnly);
    EXPECT_EQ(load()->strings->backgroundImage, jpg);
    QFile::remove(jpg);
    QFile::remove(png);
}

TEST_F(GlobalVarStorageTest, SettingsFollowTheFileWhileTheBlockStays)
{
    writeIni("name=first\nannotatorPen=3\n");
    GlobalVarStorage store(m_path);
    const auto block = store.globalVar();
    EXPECT_EQ(block.get(), store.globalVar().get());
    EXPECT_EQ(block->values->annotatorPen, 3);

    // "second" is longer than "first", so the size changes too, and the new contents are noticed
    // even if the file time is the same.
    writeIni("name=second\nannotatorPen=5\n");
    QElapsedTimer waited;
    waited.start();
    while (store.settings().value(QStringLiteral("annotatorPen")).toInt() != 5 &&
           waited.elapsed() < 5000) {
        // The store can react to the changed file only while events are processed. The loop gives
        // up after 5 seconds, which is why the value is checked again below.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(store.settings().value(QStringLiteral("annotatorPen")).toInt(), 5);
    // The block is a snapshot from the first load; code that needs current values has to read
    // settings().
    EXPECT_EQ(store.globalVar()->values->annotatorPen, 3);
    EXPECT_EQ(store.globalVar()->strings->name, QStringLiteral("first"));
}

TEST(GlobalVarStorageInstanceTest, OneStoreOnThePerUserPublicFile)
{
    EXPECT_EQ(GlobalVarStorage::defaultIniPath(),
              appLocalDataLocation() + QStringLiteral("/public/Kivrun.ini"));
    GlobalVarStorage *store = GlobalVarStorage::instance();
    EXPECT_EQ(store, GlobalVarStorage::instance());
    // Nothing in this test writes the file; the store itself is expected to, as loading writes
    // back a missing name.
    EXPECT_TRUE(QFileInfo::exists(GlobalVarStorage::defaultIniPath()));
}
