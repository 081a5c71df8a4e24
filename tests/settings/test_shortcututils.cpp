// Desktop launchers in a private home whose desktop folder is named by
// user-dirs.dirs, read back as a desktop reads them and checked by
// desktop-file-validate.

#include "settings/shortcututils.h"

#include "core/settingsfiles.h"
#include "tests/settings/desktopentryreader.h"
#include "tests/support/capturedlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// Creates launchers through ShortcutUtils in a real folder below the home directory, then reads
// the files back with DesktopEntry and compares names, values and the unquoted command line. SetUp
// points the desktop at that folder through user-dirs.dirs, deletes the folder and blanks the
// recorded launcher path, so a test starts with no earlier launcher. Within a test the state
// carries over on purpose: each creation removes the launcher made before it, and the checks of
// the folder's whole content rely on that.
class ShortcutUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Without this folder user-dirs.dirs could not be opened for writing.
        QDir().mkpath(config);
        // The name differs from the usual "Desktop", so a launcher found here shows that
        // user-dirs.dirs was followed.
        m_desktop = QDir::homePath() + QStringLiteral("/Schreibtisch");
        // The folder is deleted and not made again, which leaves making it to the code under test.
        QDir(m_desktop).removeRecursively();
        writeUserDirs(QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
        SettingsFiles::writeKivrun(QStringLiteral("/other/ShortcutPath"), QString());
    }

    // $HOME goes into the file as plain text, for whoever reads the file to expand. Truncating
    // lets a test replace the folder set by SetUp. A failed ASSERT leaves only this helper, and
    // the calling test runs on.
    static void writeUserDirs(const QString &text)
    {
        QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QStringList desktopFiles() const
    {
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // fail the comparisons. A missing folder gives an empty list.
        return QDir(m_desktop).entryList(QDir::Files | QDir::Hidden);
    }

    static ConnectedServer server(const QString &name, const QString &ip, const QString &pin)
    {
        ConnectedServer s;
        s.name = name;
        s.ip = ip;
        s.password = pin;
        return s;
    }
    // Takes an int so that the table can also ask for modes 0 and 7, which come out as
    // ShareScreen, just like mode 1.
    static ShortcutInfor request(int mode)
    {
        ShortcutInfor r;
        r.mode = LaunchMode(mode);
        return r;
    }

    QString m_desktop;
};

// Accepted by the freedesktop validator: exit 0, no error lines.
void expectValid(const QString &path)
{
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    // A missing validator fails the test instead of skipping the check.
    ASSERT_TRUE(validator.waitForStarted(10000)) << "desktop-file-validate is missing "
                                                    "(desktop-file-utils, scripts/install-deps.sh)";
    ASSERT_TRUE(validator.waitForFinished(30000));
    const QString output = QString::fromUtf8(validator.readAll());
    EXPECT_EQ(validator.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("error:"))) << output.toStdString();
}

} // namespace

// The mode picks both the file name's prefix and the feature argument: 3 gives "Extended Screen-"
// and ShareExtendScreen. An empty name falls back to the address, and an empty PIN leaves its
// argument out. Exactly "Ovela" gains "(1)", while "ovela" does not. In file names the backslash,
// colon, slash, line break, double quote and asterisk each become "_", so "../.." turns into
// ".._.." and cannot leave the folder; "%" and "$" stay.
TEST_F(ShortcutUtilsTest, FeaturesNamesAndPinsBecomeTheLauncher)
{
    // The launcher has to start the running executable, which here is the test binary.
    const QString program = QCoreApplication::applicationFilePath();
    struct Case {
        int mode;
        const char *name;
        const char *ip;
        const char *pin;
        const char *fileName;
        QStringList arguments;
    } cases[] = {
        {1,
         "Room 7",
         "192.168.5.20",
         "4821",
         "Screen Sharing-Room 7.desktop",
         {"192.168.5.20", "ShareScreen", "Pin:4821", "Shortcut"}},
        {2,
         "Room 7",
         "192.168.5.20",
         "",
         "TV Mirror-Room 7.desktop",
         {"192.168.5.20", "TVMirror", "Shortcut"}},
        {2, "", "10.1.2.3", "", "TV Mirror-10.1.2.3.desktop", {"10.1.2.3", "TVMirror", "Shortcut"}},
        {3,
         "Lab",
         "10.1.2.3",
         "77",
         "Extended Screen-Lab.desktop",
         {"10.1.2.3", "ShareExtendScreen", "Pin:77", "Shortcut"}},
        {4,
         "Lab",
         "10.1.2.3",
         "",
         "App Window Sharing-Lab.desktop",
         {"10.1.2.3", "ShareApp", "Shortcut"}},
        {5,
         "Lab",
         "10.1.2.3",
         "",
         "File Sharing-Lab.desktop",
         {"10.1.2.3", "ShareFile", "Shortcut"}},
        {6,
         "Lab",
         "10.1.2.3",
         "",
         "DIZU Activation-Lab.desktop",
         {"10.1.2.3", "DizuActivation", "Shortcut"}},
        {0,
         "Lab",
         "10.1.2.3",
         "",
         "Screen Sharing-Lab.desktop",
         {"10.1.2.3", "ShareScreen", "Shortcut"}},
        {7,
         "Lab",
         "10.1.2.3",
         "",
         "Screen Sharing-Lab.desktop",
         {"10.1.2.3", "ShareScreen", "Shortcut"}},
        {1,
         "Ovela",
         "10.1.2.3",
         "",
         "Screen Sharing-Ovela(1).desktop",
         {"10.1.2.3", "ShareScreen", "Shortcut"}},
        {1,
         "ovela",
         "10.1.2.3",
         "",
         "Screen Sharing-ovela.desktop",
         {"10.1.2.3", "ShareScreen", "Shortcut"}},
        // Every name gives one file directly in the desktop folder.
        {1,
         "a\\b:c/d\ne\"f*g",
         "10.1.2.3",
         "",
         "Screen Sharing-a_b_c_d_e_f_g.desktop",
         {"10.1.2.3", "ShareScreen", "Shortcut"}},
        {1,
         "../..",
         "10.1.2.3",
         "",
         "Screen Sharing-.._...desktop",
         {"10.1.2.3", "ShareScreen", "Shortcut"}},
        // A PIN that would break a line or an argument arrives intact.
        {1,
         "Lab",
         "10.1.2.3",
         "a\nb\"c$d%e\\f`g h%%",
         "Screen Sharing-Lab.desktop",
         {"10.1.2.3", "ShareScreen", "Pin:a\nb\"c$d%e\\f`g h%%", "Shortcut"}},
        {1,
         "100% $HOME",
         "10.1.2.3",
         "1",
         "Screen Sharing-100% $HOME.desktop",
         {"10.1.2.3", "ShareScreen", "Pin:1", "Shortcut"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        ASSERT_TRUE(ShortcutUtils::createDesktopShortcut(
            server(QString::fromUtf8(c.name), QString::fromLatin1(c.ip), QString::fromUtf8(c.pin)),
            request(c.mode)));
        const QString path = m_desktop + QLatin1Char('/') + QString::fromUtf8(c.fileName);
        // Comparing the whole list also proves that the previous case's launcher is gone, as
        // nothing here clears the folder between cases.
        EXPECT_EQ(desktopFiles(), QStringList{QString::fromUtf8(c.fileName)});
        EXPECT_EQ(ShortcutUtils::getShortcutPath(), path);

        const DesktopEntry entry = DesktopEntry::read(path);
        ASSERT_TRUE(entry.ok);
        EXPECT_EQ(entry.groups, QStringList{QStringLiteral("[Desktop Entry]")});
        // A line break from a name or PIN written unescaped would split a value and raise this
        // count.
        EXPECT_EQ(entry.lines.size(), 7) << entry.lines.join('|').toStdString();
        EXPECT_EQ(entry.values.value("Type"), QStringLiteral("Application"));
        EXPECT_EQ(entry.values.value("Name"), QFileInfo(path).completeBaseName());
        EXPECT_EQ(entry.values.value("Comment"), QStringLiteral("Ovela lnk to share screen"));
        EXPECT_EQ(entry.values.value("Path"), QCoreApplication::applicationDirPath());
        EXPECT_EQ(entry.values.value("Terminal"), QStringLiteral("false"));
        ASSERT_FALSE(entry.execMalformed) << entry.values.value("Exec").toStdString();
        // Compared after the reader has undone the quoting, so the PIN with a line break, quotes,
        // "$", "%" and a backtick must come back as one unchanged argument. The order is fixed:
        // program, address, feature, the PIN if there is one, then Shortcut.
        EXPECT_EQ(entry.execArguments, QStringList{program} + c.arguments);
        expectValid(path);
    }
}

TEST_F(ShortcutUtilsTest, OnlyTheLastLauncherStaysOwnerOnlyAndThePinIsNotLogged)
{
    // Captures from Trace upwards, so that the PIN would be noticed in the most detailed messages
    // too.
    auto log = CapturedLog::install(LogLevel::Trace);
    ASSERT_TRUE(ShortcutUtils::createDesktopShortcut(server("Lab", "10.1.2.3", "secret-pin-93"),
                                                     request(LaunchShareScreen)));
    // Another mode means another file name, so the first launcher has to be deleted; overwriting
    // alone would leave two files.
    ASSERT_TRUE(ShortcutUtils::createDesktopShortcut(server("Lab", "10.1.2.3", "secret-pin-93"),
                                                     request(LaunchTvMirror)));
    EXPECT_EQ(desktopFiles(), QStringList{QStringLiteral("TV Mirror-Lab.desktop")});

    // The same launcher twice: deleted, then written again.
    const QString path = m_desktop + QStringLiteral("/TV Mirror-Lab.desktop");
    QFile::remove(path);
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    ASSERT_TRUE(ShortcutUtils::createShortcutWithInfor(server("Lab", "10.1.2.3", "secret-pin-93"),
                                                       request(LaunchTvMirror), true));
    EXPECT_EQ(desktopFiles(), QStringList{QStringLiteral("TV Mirror-Lab.desktop")});
    // Index 3 is the PIN, after the program, the address and TVMirror.
    EXPECT_EQ(DesktopEntry::read(path).execArguments.value(3), QStringLiteral("Pin:secret-pin-93"));

    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The launcher holds the PIN in plain text, so group and others get no access, while the owner
    // also needs the execute bit to start it. The mask takes in the set-id and sticky bits, which
    // must be clear as well.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    EXPECT_EQ(log->count(QStringLiteral("secret-pin-93")), 0);
    EXPECT_GE(log->count(QStringLiteral("parameter:"), LogLevel::Debug), 3);
    // Three launchers were made above, and each must log its arguments with the PIN masked.
    EXPECT_GE(log->count(QStringLiteral("Pin:***")), 3);
    ASSERT_FALSE(log->matching(QStringLiteral("lnkName:")).isEmpty());
    EXPECT_TRUE(log->matching(QStringLiteral("lnkName:")).last().contains(path));
    log->stop();
}

TEST_F(ShortcutUtilsTest, AMissingDesktopFolderIsMadeAndAnUnwritableOneFails)
{
    // SetUp deleted the folder, so this succeeds only if the call makes it.
    ASSERT_TRUE(ShortcutUtils::createDesktopShortcut(server("Lab", "10.1.2.3", ""),
                                                     request(LaunchShareScreen)));
    EXPECT_EQ(desktopFiles().size(), 1);

    // Below a regular file nothing can be made; the path is still recorded.
    const QString blocker = QDir::homePath() + QStringLiteral("/blocker");
    // A regular file in the place of a parent folder stops even root, whom missing write
    // permission would not.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    writeUserDirs(QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/blocker/Desktop\"\n"));
    EXPECT_FALSE(ShortcutUtils::createDesktopShortcut(server("Lab", "10.1.2.3", ""),
                                                      request(LaunchShareScreen)));
    EXPECT_EQ(ShortcutUtils::getShortcutPath(),
              blocker + QStringLiteral("/Desktop/Screen Sharing-Lab.desktop"));
    // The previous launcher was removed first.
    EXPECT_TRUE(desktopFiles().isEmpty());
    // The home directory is shared with the other tests, so the file is not left behind.
    QFile::remove(blocker);
}
