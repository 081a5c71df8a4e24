#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/settingsfiles.h"
#include "core/settingsfilescreen.h"
#include "core/startupservices.h"
#include "platform/globalvarstorage.h"
#include "tests/support/capturedlog.h"
#include "tests/support/childprocess.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    return survivesInChild([&] {
        QSettings settings(path, QSettings::IniFormat);
        settings.value(key);
        return 0;
    });
}

// Whether Qt's dialogs survive reading their own settings (QtProject.conf),
// in a child process.
bool qtDialogsSurviveTheirSettings()
{
    return survivesInChild([] {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        settings.childGroups();
        return 0;
    });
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
              QByteArray("client_name=Front desk\n[other]\nvolume=40\n"));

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
// line with its line end, and nothing else of the file changes.
TEST_F(SettingsFileScreenTest, EverySpellingThatQtDeserialisesIsTakenOut)
{
    const struct {
        const char *name;
        QByteArray line;
        QByteArray left = "[General]\nbefore=1\nafter=2\n[s]\nx=y\n";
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
        {"before a comment", "k=@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12);note",
         "[General]\nbefore=1\n;note\nafter=2\n[s]\nx=y\n"},
        {"date", "k=@DateTime(\\0\\0\\0\\t\\0=a\\0\\0\\0\\x12)"},
        {"indented", " \t" + kListBomb},
        {"after a blank line", "\n" + kListBomb, "[General]\nbefore=1\n\nafter=2\n[s]\nx=y\n"},
        {"with a carriage return", kListBomb + "\r"},
        {"two in a row", kListBomb + "\n" + kListBomb},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("case.ini");
        writeFile(file, "[General]\nbefore=1\n" + c.line + "\nafter=2\n[s]\nx=y\n");
        ASSERT_FALSE(qtSurvivesReading(file, QStringLiteral("after")));
        ASSERT_FALSE(SettingsFileScreen::deserialisedValues(readFile(file)).isEmpty());
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("after"), 0).toInt(), 2);
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("s/x"), 0), QStringLiteral("y"));
        EXPECT_FALSE(SettingsFiles::read(file, QStringLiteral("k"), QVariant()).isValid());
        EXPECT_EQ(readFile(file), c.left);
    }
}

// Behind a byte-order mark Qt decodes each literal piece of a value as UTF-8
// and drops a mark at the piece's start: what is behind such a mark counts.
// The file's own mark stays, and the key after a first line taken out keeps
// its name.
TEST_F(SettingsFileScreenTest, AByteOrderMarkHidesNoValue)
{
    const QByteArray mark = "\xef\xbb\xbf";
    const QByteArray inside = "(\\0\\0\\0\\t=a\\0\\0\\0\\x12";
    const struct {
        const char *name;
        QByteArray lines;
    } cases[] = {
        // the 39 bytes that ended every start
        {"a mark before the value",
         QByteArray::fromHex(
             "6b3defbbbf4056617269616e74285c305c305c305c743d615c305c305c305c78313229")},
        {"a mark alone before an escape", "k=" + mark + "\\x40Variant" + inside + ")"},
        {"a mark after an escape", "k=@Vari\\x61" + mark + "nt" + inside + ")"},
        {"a mark inside quotes", "k=\"" + mark + "@Variant" + inside + ")\""},
        {"a mark after the end", "k=@Variant" + inside + "\\x29" + mark},
        {"a mark in a list", "k=first, " + mark + "@Variant" + inside + ")"},
        {"in a later line", "before=1\nk=" + mark + "@Variant" + inside + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("mark.ini");
        const QByteArray rest = "\nafter=2\n[s]\nx=y\n";
        writeFile(file, mark + c.lines + rest);
        ASSERT_FALSE(qtSurvivesReading(file, QStringLiteral("after")));
        ASSERT_EQ(SettingsFileScreen::deserialisedValues(readFile(file)).size(), 1);
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("after"), 0).toInt(), 2);
        EXPECT_TRUE(qtSurvivesReading(file, QStringLiteral("after")));
        const QByteArray left = readFile(file);
        const int firstLine = c.lines.indexOf('\n') + 1;
        EXPECT_EQ(left, mark + (firstLine > 0 ? c.lines.left(firstLine) : QByteArray()) +
                            rest.mid(firstLine > 0 ? 1 : 0))
            << left.toHex().constData();
    }
}

// Qt's file dialogs read QtProject.conf through QSettings, which may also
// read a system copy with a byte-order mark: then the user's file, without a
// mark, is decoded as UTF-8 as well. Start-up screens it; what Qt's own
// dialogs wrote there stays.
TEST(SettingsFiles, QtsDialogSettingsAreScreenedAtStart)
{
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/QtProject.conf");
    const QByteArray dialog = "[FileDialog]\nhistory=file:///srv/talks\n"
                              "lastVisited=file:///srv/talks\nviewMode=Detail\n";
    QTemporaryDir system;
    writeFile(system.filePath(QStringLiteral("QtProject.conf")), "\xef\xbb\xbf[Qt]\nstyle=x\n");
    const bool hadSystemFolders = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    const QByteArray systemFolders = qgetenv("XDG_CONFIG_DIRS");
    const struct {
        const char *name;
        QByteArray line;
        bool systemCopyWithMark;
    } cases[] = {
        {"plain", "treeViewHeader=" + kListBomb.mid(2), false},
        {"behind a mark", "treeViewHeader=\xef\xbb\xbf" + kListBomb.mid(2), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.systemCopyWithMark) {
            qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
        }
        writeFile(file, dialog + c.line + "\nsidebarWidth=90\n");
        ASSERT_FALSE(qtDialogsSurviveTheirSettings());
        screenDialogSettings();
        EXPECT_TRUE(qtDialogsSurviveTheirSettings());
        EXPECT_EQ(readFile(file), dialog + "sidebarWidth=90\n");
        if (hadSystemFolders) {
            qputenv("XDG_CONFIG_DIRS", systemFolders);
        } else {
            qunsetenv("XDG_CONFIG_DIRS");
        }
    }
    QFile::remove(file);
}

// A QtProject.conf larger than the screen reads (here with a value that Qt
// would deserialise into gigabytes) is left as it is, and Qt's dialogs read
// it no more than the screen does in that run: they keep their settings in a
// folder of the run's own. The install-path record stays where it was; and
// once the file is fine again, a start leaves the dialogs with it.
TEST(SettingsFiles, ADialogSettingsFileTheScreenRefusesIsReadByNoDialog)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = config + QStringLiteral("/QtProject.conf");
    const QByteArray bytes =
        "[FileDialog]\nlastVisited=file:///srv/talks\ntreeViewHeader=" + kListBomb.mid(2) +
        "\npadding=" + QByteArray(int(SettingsFileScreen::kMaximumFileBytes), 'p') + "\n";
    writeFile(file, bytes);
    ASSERT_FALSE(qtDialogsSurviveTheirSettings());
    screenDialogSettings();
    EXPECT_TRUE(qtDialogsSurviveTheirSettings());
    EXPECT_EQ(QFileInfo(file).size(), bytes.size());
    {
        QSettings dialogs(QSettings::UserScope, QStringLiteral("QtProject"));
        EXPECT_NE(dialogs.fileName(), file);
        EXPECT_FALSE(dialogs.contains(QStringLiteral("FileDialog/lastVisited")));
    }
    const QString install = config + QStringLiteral("/Ovela.conf");
    saveInstallPath(QStringLiteral("/opt/kivrun/"));
    EXPECT_EQ(QSettings(install, QSettings::IniFormat).value(QStringLiteral("path")).toString(),
              QStringLiteral("/opt/kivrun/"));

    QFile::remove(file);
    QFile::remove(install);
    screenDialogSettings();
    EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(), file);
}

// A settings file just under what the screen reads: a write of the
// client's own that would take it past is taken back (the file would read
// as defaults from then on), and the log says so once; one that fits goes
// in.
TEST_F(SettingsFileScreenTest, TheClientsOwnWritesNeverTakeItsFilePastTheCap)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Warn);
    const QString file = path("full.ini");
    const QByteArray head = "[General]\nlanguage=en\npad=";
    constexpr int kRoom = 100;
    const int padding = int(SettingsFileScreen::kMaximumFileBytes) - head.size() - 1 - kRoom;
    writeFile(file, head + QByteArray(padding, 'p') + "\n");

    SettingsFiles::write(file, QStringLiteral("fits"), 1);
    EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("fits"), 0).toInt(), 1);
    for (int round = 0; round < 2; ++round) {
        SettingsFiles::write(file, QStringLiteral("grows"), QString(200, QLatin1Char('g')));
        EXPECT_LE(QFileInfo(file).size(), SettingsFileScreen::kMaximumFileBytes);
        EXPECT_FALSE(SettingsFiles::read(file, QStringLiteral("grows"), QVariant()).isValid());
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("language"), QString()).toString(),
                  QStringLiteral("en"));
    }
    EXPECT_EQ(log->count(QStringLiteral("would grow past")), 1);
    log->stop();
}

// A file Qt cannot read as settings (another program's bytes, a header cut
// short): Qt's write would keep only what it read, so the file as it stood
// is kept beside it first, readable by its owner alone, never replacing an
// earlier one, and the log says so once. A file Qt reads whole is written
// as ever.
TEST_F(SettingsFileScreenTest, AFileQtCannotReadIsKeptBesideItBeforeAWrite)
{
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) {
        garbage.append(char((i * 7919 + 13) % 256));
    }
    garbage.replace('=', '\x01');
    const struct Case {
        const char *name;
        QByteArray bytes;
        bool kept;
    } cases[] = {
        {"binary garbage", garbage, true},
        {"a header cut short", "[General\nlanguage=en\n", true},
        {"a line without a value", "[General]\nlanguage=en\nwhat is this\n", true},
        {"a file Qt reads", "; a comment\n\n[General]\nlanguage=en\n", false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Warn);
        const QString file = path("settings.ini") + QString::number(++round);
        writeFile(file, c.bytes);
        // Read first, as the client does: Qt reads a file once for all its
        // readers, and only the first hears that it could not.
        SettingsFiles::read(file, QStringLiteral("language"), QString());
        SettingsFiles::write(file, QStringLiteral("volume"), 40);
        SettingsFiles::write(file, QStringLiteral("language"), QStringLiteral("ru"));
        EXPECT_EQ(SettingsFiles::read(file, QStringLiteral("volume"), 0).toInt(), 40);
        const QString kept = file + QStringLiteral(".unreadable");
        EXPECT_EQ(QFileInfo::exists(kept), c.kept);
        EXPECT_EQ(log->count(QStringLiteral("cannot be read as settings")), c.kept ? 1 : 0)
            << log->lines().join('\n').toStdString();
        if (!c.kept) {
            continue;
        }
        EXPECT_EQ(readFile(kept), c.bytes);
        EXPECT_EQ(QFileInfo(kept).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
        // Unreadable once more: the first copy stays as it is.
        writeFile(file, c.bytes + "again\n");
        SettingsFiles::read(file, QStringLiteral("language"), QString());
        SettingsFiles::write(file, QStringLiteral("volume"), 41);
        EXPECT_EQ(readFile(kept), c.bytes);
        EXPECT_EQ(readFile(kept + QStringLiteral("-2")), c.bytes + "again\n");
        log->stop();
    }
}

// A FIFO, a device or a folder where a settings file should be is never
// opened for reading: the start neither waits for a writer nor reads
// /dev/zero for ever, and QSettings is kept from it (it would wait on the
// FIFO itself). Nothing there is changed, and the log says so once.
TEST_F(SettingsFileScreenTest, OnlyARegularFileIsRead)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Warn);
    const QString fifo = path("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = path("zero.ini");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString toFifo = path("tofifo.ini");
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const QString folder = path("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));

    for (const QString &file : {fifo, toFifo, zero, folder}) {
        SCOPED_TRACE(file.toStdString());
        std::atomic<bool> done{false};
        QVariant value;
        std::thread reader([&] {
            value = SettingsFiles::read(file, QStringLiteral("language"), QStringLiteral("none"));
            SettingsFileScreen::clear(file);
            done = true;
        });
        const bool ended = waitUntil([&] { return done.load(); }, 10000);
        while (!done) {
            // Release a reader held by the FIFO, so that the case can fail.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
            QThread::msleep(10);
        }
        reader.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(value, QStringLiteral("none"));
        EXPECT_FALSE(SettingsFileScreen::clear(file));
        EXPECT_EQ(log->count(file), 1) << log->lines().join('\n').toStdString();
    }
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
    EXPECT_TRUE(QFileInfo(toFifo).isSymLink());
    log->stop();
}

// A link to /dev/zero is not read at all: in a child whose address space
// leaves a few hundred megabytes, the screen returns.
TEST_F(SettingsFileScreenTest, ALinkToAnEndlessDeviceCostsNothing)
{
    const QString zero = path("settings.ini");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    EXPECT_TRUE(survivesInChild([&] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const rlim_t pages = statm.readAll().split(' ').value(0).toULongLong();
        const rlim_t bound = pages * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit space{bound, bound};
        setrlimit(RLIMIT_AS, &space);
        alarm(60);
        return SettingsFileScreen::clear(zero) ? 2 : 0;
    }));
}

// Twenty thousand values to take out, between values the client wrote: they
// go in one pass, every value of the client's stays, no blank line is left,
// and the log line names five keys and counts the rest.
TEST_F(SettingsFileScreenTest, ManyValuesGoInOnePassWithAShortLogLine)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Warn);
    constexpr int kValues = 20000;
    QByteArray bytes = "[General]\r\n";
    QByteArray kept = bytes;
    for (int i = 0; i < kValues; ++i) {
        const QByteArray own = "own" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
        bytes += "k" + QByteArray::number(i) + "\x01" + kListBomb.mid(1) + "\r\n" + own;
        kept += own;
    }
    const QString file = path("many.ini");
    writeFile(file, bytes);
    EXPECT_TRUE(SettingsFileScreen::clear(file));
    EXPECT_EQ(readFile(file), kept);
    QSettings settings(file, QSettings::IniFormat);
    EXPECT_EQ(settings.allKeys().size(), kValues);
    EXPECT_EQ(settings.value(QStringLiteral("own12345")).toInt(), 12345);

    const QStringList lines = log->matching(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines.first().size(), 400) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("(k0?, k1?, k2?, k3?, k4? and 19995 more)")))
        << lines.first().toStdString();
    log->stop();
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
