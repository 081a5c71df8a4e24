// Log collection with the whole window in the test's own network namespace
// and home: which old files go, the client archive read back, the
// receiver's archive from an HTTP server on the receiver's port 8000 (served,
// silent, absent) and the data folder handed to the desktop's opener.

#include "tests/mainwindow/windowfixture.h"

#include "core/appdatapaths.h"
#include "tests/support/scriptedhttpserver.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <private/qzipreader_p.h>

namespace
{

// Stands in for the desktop's file browser.
class FileUrlHandler : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class LogCollectionTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
        dataFolder = appLocalDataLocation();
        logFolder = getAppDataPath();
        // Earlier cases' client archives stay, as the client keeps them; a
        // case reads back the one its own collection wrote.
        for (const QString &name : filesIn(dataFolder)) {
            if (name.startsWith(QStringLiteral("KivrunWinClientLog"))) {
                QFile::remove(dataFolder + QLatin1Char('/') + name);
            }
        }
        QDir(logFolder).removeRecursively();
        writeFile(logFolder + QStringLiteral("/Kivrun.txt"), "log lines");
        writeFile(logFolder + QStringLiteral("/a.txt"), "a");
        writeFile(logFolder + QStringLiteral("/sub/inner.txt"), "inner");
        writeFile(logFolder + QStringLiteral("/SERVER-LOG2001.Zip"));
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        OvelaClientMain::setServerLogTimeoutMs(30000);
        WindowFixture::TearDown();
    }
    // Runs one collection until the data folder is handed to the opener.
    void collect()
    {
        handler.opened.clear();
        window->showLogDir();
        ASSERT_TRUE(waitUntil([this] { return !handler.opened.isEmpty(); }));
        EXPECT_EQ(handler.opened.first(), QUrl::fromLocalFile(dataFolder));
    }
    // The client archive this collection wrote (not the earlier one).
    QString newClientArchive()
    {
        for (const QString &name : filesIn(dataFolder)) {
            if (name.startsWith(QStringLiteral("KivrunWinClientLog")) && name != kEarlier) {
                return dataFolder + QLatin1Char('/') + name;
            }
        }
        return QString();
    }

    const QString kEarlier = QStringLiteral("KivrunWinClientLog200101000000.zip");
    FileUrlHandler handler;
    QString dataFolder;
    QString logFolder;
};

} // namespace

// Without a receiver: exactly the matching names go (in any letter case),
// earlier client archives stay, and the archive holds the log folder's tree,
// folders first, names relative with "/".
TEST_F(LogCollectionTest, WithoutReceiverOnlyTheClientArchiveIsWritten)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QStringList removed = {"Kivrun.txt", "Kivrun.txt.1", "ovelawinclientlog9.ZIP",
                                 "Server-Log7.zip", "OVELA-crash.DMP"};
    const QStringList kept = {kEarlier, "notes.txt", "ovela.dmp.txt", "kivrun.txt.3",
                              "xOvelaWinClientLog.zip"};
    for (const QString &name : removed + kept) {
        writeFile(dataFolder + QLatin1Char('/') + name);
    }
    build();
    log->clear();
    collect();
    EXPECT_EQ(log->count(QStringLiteral("not connected"), LogLevel::Error), 1);
    EXPECT_EQ(log->count(QStringLiteral("download logfile from url")), 0);

    const QStringList left = filesIn(dataFolder);
    for (const QString &name : removed) {
        EXPECT_FALSE(left.contains(name)) << name.toStdString();
    }
    for (const QString &name : kept) {
        EXPECT_TRUE(left.contains(name)) << name.toStdString();
    }
    EXPECT_FALSE(filesIn(logFolder).contains(QStringLiteral("SERVER-LOG2001.Zip")));

    const QString archive = newClientArchive();
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(QFileInfo(archive).fileName().contains(QRegularExpression("^KivrunWinClientLog"
                                                                          "\\d{12}\\.zip$")));
    QZipReader reader(archive);
    ASSERT_TRUE(reader.isReadable());
    QStringList names;
    for (const QZipReader::FileInfo &entry : reader.fileInfoList()) {
        names << entry.filePath + (entry.isDir && !entry.filePath.endsWith('/') ? "/" : "");
    }
    EXPECT_EQ(names, (QStringList{"sub/", "sub/inner.txt", "Kivrun.txt", "a.txt"}));
    EXPECT_EQ(reader.fileData(QStringLiteral("sub/inner.txt")), QByteArray("inner"));
    EXPECT_EQ(reader.fileData(QStringLiteral("Kivrun.txt")), QByteArray("log lines"));
}

namespace
{

enum class Receiver { Serves, Silent, Absent };

class ReceiverLogTest : public LogCollectionTest, public ::testing::WithParamInterface<Receiver>
{
};

} // namespace

// The receiver's archive is stored byte for byte; a silent receiver (time-out
// shortened) or none on port 8000 is a failed download; the client archive
// is written every time.
TEST_P(ReceiverLogTest, ReceiverArchiveAndClientArchive)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QByteArray body("PK\x03\x04 receiver archive \x00\xff bytes", 32);
    ScriptedHttpServer server;
    if (GetParam() != Receiver::Absent) {
        ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
    }
    server.setHandler([&](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.body = body;
        reply.silent = GetParam() == Receiver::Silent;
        return reply;
    });
    OvelaClientMain::setServerLogTimeoutMs(300);
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    log->clear();
    collect();

    EXPECT_EQ(log->count(QStringLiteral("download logfile from url:  "
                                        "\"http://127.0.0.2:8000/remote/logcat?operation=11\""),
                         LogLevel::Info),
              1);
    QStringList serverLogs;
    for (const QString &name : filesIn(logFolder)) {
        if (name.startsWith(QStringLiteral("server-log"))) {
            serverLogs << name;
        }
    }
    if (GetParam() == Receiver::Serves) {
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().target, QByteArray("/remote/logcat?operation=11"));
        ASSERT_EQ(serverLogs.size(), 1);
        EXPECT_TRUE(serverLogs.first().contains(QRegularExpression("^server-log\\d{14}\\.zip$")));
        QFile stored(logFolder + QLatin1Char('/') + serverLogs.first());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), body);
        EXPECT_EQ(log->count(QStringLiteral("logfile downloaded and saved to"), LogLevel::Info), 1);
    } else {
        EXPECT_TRUE(serverLogs.isEmpty());
        EXPECT_EQ(log->count(QStringLiteral("logfile Download failed:"), LogLevel::Error), 1);
    }
    EXPECT_FALSE(newClientArchive().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(LogCollection, ReceiverLogTest,
                         ::testing::Values(Receiver::Serves, Receiver::Silent, Receiver::Absent));

// The receiver's archive goes to the file as it comes and stops above the
// cap, with its declared length or without one (chunked): nothing of it is
// kept, and the client archive is still written. One case runs at the real
// 64 MiB cap.
TEST_F(LogCollectionTest, AnArchiveAboveTheCapIsStoppedAndNothingOfItKept)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    constexpr qint64 kSmallCap = 256 * 1024;
    const struct {
        const char *name;
        qint64 cap;
        qint64 size;
        bool chunked;
        bool stored;
    } cases[] = {
        {"at the cap", kSmallCap, kSmallCap, true, true},
        {"one byte above, chunked", kSmallCap, kSmallCap + 1, true, false},
        {"declared above", kSmallCap, 4 * kSmallCap, false, false},
        {"real cap, chunked", OvelaClientMain::kServerLogCapBytes,
         OvelaClientMain::kServerLogCapBytes + 1024 * 1024, true, false},
    };
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body(int(c.size), 'z');
        server.setHandler([&](const ScriptedRequest &) {
            ScriptedReply reply;
            reply.body = body;
            reply.chunked = c.chunked;
            reply.chunkSize = 64 * 1024;
            return reply;
        });
        OvelaClientMain::setServerLogCapBytes(c.cap);
        log->clear();
        collect();
        QStringList serverLogs;
        for (const QString &name : filesIn(logFolder)) {
            if (name.startsWith(QStringLiteral("server-log"))) {
                serverLogs << name;
            }
        }
        const QString capLine = QStringLiteral("logfile download stopped: the receiver's archive "
                                               "is larger than %1 bytes")
                                    .arg(c.cap);
        EXPECT_EQ(log->count(capLine, LogLevel::Error), c.stored ? 0 : 1)
            << log->lines().join('\n').toStdString();
        EXPECT_EQ(log->count(QStringLiteral("logfile downloaded and saved to")), c.stored ? 1 : 0);
        EXPECT_EQ(log->count(QStringLiteral("logfile Download failed:")), 0);
        if (c.stored) {
            ASSERT_EQ(serverLogs.size(), 1);
            EXPECT_EQ(QFileInfo(logFolder + QLatin1Char('/') + serverLogs.first()).size(), c.size);
        } else {
            EXPECT_TRUE(serverLogs.isEmpty()) << serverLogs.join(' ').toStdString();
        }
        EXPECT_FALSE(newClientArchive().isEmpty());
        for (const QString &name : filesIn(dataFolder)) {
            if (name.startsWith(QStringLiteral("KivrunWinClientLog")) && name != kEarlier) {
                QFile::remove(dataFolder + QLatin1Char('/') + name);
            }
        }
    }
    OvelaClientMain::setServerLogCapBytes(OvelaClientMain::kServerLogCapBytes);
}

#include "test_logcollection.moc"
