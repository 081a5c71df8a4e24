// Log collection with the whole window in the test's own network namespace
// and home: which old files go, the client archive read back, the
// receiver's archive from an HTTP server on the receiver's port 8000 (served,
// silent, absent, compressed, dripping, cancelled on the loading page) and
// the data folder handed to the desktop's opener.

#include "tests/mainwindow/windowfixture.h"

#include "core/appdatapaths.h"
#include "discovery/dialogloading.h"
#include "localservers/localcommunicationreceiver.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/fakeopener.h"
#include "tests/support/fullpipe.h"
#include "tests/support/mouseclick.h"
#include "tests/support/processmemory.h"
#include "tests/support/scriptedhttpserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <private/qzipreader_p.h>

namespace
{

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
        dataFolder = appLocalDataLocation();
        logFolder = getAppDataPath();
        // A case reads back the client archive its own collection wrote.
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
        OvelaClientMain::setServerLogTimeoutMs(OvelaClientMain::kServerLogWindowMs);
        OvelaClientMain::setServerLogMinimumBytes(OvelaClientMain::kServerLogMinimumBytes);
        OvelaClientMain::setServerLogCapBytes(OvelaClientMain::kServerLogCapBytes);
        WindowFixture::TearDown();
    }
    // Runs one collection until the data folder is handed to the opener.
    void collect()
    {
        opener.clear();
        window->showLogDir();
        ASSERT_TRUE(waitUntil([this] { return !opener.opened().isEmpty(); }));
        EXPECT_EQ(opener.opened().first(), QDir(dataFolder).absolutePath());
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
        static const QRegularExpression archiveName(
            QStringLiteral("^KivrunWinClientLog\\d+\\.zip$"));
        for (const QString &name : filesIn(dataFolder)) {
            if (archiveName.match(name).hasMatch() && name != kEarlier) {
                return dataFolder + QLatin1Char('/') + name;
            }
        }
        return QString();
    }

    // The receiver's log service, answering nothing at all.
    void listenSilently(ScriptedHttpServer &server)
    {
        ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
        server.setHandler([](const ScriptedRequest &) {
            ScriptedReply reply;
            reply.silent = true;
            return reply;
        });
    }

    const QString kEarlier = QStringLiteral("KivrunWinClientLog200101000000.zip");
    // Stands in for the desktop's file browser.
    FakeOpener opener;
    QString dataFolder;
    QString logFolder;
};

} // namespace

// Without a receiver: exactly the matching names go (in any letter case),
// earlier client archives with them, and the archive holds the log folder's
// tree, folders first, names relative with "/".
TEST_F(LogCollectionTest, WithoutReceiverOnlyTheClientArchiveIsWritten)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QStringList removed = {
        "Kivrun.txt",      "Kivrun.txt.1", "ovelawinclientlog9.ZIP", "Server-Log7.zip",
        "OVELA-crash.DMP", kEarlier,       "kivrunwinclientlog1.ZIP"};
    const QStringList kept = {"notes.txt",
                              "ovela.dmp.txt",
                              "kivrun.txt.3",
                              "xOvelaWinClientLog.zip",
                              "xKivrunWinClientLog.zip",
                              "KivrunWinClientLog.zip.part"};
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

// Standard error that nobody reads (a full pipe, as when the client was
// started from a closed terminal): the desktop's opener gets output of its
// own, so what it writes there never holds it; before, it shared the
// client's and stopped at its first line.
TEST_F(LogCollectionTest, TheOpenerNeverWritesIntoTheClientsFullStandardError)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeOpener noisy(true);
    build();
    int ends[2] = {-1, -1};
    ASSERT_TRUE(openFullPipe(ends));
    // This process's own Qt messages would wait there too.
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);

    window->showLogDir();
    const bool opened = waitUntil([&] { return !noisy.opened().isEmpty(); }, 10000);

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(ends[0]);
    qInstallMessageHandler(before);
    ASSERT_TRUE(opened) << "the opener stopped at the full standard error";
    EXPECT_EQ(noisy.opened().first(), QDir(dataFolder).absolutePath());
}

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
// under the archive's name, and the PC's own logs are still packed. A second
// Get Logs while it runs starts nothing.
TEST_F(LogCollectionTest, CancelOnTheLoadingPageEndsTheDownload)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ScriptedHttpServer server;
    ASSERT_NO_FATAL_FAILURE(listenSilently(server));
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    log->clear();
    opener.clear();
    window->showLogDir();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    // Shown once the download has lasted long enough to be seen.
    DialogLoading *loading = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<DialogLoading *>(widget);
                dialog && dialog->isVisible()) {
                loading = dialog;
            }
        }
        return loading != nullptr;
    }));
    // Above the window, blocking none of it: quitting stays open.
    EXPECT_FALSE(loading->isModal());
    EXPECT_EQ(loading->windowHandle()->transientParent(), window->windowHandle());
    const auto *text = loading->findChild<QLabel *>(QStringLiteral("label_loading"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), OvelaClientMain::tr("str_loading_receiver_log"));
    // A second Get Logs meanwhile starts no second collection, which would
    // remove the archives that the first is writing.
    window->showLogDir();
    int loadingShown = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        loadingShown += qobject_cast<DialogLoading *>(widget) && widget->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(loadingShown, 1);
    EXPECT_EQ(log->count(QStringLiteral("logs are being collected already"), LogLevel::Info), 1);
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(
        clickWithMouse(loading->findChild<QPushButton *>(QStringLiteral("btn_cancel_request"))));

    EXPECT_FALSE(loading->isVisible());
    ASSERT_TRUE(waitUntil([this] { return !opener.opened().isEmpty(); }, 5000));
    EXPECT_EQ(log->count(QStringLiteral("logfile download cancelled"), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral("logfile Download failed")), 0);
    EXPECT_TRUE(serverLogs().isEmpty()) << serverLogs().join(' ').toStdString();
    EXPECT_FALSE(newClientArchive().isEmpty());
}

namespace
{

// The byte at `offset` of a body that no deflate makes small.
char patternByte(qint64 offset)
{
    quint64 x = quint64(offset / 8) + 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return char(x >> (8 * (offset % 8)));
}

QByteArray patternBytes(qint64 from, qint64 count)
{
    QByteArray bytes(int(count), Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i) {
        bytes[int(i)] = patternByte(from + i);
    }
    return bytes;
}

// A receiver whose archive is made as it goes out, a piece at a time once
// the socket has taken the last one: the test process holds no copy of it,
// so what its memory gains is the client's.
class StreamingReceiver : public QTcpServer
{
public:
    explicit StreamingReceiver(qint64 size) : m_size(size) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto sent = std::make_shared<qint64>(-1);
        const auto feed = [this, socket, sent] {
            while (*sent >= 0 && *sent < m_size && socket->bytesToWrite() < kPiece) {
                const qint64 count = std::min(kPiece, m_size - *sent);
                socket->write(patternBytes(*sent, count));
                *sent += count;
            }
            if (*sent == m_size && socket->bytesToWrite() == 0) {
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, sent, feed, this] {
            m_request += socket->readAll();
            if (*sent < 0 && m_request.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_size) +
                              "\r\nConnection: close\r\n\r\n");
                *sent = 0;
                feed();
            }
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    static constexpr qint64 kPiece = 256 * 1024;
    const qint64 m_size;
    QByteArray m_request;
};

} // namespace

// A 63 MiB receiver archive goes to its file and into the PC's archive a
// piece at a time: the collection's peak memory stays far below the
// archive's size (reading it whole cost twice that), the PC's archive holds
// it byte for byte, and the archive of an earlier collection is gone.
TEST_F(LogCollectionTest, ALargeReceiverArchiveIsPackedInBoundedMemory)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    constexpr qint64 kSize = 63 * 1024 * 1024;
    constexpr qint64 kBoundKib = 24 * 1024;
    StreamingReceiver server(kSize);
    ASSERT_TRUE(server.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
    writeFile(dataFolder + QLatin1Char('/') + kEarlier, "an earlier collection");
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    log->clear();

    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = ownStatusKiB("VmRSS:");
    collect();
    const qint64 peak = ownStatusKiB("VmHWM:");
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, kBoundKib) << "peak " << peak << " KiB, before " << before << " KiB";

    EXPECT_EQ(log->count(QStringLiteral("logfile downloaded and saved to"), LogLevel::Info), 1);
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QLatin1Char('/') + kEarlier));
    const QString archive = newClientArchive();
    ASSERT_FALSE(archive.isEmpty());
    QZipReader reader(archive);
    ASSERT_TRUE(reader.isReadable());
    QString stored;
    for (const QZipReader::FileInfo &entry : reader.fileInfoList()) {
        if (entry.filePath.startsWith(QStringLiteral("server-log"))) {
            stored = entry.filePath;
            EXPECT_EQ(entry.size, kSize);
            EXPECT_TRUE(entry.isFile);
        }
    }
    ASSERT_FALSE(stored.isEmpty());
    const QByteArray unpacked = reader.fileData(stored);
    ASSERT_EQ(unpacked.size(), kSize);
    EXPECT_TRUE(unpacked == patternBytes(0, kSize));
}

// The quit while a silent receiver's archive downloads (the loading page
// is modal, so the quit comes as another program on this PC asks for it,
// by the stop datagram): the download is cancelled at once, not after its
// 30 s window, nothing of the receiver's archive stays, and no PC archive is
// packed or folder opened for a client that is going.
TEST_F(LogCollectionTest, QuitCancelsARunningDownload)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ScriptedHttpServer server;
    ASSERT_NO_FATAL_FAILURE(listenSilently(server));
    ASSERT_TRUE(startReceiver());
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(connectTyped());
    log->clear();
    opener.clear();
    ASSERT_TRUE(clickWithMouse(form().btn_settings_2));
    ASSERT_TRUE(waitUntil([this] { return window->settingsMenu()->isVisible(); }));
    ASSERT_TRUE(clickWithMouse(
        window->settingsMenu()->findChild<QWidget *>(QStringLiteral("widget_getlog"))));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    QUdpSocket stop;
    ASSERT_EQ(stop.writeDatagram(QByteArrayLiteral("{\"stopRunning\":\"N\"}"),
                                 QHostAddress::LocalHost, LocalCommunicationReceiver::kPort),
              qint64(19));
    ASSERT_TRUE(waitUntil([this] {
        return log->count(QStringLiteral("Application exit requested"), LogLevel::Info) == 1;
    }));
    ASSERT_TRUE(waitUntil([this] {
        return log->count(QStringLiteral("client log archive not written: the client is "
                                         "quitting")) == 1;
    }));
    EXPECT_EQ(log->count(QStringLiteral("logfile download cancelled: the client is quitting"),
                         LogLevel::Info),
              1);
    EXPECT_EQ(log->count(QStringLiteral("logfile Download failed")), 0);
    EXPECT_TRUE(serverLogs().isEmpty()) << serverLogs().join(' ').toStdString();
    EXPECT_TRUE(newClientArchive().isEmpty());
    EXPECT_TRUE(opener.opened().isEmpty());
}
