// Log collection with the whole window in the test's own network namespace
// and home: which old files go, the client archive read back, the
// receiver's archive from an HTTP server on the receiver's port 8000 (served,
// silent, absent, compressed, dripping, cancelled on the loading page) and
// the data folder handed to the desktop's opener.

#include "tests/mainwindow/windowfixture.h"

#include "core/appdatapaths.h"
#include "discovery/dialogloading.h"
#include "tests/support/mouseclick.h"
#include "tests/support/scriptedhttpserver.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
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
        OvelaClientMain::setServerLogTimeoutMs(OvelaClientMain::kServerLogWindowMs);
        OvelaClientMain::setServerLogMinimumBytes(OvelaClientMain::kServerLogMinimumBytes);
        OvelaClientMain::setServerLogCapBytes(OvelaClientMain::kServerLogCapBytes);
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
    // The receiver archives in the log folder.
    QStringList serverLogs()
    {
        QStringList names;
        for (const QString &name : QDir(logFolder).entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith(QStringLiteral("server-log"))) {
                names << name;
            }
        }
        return names;
    }
    QByteArray onlyServerLog()
    {
        const QStringList names = serverLogs();
        if (names.size() != 1) {
            ADD_FAILURE() << "receiver archives: " << names.join(' ').toStdString();
            return QByteArray();
        }
        QFile stored(logFolder + QLatin1Char('/') + names.first());
        EXPECT_TRUE(stored.open(QIODevice::ReadOnly));
        return stored.readAll();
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

// A receiver that announces a compressed archive gets it stored as it came:
// the request asks for identity, nothing is inflated, and the cap counts the
// bytes on the wire (the inflated size is far above it).
TEST_F(LogCollectionTest, TheArchiveIsKeptExactlyAsSentAlsoWhenItComesCompressed)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    constexpr qint64 kSmallCap = 256 * 1024;
    const QByteArray inflated(8 * 1024 * 1024, '\0');
    const QByteArray sent = ScriptedHttpServer::gzip(inflated);
    ASSERT_LT(sent.size(), kSmallCap);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
    server.setHandler([&](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.addHeader("Content-Encoding", "gzip");
        reply.addHeader("Content-Type", "application/zip");
        reply.body = sent;
        return reply;
    });
    OvelaClientMain::setServerLogCapBytes(kSmallCap);
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    log->clear();
    collect();

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("accept-encoding"), QByteArray("identity"));
    EXPECT_EQ(onlyServerLog(), sent);
    EXPECT_EQ(log->count(QStringLiteral("logfile downloaded and saved to"), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral("logfile download stopped")), 0);
}

namespace
{

// A receiver that answers with a declared length and then sends `perTick`
// bytes every `tickMs`, as slowly as the test wants.
class DrippingReceiver : public QTcpServer
{
public:
    DrippingReceiver(int perTick, int tickMs, int total)
        : m_perTick(perTick), m_tickMs(tickMs), m_body(total, '\0')
    {
        for (int i = 0; i < total; ++i) {
            m_body[i] = char(i * 7 + 3);
        }
    }
    const QByteArray &body() const { return m_body; }
    int sent() const { return m_sent; }
    bool peerGone() const { return m_peerGone; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto *timer = new QTimer(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timer] {
            m_request += socket->readAll();
            if (!m_request.contains("\r\n\r\n") || timer->isActive()) {
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                          QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
            timer->start(m_tickMs);
        });
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            const QByteArray piece = m_body.mid(m_sent, m_perTick);
            socket->write(piece);
            m_sent += piece.size();
            if (m_sent >= m_body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, timer] {
            timer->stop();
            m_peerGone = true;
            socket->deleteLater();
        });
    }

private:
    const int m_perTick;
    const int m_tickMs;
    QByteArray m_body;
    QByteArray m_request;
    int m_sent = 0;
    bool m_peerGone = false;
};

} // namespace

// Each whole window must bring its minimum: a byte every 20 ms ends the
// transfer after the first window although bytes keep coming, and nothing of
// it is kept; a slow archive that keeps up with the rule is stored whole,
// though it takes several windows.
TEST_F(LogCollectionTest, ATransferThatMakesTooLittleProgressEnds)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    constexpr int kWindowMs = 300;
    OvelaClientMain::setServerLogTimeoutMs(kWindowMs);
    OvelaClientMain::setServerLogMinimumBytes(64);
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    const struct {
        const char *name;
        int perTick;
        int total;
        bool stored;
    } cases[] = {
        {"a byte every 20 ms", 1, 100000, false},
        {"40 bytes every 20 ms, four windows long", 40, 2400, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DrippingReceiver server(c.perTick, 20, c.total);
        ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
        log->clear();
        collect();
        if (c.stored) {
            EXPECT_EQ(onlyServerLog(), server.body());
            EXPECT_EQ(log->count(QStringLiteral("logfile download stopped")), 0);
        } else {
            EXPECT_TRUE(serverLogs().isEmpty()) << serverLogs().join(' ').toStdString();
            EXPECT_EQ(log->count(QStringLiteral("logfile Download failed: too little progress"),
                                 LogLevel::Error),
                      1)
                << log->lines().join('\n').toStdString();
            EXPECT_EQ(log->count(QStringLiteral("fewer than the 64 bytes a transfer must make"),
                                 LogLevel::Error),
                      1);
            // Ended by the rule, not by the body's end, and the connection
            // is given up.
            EXPECT_LT(server.sent(), c.total);
            EXPECT_TRUE(waitUntil([&] { return server.peerGone(); }));
        }
        EXPECT_FALSE(newClientArchive().isEmpty());
        QDir(logFolder).removeRecursively();
        QDir().mkpath(logFolder);
    }
}

// Cancel on the loading page, pressed with the mouse, ends the download of a
// receiver that says nothing (the window is the real 30 s): nothing is kept
// under the archive's name, and the PC's own logs are still packed.
TEST_F(LogCollectionTest, CancelOnTheLoadingPageEndsTheDownload)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
    server.setHandler([&](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.silent = true;
        return reply;
    });
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    log->clear();
    handler.opened.clear();
    window->showLogDir();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    DialogLoading *loading = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<DialogLoading *>(widget); dialog && dialog->isVisible()) {
            loading = dialog;
        }
    }
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isModal());
    const auto *text = loading->findChild<QLabel *>(QStringLiteral("label_loading"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), OvelaClientMain::tr("str_loading_receiver_log"));
    ASSERT_TRUE(
        clickWithMouse(loading->findChild<QPushButton *>(QStringLiteral("btn_cancel_request"))));

    EXPECT_FALSE(loading->isVisible());
    ASSERT_TRUE(waitUntil([this] { return !handler.opened.isEmpty(); }, 5000));
    EXPECT_EQ(log->count(QStringLiteral("logfile download cancelled"), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral("logfile Download failed")), 0);
    EXPECT_TRUE(serverLogs().isEmpty()) << serverLogs().join(' ').toStdString();
    EXPECT_FALSE(newClientArchive().isEmpty());
}

#include "test_logcollection.moc"
