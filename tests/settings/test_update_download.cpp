// The resumable downloader against a scripted HTTP server on loopback: what
// lands in the file is compared byte for byte with what the server holds.

#include "settings/update/downloadmanager.h"
#include "settings/update/downloadmanagerhttp.h"
#include "settings/update/httpranges.h"
#include "tests/support/capturedlog.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr const char kAddress[] = "127.0.36.1";

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The signals of one facade, and a wait for the end of its download.
struct Watch {
    explicit Watch(QObject *source)
        : start(source, SIGNAL(EventDownloadStart())),
          finish(source, SIGNAL(EventDownloadFinish(QString))),
          progress(source, SIGNAL(EventDownloadProgress(qint64, qint64))),
          error(source, SIGNAL(EventDownloadError()))
    {
    }
    bool waitEnd(int finishes = 1, int errors = 0)
    {
        return waitUntil([&] {
            return finish.count() >= finishes && (errors == 0 || error.count() >= errors) &&
                   (finishes > 0 || error.count() >= errors);
        });
    }
    bool waitError()
    {
        return waitUntil([&] { return error.count() > 0; });
    }
    QSignalSpy start, finish, progress, error;
};

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.listenOn(kAddress));
        target = folder.filePath(QStringLiteral("file.bin"));
        part = target + QStringLiteral(".part");
    }
    QByteArray getRange(int index = 0) const
    {
        int seen = 0;
        for (const ScriptedRequest &request : server.requests()) {
            if (request.method == "GET" && seen++ == index) {
                return request.header("range");
            }
        }
        return "<no GET>";
    }
    QTemporaryDir folder;
    ScriptedHttpServer server;
    QString target;
    QString part;
    DownloadManager manager;
};

TEST_F(DownloadTest, PlainDownloadReplacesTheTargetAndAsksForTheIdentityEncoding)
{
    const QByteArray content = pattern(300000);
    server.serveFile({content});
    writeFile(target, "an older file");
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/file.bin"))));
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(watch.error.count(), 0);
    EXPECT_EQ(watch.start.count(), 1);
    EXPECT_EQ(watch.finish.at(0).at(0).toString(), target);
    EXPECT_EQ(readAll(target), content);
    EXPECT_FALSE(QFile::exists(part));
    ASSERT_GE(watch.progress.count(), 1);
    EXPECT_EQ(watch.progress.last().at(0).toLongLong(), content.size());
    EXPECT_EQ(watch.progress.last().at(1).toLongLong(), content.size());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
    EXPECT_EQ(server.requests().at(1).method, "GET");
    for (const ScriptedRequest &request : server.requests()) {
        EXPECT_EQ(request.header("accept-encoding"), "identity") << request.method.constData();
    }
    EXPECT_EQ(getRange(), "bytes=0-");
}

// A server that sends its file in 16 KiB pieces every 10 ms: Qt reports
// the progress of each piece. HEAD gets the length alone.
class TricklingServer : public QTcpServer
{
public:
    explicit TricklingServer(QByteArray content) : m_content(std::move(content)) {}
    QString url() const
    {
        return QStringLiteral("http://%1:%2/file.bin")
            .arg(QLatin1String(kAddress))
            .arg(serverPort());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n")) {
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(m_content.size()) + "\r\n\r\n");
            if (request->startsWith("HEAD")) {
                socket->disconnectFromHost();
                return;
            }
            auto *tick = new QTimer(socket);
            auto sent = std::make_shared<int>(0);
            connect(tick, &QTimer::timeout, socket, [this, socket, tick, sent] {
                socket->write(m_content.mid(*sent, 16384));
                *sent += 16384;
                if (*sent >= m_content.size()) {
                    tick->stop();
                    socket->disconnectFromHost();
                }
            });
            tick->start(10);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    const QByteArray m_content;
};

// Qt reports a trickling download a piece at a time: the log hears of the
// progress once a second (and at the end), not once a piece.
TEST_F(DownloadTest, ProgressReachesTheLogAtMostOnceASecond)
{
    const QByteArray content = pattern(150 * 16384);
    TricklingServer trickling(content);
    ASSERT_TRUE(trickling.listen(QHostAddress(QString::fromLatin1(kAddress))));
    const auto log = CapturedLog::install(LogLevel::Debug);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    QElapsedTimer took;
    took.start();
    manager.download(QUrl(trickling.url()));
    ASSERT_TRUE(watch.waitEnd());
    const qint64 seconds = took.elapsed() / 1000;
    log->stop();
    EXPECT_EQ(readAll(target), content);
    ASSERT_GT(watch.progress.count(), 8);
    const int lines = log->count(QStringLiteral("Download Progress: Received="));
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, seconds + 2) << watch.progress.count() << " reports in " << seconds << " s";
}

TEST_F(DownloadTest, WithoutASavePathTheTargetIsATimeStampedPackageInTheDownloadFolder)
{
    const QByteArray content = pattern(2000);
    server.serveFile({content});
    Watch watch(&manager);
    manager.download(QUrl(server.url(QStringLiteral("/x"))));
    ASSERT_TRUE(watch.waitEnd());
    const QString path = watch.finish.at(0).at(0).toString();
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                  .absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ovela_\\d{14}\\.deb$"))
                    .match(info.fileName())
                    .hasMatch())
        << qPrintable(info.fileName());
    EXPECT_EQ(readAll(path), content);
    QFile::remove(path);
}

TEST_F(DownloadTest, ACutTransferKeepsWhatCameAndResumesWithARange)
{
    const QByteArray content = pattern(200000);
    ScriptedFile cut{content};
    cut.cutAfter = 70000;
    server.serveFile(cut);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    EXPECT_EQ(watch.finish.count(), 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(readAll(part), content.left(70000));

    server.serveFile({content});
    manager.resume();
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(getRange(1), "bytes=70000-");
    EXPECT_EQ(readAll(target), content);
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_EQ(watch.progress.last().at(0).toLongLong(), content.size());
}

TEST_F(DownloadTest, ANewDownloadOntoAPartFileContinuesIt)
{
    const QByteArray content = pattern(50000);
    writeFile(part, content.left(1000));
    server.serveFile({content});
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(getRange(), "bytes=1000-");
    ASSERT_GE(watch.progress.count(), 1);
    EXPECT_GT(watch.progress.first().at(0).toLongLong(), 1000);
    EXPECT_EQ(watch.progress.first().at(1).toLongLong(), content.size());
    EXPECT_EQ(readAll(target), content);
}

TEST_F(DownloadTest, RangesAreUsedOnlyWhenTheServerAnnouncesBytes)
{
    struct Case {
        const char *name;
        QByteArray acceptRanges;
        QByteArray expectedRange; // empty: no Range header
    } cases[] = {
        {"absent", QByteArray(), QByteArray()},
        {"none", "none", QByteArray()},
        {"capital Bytes", "Bytes", "bytes=1000-"},
    };
    const QByteArray content = pattern(20000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong .part: only a range from its end may keep it.
        writeFile(part, c.expectedRange.isEmpty() ? QByteArray(1000, 'x') : content.left(1000));
        QFile::remove(target);
        ScriptedFile file{content};
        file.acceptRanges = c.acceptRanges;
        server.serveFile(file);
        DownloadManager fresh;
        Watch watch(&fresh);
        fresh.setDownloadSaveFile(target);
        const int before = server.requestCount("GET");
        fresh.download(QUrl(server.url(QStringLiteral("/f"))));
        ASSERT_TRUE(watch.waitEnd());
        EXPECT_EQ(getRange(before), c.expectedRange);
        EXPECT_EQ(readAll(target), content);
    }
}

TEST_F(DownloadTest, APartFileThatCannotBeContinuedIsStartedOver)
{
    struct Case {
        const char *name;
        int partSize;
        bool sendLength;
        bool chunked;
    } cases[] = {
        {"part as long as the file", 10000, true, false},
        {"part longer than the file", 12000, true, false},
        {"no length, body until close", 500, false, false},
        {"no length, chunked", 500, false, true},
    };
    const QByteArray content = pattern(10000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(part, QByteArray(c.partSize, 'x'));
        ScriptedFile file{content};
        file.sendLength = c.sendLength;
        file.chunked = c.chunked;
        server.serveFile(file);
        DownloadManager fresh;
        Watch watch(&fresh);
        fresh.setDownloadSaveFile(target);
        const int before = server.requestCount("GET");
        fresh.download(QUrl(server.url(QStringLiteral("/f"))));
        ASSERT_TRUE(watch.waitEnd());
        EXPECT_EQ(watch.error.count(), 0);
        EXPECT_EQ(getRange(before), "bytes=0-");
        EXPECT_EQ(readAll(target), content);
    }
}

TEST_F(DownloadTest, AServerThatIgnoresTheRangeGivesTheExactFile)
{
    const QByteArray content = pattern(30000);
    writeFile(part, QByteArray(1000, 'x'));
    ScriptedFile lying{content};
    lying.honourRanges = false;
    server.serveFile(lying);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(getRange(), "bytes=1000-");
    EXPECT_EQ(readAll(target), content);
    EXPECT_EQ(watch.progress.last().at(0).toLongLong(), content.size());
}

TEST_F(DownloadTest, APartialAnswerFromTheWrongOffsetIsAnError)
{
    const QByteArray content = pattern(30000);
    writeFile(part, content.left(1000));
    ScriptedFile shifted{content};
    shifted.rangeStartShift = 5;
    server.serveFile(shifted);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    EXPECT_FALSE(waitUntil([&] { return watch.finish.count() > 0; }, 300));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(readAll(part), content.left(1000));
}

TEST_F(DownloadTest, OnlyASuccessfulStatusReachesTheFile)
{
    struct Case {
        const char *name;
        int status;
        QByteArray reason;
    } cases[] = {{"not found with a page", 404, "Not Found"},
                 {"redirect to nowhere", 302, "Found"},
                 {"server error", 500, "Internal Server Error"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(target, "the old target");
        QFile::remove(part);
        server.setHandler([&c](const ScriptedRequest &) {
            ScriptedReply reply;
            reply.status = c.status;
            reply.reason = c.reason;
            reply.addHeader("Location", "http://127.0.36.2/elsewhere");
            reply.body = "<html>an error page</html>";
            return reply;
        });
        DownloadManager fresh;
        Watch watch(&fresh);
        fresh.setDownloadSaveFile(target);
        fresh.download(QUrl(server.url(QStringLiteral("/f"))));
        ASSERT_TRUE(waitUntil([&] { return server.requestCount("GET") > 0; }));
        ASSERT_TRUE(watch.waitError());
        EXPECT_FALSE(waitUntil([&] { return watch.finish.count() > 0; }, 300));
        EXPECT_EQ(readAll(target), "the old target");
        // Nothing came that a resume could go on from: no empty .part stays.
        EXPECT_FALSE(QFile::exists(part));
    }
}

// A mirror's redirect is followed, to another server too; the file is the
// one the last server holds. A chain longer than the bound ends in an error,
// and the redirect never leads from https down to http (the flow's TLS test).
TEST_F(DownloadTest, ARedirectIsFollowedAFewTimes)
{
    const QByteArray content = pattern(200000);
    ScriptedHttpServer mirror;
    ASSERT_TRUE(mirror.listenOn("127.0.36.5"));
    mirror.serveFile({content});
    const QByteArray there = mirror.url(QStringLiteral("/pool/file.bin")).toUtf8();
    server.setHandler([&](const ScriptedRequest &request) {
        ScriptedReply reply;
        const int hop = request.target.mid(request.target.lastIndexOf('/') + 1).toInt();
        reply.status = 302;
        reply.reason = "Found";
        // /hop/N sends to /hop/N-1, /hop/0 to the mirror.
        reply.addHeader("Location", hop > 0 ? "/hop/" + QByteArray::number(hop - 1) : there);
        return reply;
    });
    {
        Watch watch(&manager);
        manager.setDownloadSaveFile(target);
        manager.download(QUrl(server.url(QStringLiteral("/hop/2"))));
        ASSERT_TRUE(watch.waitEnd());
        EXPECT_EQ(watch.error.count(), 0);
        EXPECT_EQ(readAll(target), content);
        EXPECT_EQ(mirror.requestCount("GET"), 1);
    }
    QFile::remove(target);
    {
        DownloadManager fresh;
        Watch watch(&fresh);
        fresh.setDownloadSaveFile(target);
        fresh.download(QUrl(
            server.url(QStringLiteral("/hop/%1").arg(DownloadManagerHTTP::kMaxRedirects + 3))));
        ASSERT_TRUE(watch.waitError());
        EXPECT_FALSE(waitUntil([&] { return watch.finish.count() > 0; }, 300));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(part));
    }
}

TEST_F(DownloadTest, AServerThatGzipsWhenAskedSendsThePlainFile)
{
    const QByteArray content = QByteArray("compressible text ").repeated(5000);
    ScriptedFile file{content};
    file.gzipWhenAsked = true;
    server.serveFile(file);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(readAll(target), content);
}

TEST_F(DownloadTest, AResetConnectionIsAnError)
{
    ScriptedFile file{pattern(100000)};
    file.cutAfter = 20000;
    file.cutByReset = true;
    server.serveFile(file);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_LE(readAll(part).size(), 20000);
}

TEST_F(DownloadTest, AStallIsReportedAndTheTransferStillCompletes)
{
    const QByteArray content = pattern(40000);
    ScriptedFile file{content};
    file.stallAfter = 10000;
    file.stallMs = 3000;
    server.serveFile(file);
    DownloadManagerHTTP worker;
    worker.setStallTimeoutMs(200);
    Watch watch(&worker);
    worker.DownloadSaveFileName(target);
    worker.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    EXPECT_EQ(watch.finish.count(), 0);
    ASSERT_TRUE(watch.waitEnd(1, 1));
    EXPECT_EQ(readAll(target), content);
}

TEST_F(DownloadTest, APauseDuringTheHeadRequestAsksAgainOnResume)
{
    const QByteArray content = pattern(5000);
    int heads = 0;
    server.setHandler([&](const ScriptedRequest &request) {
        ScriptedReply reply = ScriptedHttpServer::fileReply(request, {content});
        if (request.method == "HEAD" && heads++ == 0) {
            reply.silent = true;
        }
        return reply;
    });
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(waitUntil([&] { return heads == 1; }));
    manager.pause();
    manager.resume();
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(heads, 2);
    EXPECT_EQ(watch.error.count(), 0);
    EXPECT_EQ(readAll(target), content);
}

TEST_F(DownloadTest, AFailedRenameIsAnErrorAndKeepsThePart)
{
    const QByteArray content = pattern(3000);
    // A folder that is not empty cannot be replaced by a file.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("file.bin/inside")));
    server.serveFile({content});
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    EXPECT_EQ(watch.finish.count(), 0);
    EXPECT_EQ(readAll(part), content);
}

TEST_F(DownloadTest, OffsetsBeyondFourGibibytesAreKept)
{
    const qint64 partSize = qint64(3) << 30;
    const qint64 total = qint64(4) << 30;
    {
        QFile sparse(part);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(partSize)); // a hole: nothing is written
    }
    server.setHandler([&](const ScriptedRequest &request) {
        ScriptedReply reply;
        reply.addHeader("Accept-Ranges", "bytes");
        if (request.method == "HEAD") {
            reply.declaredLength = total;
        } else {
            reply.status = 416;
            reply.reason = "Range Not Satisfiable";
        }
        return reply;
    });
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    EXPECT_EQ(getRange(), "bytes=3221225472-");
    EXPECT_EQ(manager.current()->totalSize(), total);
    EXPECT_EQ(QFileInfo(part).size(), partSize);
    QFile::remove(part);
}

// A HEAD answer whose length overflows a 64-bit number reads as no length:
// the download starts from nothing and still completes.
TEST_F(DownloadTest, AnOverflowingContentLengthReadsAsNoLength)
{
    const QByteArray content = pattern(5000);
    writeFile(part, pattern(100));
    server.setHandler([&](const ScriptedRequest &request) {
        if (request.method == "HEAD") {
            ScriptedReply reply;
            reply.addHeader("Accept-Ranges", "bytes");
            reply.addHeader("Content-Length", "9991999900318575412");
            reply.sendLength = false;
            return reply;
        }
        return ScriptedHttpServer::fileReply(request, {content});
    });
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(watch.error.count(), 0);
    EXPECT_EQ(manager.current()->totalSize(), 0);
    EXPECT_EQ(getRange(), "bytes=0-");
    EXPECT_EQ(readAll(target), content);
}

TEST(HttpRanges, HeaderValues)
{
    EXPECT_TRUE(HttpRanges::acceptsByteRanges("bytes"));
    EXPECT_TRUE(HttpRanges::acceptsByteRanges(" BYTES "));
    EXPECT_FALSE(HttpRanges::acceptsByteRanges("none"));
    EXPECT_FALSE(HttpRanges::acceptsByteRanges("bytes, none"));

    EXPECT_EQ(HttpRanges::parseContentLength("4294967296"), qint64(4) << 30);
    EXPECT_EQ(HttpRanges::parseContentLength(""), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("-5"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("12a"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("99999999999999999999999"), 0);
    // Nineteen digits overflow a 64-bit step unless the bound is checked first.
    EXPECT_EQ(HttpRanges::parseContentLength("9991999900318575412"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("9223372036854775807"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("4611686018427387904"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("4611686018427387903"), (qint64(1) << 62) - 1);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 9991999900318575412-1/*"), -1);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 0-1/9991999900318575412"), -1);

    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 1000-4999/5000"), 1000);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 3221225472-4294967295/*"), qint64(3) << 30);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("Bytes 0-0/1"), 0);
    for (const char *bad : {"bytes */5000", "bytes 10-5/100", "bytes 0-99/99", "items 0-1/2",
                            "bytes -5/10", "bytes 1-2", ""}) {
        EXPECT_EQ(HttpRanges::parseContentRangeStart(bad), -1) << bad;
    }
}
} // namespace
