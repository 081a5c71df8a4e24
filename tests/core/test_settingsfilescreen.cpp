#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/settingsfiles.h"
#include "core/settingsfilescreen.h"
#include "platform/globalvarstorage.h"
#include "tests/support/capturedlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The line that once ended the client at every start (backslashes literal):
// Qt reads a list of a billion entries out of it.
const QByteArray kListBomb = "k=@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether Qt's own INI reader, unscreened, survives reading `key` of the file
// (in a child process: what Qt throws there would end the client).
bool qtSurvivesReading(const QString &path, const QString &key)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        try {
            QSettings settings(path, QSettings::IniFormat);
            settings.value(key);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SettingsFileScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
};

} // namespace

// The client's own settings reads, through the real files in the test's
// private home: the line ends nothing, its value reads as absent, the rest
// of the file reads as written, and one log line names the file.
TEST(SettingsFiles, AValueQtWouldDeserialiseReadsAsAbsentInTheClientsFiles)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Warn);
    writeFile(settingsIniPath(), "[General]\nextend_screen_enable=1\n" + kListBomb + "\n");
    writeFile(kivrunIniPath(), kListBomb + "\nclient_name=Front desk\n[other]\nvolume=40\n");
    ASSERT_FALSE(qtSurvivesReading(settingsIniPath(), QStringLiteral("extend_screen_enable")));

    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(CastSettings::isExtendScreenEnabled());
        EXPECT_EQ(CastSettings::getClientName(), QStringLiteral("Front desk"));
        EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("k"), QStringLiteral("absent")),
                  QStringLiteral("absent"));
        EXPECT_EQ(SettingsFiles::readKivrun(QStringLiteral("k"), QStringLiteral("absent")),
                  QStringLiteral("absent"));
    }
    EXPECT_EQ(log->count(settingsIniPath()), 1) << log->lines().join('\n').toStdString();
    EXPECT_EQ(log->count(kivrunIniPath()), 1);
    EXPECT_TRUE(qtSurvivesReading(settingsIniPath(), QStringLiteral("extend_screen_enable")));
    EXPECT_EQ(readFile(kivrunIniPath()),
              QByteArray("\nclient_name=Front desk\n[other]\nvolume=40\n"));

    // A write to a file that holds the line works too.
    writeFile(settingsIniPath(), kListBomb + "\n");
    SettingsFiles::writeSetting(QStringLiteral("language"), QStringLiteral("ru"));
    EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("language"), QString()),
              QStringLiteral("ru"));
    log->stop();
    QFile::remove(settingsIniPath());
    QFile::remove(kivrunIniPath());
}

// The shared variable store reads its other values from such a file.
TEST(SettingsFiles, TheSharedStoreReadsPastSuchAValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("public/Kivrun.ini"));
    writeFile(path, "[General]\nname=Room 4\n" + kListBomb + "\nssid=net\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    GlobalVarStorage store(path);
    EXPECT_EQ(store.globalVar()->strings->name, QStringLiteral("Room 4"));
    EXPECT_EQ(store.globalVar()->ssid, QStringLiteral("net"));
    // It holds passwords: still readable by its owner only.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    EXPECT_FALSE(readFile(path).contains("Variant"));
}

// Every spelling that makes Qt's reader deserialise is taken out, its whole
// line, and nothing else of the file changes.
TEST_F(SettingsFileScreenTest, EverySpellingThatQtDeserialisesIsTakenOut)
{
    const struct {
        const char *name;
        QByteArray line;
    } cases[] = {
        {"plain", kListBomb},
        {"blanks around", "k = \t@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)  "},
        {"quoted", "k=\"@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)\""},
        {"quoted in pieces", "k=\"@Var\"iant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"},
        {"escaped at sign", "k=\\x40Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"},
        {"octal at sign", "k=\\100Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"},
        {"wide escape", "k=\\x10040Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"},
        {"in a list", "k=first, @Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"},
        {"continued", "k=@Variant(\\0\\0\\0\\t=a\\\n\\0\\0\\0\\x12)"},
        {"quotes over lines", "k=\"@Variant(\\0\\0\\0\\t=a\n\\0\\0\\0\\x12)\""},
        {"before a comment", "k=@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12);note"},
        {"date", "k=@DateTime(\\0\\0\\0\\t\\0=a\\0\\0\\0\\x12)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("case.ini");
        writeFile(file, "[General]\nbefore=1\n" + c.line + "\nafter=2\n[s]\nx=y\n");
        ASSERT_FALSE(qtSurvivesReading(file, QStringLiteral("after")));
        ASSERT_EQ(SettingsFileScreen::deserialisedValues(readFile(file)).size(), 1);
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("after"), 0).toInt(), 2);
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("s/x"), 0), QStringLiteral("y"));
        EXPECT_FALSE(SettingsFiles::read(file, QStringLiteral("k"), QVariant()).isValid());
        const QByteArray left = readFile(file);
        EXPECT_TRUE(left.startsWith("[General]\nbefore=1\n")) << left.constData();
        EXPECT_TRUE(left.endsWith("\nafter=2\n[s]\nx=y\n")) << left.constData();
        EXPECT_FALSE(left.contains("Variant") || left.contains("DateTime")) << left.constData();
    }
}

// What the client writes (text of any kind, numbers, flags, nothing) and what
// Qt writes for other types reads exactly as Qt reads it, and such files are
// left as they are.
TEST_F(SettingsFileScreenTest, ValuesTheClientWritesReadAsQtReadsThem)
{
    const QVariant values[] = {
        QStringLiteral("@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"),
        QStringLiteral("@DateTime(x)"),
        QStringLiteral("x, @Variant(y)"),
        QStringLiteral("@@twice"),
        QStringLiteral("a, \"b\""),
        QStringLiteral("B\u00fcr\u00f6\r\nPC \U0001F600"),
        QStringLiteral("  blanks  "),
        QStringLiteral("semi;colon=equals\\back"),
        QStringLiteral("{\"ip\":\"10.0.0.5\",\"mac\":\"aa-bb\"}"),
        QStringList{QStringLiteral("one"), QStringLiteral("@Variant(two)")},
        7,
        true,
        QVariant(),
        QByteArray("\0@Variant(\x01)", 13),
        QSize(3, 4),
    };
    const QString byQt = path("qt.ini");
    const QString byUs = path("us.ini");
    {
        QSettings settings(byQt, QSettings::IniFormat);
        for (int i = 0; i < int(std::size(values)); ++i) {
            settings.setValue(QStringLiteral("s/k%1").arg(i), values[i]);
        }
    }
    for (int i = 0; i < int(std::size(values)); ++i) {
        SettingsFiles::write(byUs, QStringLiteral("s/k%1").arg(i), values[i]);
    }
    const QByteArray written = readFile(byQt);
    EXPECT_TRUE(SettingsFileScreen::deserialisedValues(written).isEmpty());
    QSettings qt(byQt, QSettings::IniFormat);
    for (int i = 0; i < int(std::size(values)); ++i) {
        SCOPED_TRACE(i);
        const QString key = QStringLiteral("s/k%1").arg(i);
        const QVariant expected = qt.value(key, QStringLiteral("absent"));
        EXPECT_EQ(SettingsFiles::read(byQt, key, QStringLiteral("absent")), expected);
        EXPECT_EQ(SettingsFiles::read(byUs, key, QStringLiteral("absent")), expected);
    }
    EXPECT_EQ(readFile(byQt), written);
    EXPECT_EQ(readFile(byUs), written);
}
