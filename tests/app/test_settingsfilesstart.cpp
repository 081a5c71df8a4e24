// The real program started on hostile settings files in this test's private
// home: a value that Qt would deserialise behind a byte-order mark, one in
// Qt's own file-dialog settings, a FIFO, a link to /dev/zero, and twenty
// thousand such values. Each start goes through to the shown window and ends
// normally by the request to end, and what the client wrote itself stays.

#include "core/appdatapaths.h"
#include "core/settingsfiles.h"
#include "core/settingsfilescreen.h"
#include "tests/support/childprocess.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/programwindow.h"

namespace
{

QString s_display;
const QByteArray kMark = "\xef\xbb\xbf";
// Qt reads a list of a billion entries out of it (backslashes literal).
const QByteArray kListBomb = "@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)";

QString logPath()
{
    return getAppDataPath() + QStringLiteral("/Kivrun.txt");
}

QString qtProjectPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QtProject.conf");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Whether Qt's file dialogs' reading of their settings survives (in a child
// process: what Qt throws there would end the client).
bool dialogSettingsSurvive()
{
    return survivesInChild([] {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        settings.childGroups();
        return 0;
    });
}

class SettingsFilesStart : public ::testing::Test
{
protected:
    void SetUp() override { removeFiles(); }
    void TearDown() override { removeFiles(); }

    static void removeFiles()
    {
        for (const QString &path : {settingsIniPath(), qtProjectPath(), logPath()}) {
            QFile::remove(path);
        }
    }

    // Starts the program as a person does and waits until its window shows
    // and it catches the request to end: it must still run then, and end by
    // that request as its Quit ends it (with 0), not by the signal itself
    // nor by an abort.
    static void startAndEnd()
    {
        DaemonProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), s_display);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KIVRUN_BINARY), QStringList());
        ASSERT_TRUE(program.waitForStarted(5000));
        std::unique_ptr<Display, DisplayCloser> display(
            XOpenDisplay(s_display.toLocal8Bit().constData()));
        ASSERT_NE(display, nullptr);
        EXPECT_TRUE(waitUntil(
            [&] {
                return (findWindowNamed(display.get(), DefaultRootWindow(display.get()),
                                        "Kivrun") != 0 &&
                        catchesSignal(program.processId(), SIGTERM)) ||
                       program.state() == QProcess::NotRunning;
            },
            20000))
            << "the window did not show";
        ASSERT_EQ(program.state(), QProcess::Running);
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
    // Whether the process has a handler of its own for the signal.
    static bool catchesSignal(qint64 pid, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("SigCgt:")) {
                bool ok = false;
                const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
                return ok && (caught & (1ull << (signal - 1))) != 0;
            }
        }
        return false;
    }
};

} // namespace

TEST_F(SettingsFilesStart, AValueBehindAByteOrderMark)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    writeFile(settingsIniPath(), kMark + "k=" + kMark + kListBomb + "\nextend_screen_enable=1\n");
    startAndEnd();
    EXPECT_TRUE(SettingsFileScreen::deserialisedValues(readFile(settingsIniPath())).isEmpty());
    EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("extend_screen_enable"), 0), 1);
}

TEST_F(SettingsFilesStart, AValueInQtsFileDialogSettings)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QByteArray dialog = "[FileDialog]\nlastVisited=file:///srv\nviewMode=Detail\n";
    writeFile(qtProjectPath(), dialog + "treeViewHeader=" + kListBomb + "\n");
    ASSERT_FALSE(dialogSettingsSurvive());
    startAndEnd();
    EXPECT_EQ(readFile(qtProjectPath()), dialog);
    EXPECT_TRUE(dialogSettingsSurvive());
}

TEST_F(SettingsFilesStart, AFifo)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QByteArray name = QFile::encodeName(settingsIniPath());
    ASSERT_EQ(mkfifo(name.constData(), 0600), 0);
    startAndEnd();
    struct stat info = {};
    ASSERT_EQ(::lstat(name.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SettingsFilesStart, ALinkToDevZero)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), settingsIniPath()));
    startAndEnd();
    EXPECT_TRUE(QFileInfo(settingsIniPath()).isSymLink());
}

TEST_F(SettingsFilesStart, TwentyThousandValues)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QByteArray bytes = "[General]\nlanguage=en\n";
    for (int i = 0; i < 20000; ++i) {
        bytes += "k" + QByteArray::number(i) + "=" + kListBomb + "\n";
    }
    writeFile(settingsIniPath(), bytes + "extend_screen_enable=1\n");
    startAndEnd();
    const QByteArray left = readFile(settingsIniPath());
    EXPECT_FALSE(left.contains("Variant"));
    EXPECT_FALSE(left.contains("\n\n"));
    EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("language"), QString()),
              QStringLiteral("en"));
    EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("extend_screen_enable"), 0), 1);
    const QList<QByteArray> lines = readFile(logPath()).split('\n');
    const auto named = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        return line.contains("held values that cannot be read");
    });
    ASSERT_NE(named, lines.cend());
    EXPECT_TRUE(named->contains("(k0, k1, k2, k3, k4 and 19995 more)")) << named->left(300).data();
    EXPECT_LT(named->size(), 400);
}

// Another program's bytes where the settings file should be: Qt reads
// nothing of them, and the client's first write of a setting would leave
// only its own values. The bytes are kept beside it first, and the log says
// so once.
TEST_F(SettingsFilesStart, BytesQtCannotReadAreKeptBesideIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QByteArray garbage;
    for (int i = 0; i < 2048; ++i) {
        garbage.append(char((i * 131 + 7) % 251));
    }
    writeFile(settingsIniPath(), garbage);
    const QString kept = settingsIniPath() + QStringLiteral(".unreadable");
    QFile::remove(kept);
    startAndEnd();
    EXPECT_NE(readFile(settingsIniPath()), garbage) << "the client wrote no setting";
    EXPECT_EQ(readFile(kept), garbage);
    EXPECT_EQ(readFile(logPath()).count("cannot be read as settings; it is kept as"), 1);
    QFile::remove(kept);
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
