// The runtime folder without XDG_RUNTIME_DIR: "<temp>/kivrun-<uid>" below a
// private TMPDIR, as another user or program may have left it.

#include "core/runtimedir.h"
#include "tests/support/capturedlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class RuntimeDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_savedXdg = qgetenv("XDG_RUNTIME_DIR");
        m_savedTmp = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        shared = QDir(m_temp.path()).filePath(QStringLiteral("kivrun-%1").arg(::getuid()));
        log = CapturedLog::install(LogLevel::Debug);
    }
    void TearDown() override
    {
        log->stop();
        qputenv("XDG_RUNTIME_DIR", m_savedXdg);
        qputenv("TMPDIR", m_savedTmp);
    }
    static uint mode(const QString &path)
    {
        struct stat info {
        };
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    QString shared;
    std::shared_ptr<CapturedLog> log;
    QTemporaryDir m_temp;

private:
    QByteArray m_savedXdg;
    QByteArray m_savedTmp;
};

TEST_F(RuntimeDirTest, AMissingFolderIsMadeOwnerOnly)
{
    EXPECT_EQ(userRuntimeDir(), shared);
    EXPECT_TRUE(QFileInfo(shared).isDir());
    EXPECT_EQ(mode(shared), 0700u);
    EXPECT_TRUE(RuntimeDir::unusableReason(shared).isEmpty());
    EXPECT_EQ(userRuntimeDir(), shared);
    EXPECT_EQ(log->count(QStringLiteral("runtime folder")), 0);
}

TEST_F(RuntimeDirTest, AFolderThatIsNotOursAloneIsReplacedByAPrivateOne)
{
    QString elsewhere;
    struct Case {
        const char *name;
        std::function<bool()> make; // false: cannot be made on this machine
        const char *reason;
    };
    const Case cases[] = {
        {"open to all",
         [&] { return QDir().mkdir(shared) && ::chmod(qPrintable(shared), 0777) == 0; },
         "not 0700"},
        {"readable by the group",
         [&] { return QDir().mkdir(shared) && ::chmod(qPrintable(shared), 0750) == 0; },
         "not 0700"},
        {"a link to a folder of ours",
         [&] {
             return QDir().mkdir(elsewhere) && ::chmod(qPrintable(elsewhere), 0700) == 0 &&
                    QFile::link(elsewhere, shared);
         },
         "symbolic link"},
        {"a file",
         [&] {
             QFile file(shared);
             return file.open(QIODevice::WriteOnly);
         },
         "no folder"},
        // Root (CI) can hand a folder to another user; others cannot.
        {"another user's",
         [&] {
             return QDir().mkdir(shared) && ::chmod(qPrintable(shared), 0700) == 0 &&
                    ::chown(qPrintable(shared), 12345, 12345) == 0;
         },
         "belongs to user 12345"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A temp folder of each case's own: the private folder stays for
        // the process once chosen.
        const QString temp = m_temp.filePath(QString::number(++round));
        ASSERT_TRUE(QDir().mkdir(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        shared = QDir(temp).filePath(QStringLiteral("kivrun-%1").arg(::getuid()));
        elsewhere = shared + QStringLiteral(".target");
        if (!c.make()) {
            EXPECT_NE(::getuid(), 0u) << "root can make every case";
            continue;
        }
        log->clear();
        EXPECT_TRUE(RuntimeDir::unusableReason(shared).contains(QLatin1String(c.reason)))
            << qPrintable(RuntimeDir::unusableReason(shared));
        const QString chosen = userRuntimeDir();
        EXPECT_NE(chosen, shared);
        EXPECT_TRUE(chosen.startsWith(shared + QLatin1Char('-'))) << qPrintable(chosen);
        EXPECT_TRUE(RuntimeDir::unusableReason(chosen).isEmpty());
        EXPECT_EQ(log->count(QLatin1String(c.reason), LogLevel::Warn), 1);
        EXPECT_EQ(log->count(chosen, LogLevel::Warn), 1);
        // The same private folder for the rest of the process, logged once.
        EXPECT_EQ(userRuntimeDir(), chosen);
        EXPECT_EQ(log->count(QStringLiteral("runtime folder")), 1);
    }
}

} // namespace

namespace
{

// XDG_RUNTIME_DIR set to a folder that is not ours alone: it is not used,
// one Warn line says why, and the folder the client makes without it is
// used in its place. It was used as it stood.
TEST_F(RuntimeDirTest, AnXdgFolderThatIsNotOursAloneIsNotUsed)
{
    struct Case {
        const char *name;
        std::function<bool(const QString &folder)> make;
        const char *reason;
        int length = 0; // of the folder's path, 0: as it is named
    };
    const Case cases[] = {
        {"open to all",
         [](const QString &folder) {
             return QDir().mkdir(folder) && ::chmod(qPrintable(folder), 0777) == 0;
         },
         "has mode 0777, not 0700"},
        {"readable by the group",
         [](const QString &folder) {
             return QDir().mkdir(folder) && ::chmod(qPrintable(folder), 0750) == 0;
         },
         "has mode 0750, not 0700"},
        {"a link to a folder of ours",
         [](const QString &folder) {
             return QDir().mkdir(folder + ".target") &&
                    ::chmod(qPrintable(folder + ".target"), 0700) == 0 &&
                    QFile::link(folder + ".target", folder);
         },
         "is a symbolic link"},
        // No guard socket could be made there, so a second start would
        // find nobody to hand over to: the path is made 132 bytes long.
        {"too long for a local socket",
         [](const QString &folder) {
             return QDir().mkdir(folder) && ::chmod(qPrintable(folder), 0700) == 0;
         },
         "is too long for a local socket (132 bytes, at most 62)", 132},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString xdg = m_temp.filePath(QStringLiteral("xdg-%1").arg(++round));
        if (c.length > xdg.size()) {
            xdg += QString(c.length - xdg.size(), QLatin1Char('x'));
        }
        ASSERT_TRUE(c.make(xdg));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
        log->clear();
        EXPECT_EQ(userRuntimeDir(), shared);
        EXPECT_TRUE(RuntimeDir::unusableReason(shared).isEmpty());
        EXPECT_EQ(log->count(QStringLiteral("XDG_RUNTIME_DIR"), LogLevel::Warn), 1);
        EXPECT_EQ(log->count(QLatin1String(c.reason), LogLevel::Warn), 1);
        // Said once for the folder named.
        EXPECT_EQ(userRuntimeDir(), shared);
        EXPECT_EQ(log->count(QStringLiteral("runtime folder")), 1);
    }
    // One that cannot be made (below a regular file) is not used either.
    QFile file(m_temp.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(file.fileName() + QStringLiteral("/xdg")));
    log->clear();
    EXPECT_EQ(userRuntimeDir(), shared);
    EXPECT_EQ(log->count(QStringLiteral("cannot be read"), LogLevel::Warn), 1);

    // Our own 0700 folder is used as it stands.
    const QString own = m_temp.filePath(QStringLiteral("xdg-own"));
    ASSERT_TRUE(QDir().mkdir(own) && ::chmod(qPrintable(own), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
    log->clear();
    EXPECT_EQ(userRuntimeDir(), own);
    EXPECT_EQ(log->count(QStringLiteral("runtime folder")), 0);
}

// A temp folder whose path leaves no room for a socket in it: the shared
// folder lies in /tmp, and that is said once.
TEST_F(RuntimeDirTest, ATempFolderTooLongForASocketIsPassedOverForTmp)
{
    QString temp = m_temp.filePath(QStringLiteral("t"));
    temp += QString(qMax(0, 100 - temp.size()), QLatin1Char('x'));
    ASSERT_TRUE(QDir().mkdir(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString inTmp = QStringLiteral("/tmp/kivrun-%1").arg(::getuid());
    if (!RuntimeDir::unusableReason(inTmp).isEmpty() && QFileInfo::exists(inTmp)) {
        GTEST_SKIP() << inTmp.toStdString() << " is not this user's alone here";
    }
    const QString folder = userRuntimeDir();
    EXPECT_TRUE(folder == inTmp || folder.startsWith(inTmp + QLatin1Char('-')))
        << folder.toStdString();
    EXPECT_LE(QFile::encodeName(folder).size(), RuntimeDir::longestFolderBytes());
    userRuntimeDir();
    EXPECT_EQ(
        log->count(QStringLiteral("is too long for a local socket; using /tmp"), LogLevel::Warn),
        1);
}

// A missing XDG_RUNTIME_DIR is made, owner only, and used: left to the
// desktop's other programs (the sound server makes it), a copy started
// before it appeared used another folder than every copy started after,
// and the two never met.
TEST_F(RuntimeDirTest, AMissingXdgFolderIsMadeAndUsed)
{
    const QString xdg = m_temp.filePath(QStringLiteral("xdg-missing"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
    log->clear();
    EXPECT_EQ(userRuntimeDir(), xdg);
    struct stat info {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(xdg).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(log->count(QStringLiteral("runtime folder")), 0);
    EXPECT_EQ(userRuntimeDir(), xdg);
}

} // namespace
