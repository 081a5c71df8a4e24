// The resumable downloader against a scripted HTTP server on loopback, and
// against the client's own file server: what lands in the file is compared
// byte for byte with what the server holds, and what other programs keep in
// the folder is left as it was.

#include "settings/update/downloadmanager.h"
#include "settings/update/downloadmanagerhttp.h"
#include "settings/update/httpranges.h"
#include "settings/update/partialdownload.h"
#include "tests/support/capturedlog.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/waituntil.h"

#include <QDateTime>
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

#include <functional>
#include <memory>
#include <optional>

namespace
{
constexpr const char kAddress[] = "127.0.36.1";

// The factor 7 alone would repeat every 256 bytes; i / 251 adds a drift, so blocks differ. Byte 0
// is 0, while byte 256 is 1792 + 1, masked to 1. Bytes joined at a wrong offset therefore show in
// a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart ask
// QFile::exists() as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper alone and not the test that called it; the caller goes on
// with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The signals of one facade, and a wait for the end of its download.
struct Watch {
    // The signals are named as strings, so the same struct can watch both the manager and the HTTP
    // worker. The match happens at run time: a renamed signal still compiles but gives a spy that
    // counts nothing.
    explicit Watch(QObject *source)
        : start(source, SIGNAL(EventDownloadStart())),
          finish(source, SIGNAL(EventDownloadFinish(QString))),
          progress(source, SIGNAL(EventDownloadProgress(qint64, qint64))),
          error(source, SIGNAL(EventDownloadError()))
    {
    }
    // With the defaults only a finish is awaited and errors are ignored. With (1, 1) both must
    // have come, and an error counted before the call is enough: after a stall the error count is
    // already 1, so the wait ends at the first finish. With finishes at 0 the errors alone decide.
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
        // This is the partial file's usual name, file.bin.kivrun.part. When another program's file
        // holds that name, the download is expected to use a different one.
        part = target + QStringLiteral(".kivrun.part");
    }
    // A partial file this client wrote for `url` and the target, holding
    // `bytes` of the version `validator` names; its path.
    QString plantOwnPartial(const QByteArray &bytes, const QByteArray &validator = "\"1\"",
                            const QString &url = QString())
    {
        // The client's own class plants the file, so the record has the form a real download
        // leaves. claim() comes first because path() depends on it, and the record, which carries
        // an inode, is written once the bytes are in place. An empty url stands for /f on the
        // scripted server.
        PartialDownload partial;
        EXPECT_TRUE(
            partial.claim(QUrl(url.isEmpty() ? server.url(QStringLiteral("/f")) : url), target));
        writeFile(partial.path(), bytes);
        EXPECT_TRUE(partial.writeRecord(validator)) << partial.why().toStdString();
        return partial.path();
    }
    // This client's partial file and record, then the file replaced by
    // `bytes` of another program and the record changed by `change`.
    void rewriteRecord(const QByteArray &bytes,
                       const std::function<void(PartialDownload::Record &)> &change)
    {
        const QString partial = plantOwnPartial("ours");
        // The record lies beside the partial file, with a dot in front and .json behind:
        // .file.bin.kivrun.part.json for the usual target.
        const QString record = QFileInfo(partial).absolutePath() + QStringLiteral("/.") +
                               QFileInfo(partial).fileName() + QStringLiteral(".json");
        std::optional<PartialDownload::Record> parsed =
            PartialDownload::parseRecord(readAll(record));
        ASSERT_TRUE(parsed.has_value());
        change(*parsed);
        // Writing the record through serialise() keeps it readable, so the field altered by
        // `change` is what sets it apart from a matching one.
        writeFile(record, PartialDownload::serialise(*parsed));
        // Truncating in place keeps the inode. The record therefore still fits the file unless
        // `change` altered it, and each caller tests one mismatch at a time.
        QFile file(partial);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A download into the target by a manager of its own, as the client's
    // next start makes one; `gets` counts the server's GETs before it.
    struct Fresh {
        // The manager is declared before the watch because the watch's initialiser connects to it.
        // On destruction the order is reversed, and the spies go first.
        DownloadManager manager;
        Watch watch{&manager};
        int gets = 0;
    };
    std::unique_ptr<Fresh> startFresh(const QString &url = QString())
    {
        // The object lives on the heap because the spies hold on to the manager's address and a
        // QObject cannot be moved.
        auto fresh = std::make_unique<Fresh>();
        fresh->manager.setDownloadSaveFile(target);
        // The count is taken before download(), so it is also the index of this download's first
        // GET: after three earlier GETs, getRange(3) reads the new one.
        fresh->gets = server.requestCount("GET");
        fresh->manager.download(QUrl(url.isEmpty() ? server.url(QStringLiteral("/f")) : url));
        return fresh;
    }
    QByteArray getHeader(const QByteArray &name, int index = 0) const
    {
        int seen = 0;
        for (const ScriptedRequest &request : server.requests()) {
            if (request.method == "GET" && seen++ == index) {
                return request.hasHeader(name) ? request.header(name) : "<none>";
            }
        }
        return "<no GET>";
    }
    QByteArray getRange(int index = 0) const
    {
        int seen = 0;
        for (const ScriptedRequest &request : server.requests()) {
            if (request.method == "GET" && seen++ == index) {
                // Unlike getHeader(), this has no marker for a missing header: a GET without a
                // Range is expected to read as empty.
                return request.header("range");
            }
        }
        return "<no GET>";
    }
    // Members are destroyed in reverse order, so the manager and the server are gone before the
    // temporary folder is removed with its files.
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
    // A file already at the target makes the final step a replacement and not a plain creation.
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
    // Hidden files are listed too, because the record's name begins with a dot and would otherwise
    // be missed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("file.bin")})
        << "no partial file and no record stay";
    ASSERT_GE(watch.progress.count(), 1);
    EXPECT_EQ(watch.progress.last().at(0).toLongLong(), content.size());
    EXPECT_EQ(watch.progress.last().at(1).toLongLong(), content.size());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
    EXPECT_EQ(server.requests().at(1).method, "GET");
    for (const ScriptedRequest &request : server.requests()) {
        // An encoded body would have another length than the file, and byte offsets taken from the
        // partial file would no longer fit it. The HEAD must ask the same way, as its length is
        // compared with the partial file.
        EXPECT_EQ(request.header("accept-encoding"), "identity") << request.method.constData();
    }
    // Even a download that starts from nothing sends a range, from offset 0, when the server
    // announces byte ranges.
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
        // The request head may arrive in several reads, so the bytes are gathered in a buffer that
        // the lambda shares from one call to the next. Nothing is answered before the blank line
        // that ends the head.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n")) {
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(m_content.size()) + "\r\n\r\n");
            if (request->startsWith("HEAD")) {
                // disconnectFromHost() closes after the written bytes have gone out, so the head
                // of the answer still arrives.
                socket->disconnectFromHost();
                return;
            }
            // The timer is a child of the socket: when the client hangs up, the socket is deleted
            // and the ticking ends with it.
            auto *tick = new QTimer(socket);
            auto sent = std::make_shared<int>(0);
            connect(tick, &QTimer::timeout, socket, [this, socket, tick, sent] {
                // mid() returns what is left when fewer than 16384 bytes remain, so a last short
                // piece needs no special case.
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
    // With 150 pieces at 10 ms each the transfer takes about a second and a half or more, long
    // enough for the once-a-second rule to matter.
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
    // Without a good number of reports the upper bound on log lines would hold even for a client
    // that logs each of them.
    ASSERT_GT(watch.progress.count(), 8);
    const int lines = log->count(QStringLiteral("Download Progress: Received="));
    EXPECT_GE(lines, 1);
    // The bound allows one line at the start, one per full second and one at the end. A transfer
    // of 1.6 s rounds down to 1 and may log 3 lines, however many reports came.
    EXPECT_LE(lines, seconds + 2) << watch.progress.count() << " reports in " << seconds << " s";
}

TEST_F(DownloadTest, WithoutASavePathTheTargetIsATimeStampedPackageInTheDownloadFolder)
{
    const QByteArray content = pattern(2000);
    server.serveFile({content});
    Watch watch(&manager);
    // No save path is set before this call, so the manager has to choose the folder and the name
    // itself.
    manager.download(QUrl(server.url(QStringLiteral("/x"))));
    ASSERT_TRUE(watch.waitEnd());
    const QString path = watch.finish.at(0).at(0).toString();
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                  .absoluteFilePath());
    // The pattern is anchored at both ends, so a leftover partial suffix on the reported name
    // would fail here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ovela_\\d{14}\\.deb$"))
                    .match(info.fileName())
                    .hasMatch())
        << qPrintable(info.fileName());
    EXPECT_EQ(readAll(path), content);
    // This file lies in the real download folder, outside the temporary one, so nothing else would
    // remove it.
    QFile::remove(path);
}

TEST_F(DownloadTest, ACutTransferKeepsWhatCameAndResumesWithARange)
{
    const QByteArray content = pattern(200000);
    ScriptedFile cut{content};
    // The server stops after 70000 of the 200000 bytes, so the length it declared is not reached
    // and the end must count as an error.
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
    // The kept bytes are offsets 0 to 69999, so the rest begins at 70000. Index 1 is the resume's
    // GET, since the cut transfer was index 0.
    EXPECT_EQ(getRange(1), "bytes=70000-");
    EXPECT_EQ(getHeader("if-range", 1), "\"1\"") << "only the rest of the same version";
    EXPECT_EQ(readAll(target), content);
    EXPECT_FALSE(QFile::exists(part));
    // Progress counts the whole file: the last report says 200000, not the 130000 bytes of the
    // second transfer.
    EXPECT_EQ(watch.progress.last().at(0).toLongLong(), content.size());
}

TEST_F(DownloadTest, ANewDownloadOntoItsOwnPartialFileContinuesIt)
{
    const QByteArray content = pattern(50000);
    plantOwnPartial(content.left(1000));
    server.serveFile({content});
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitEnd());
    EXPECT_EQ(getRange(), "bytes=1000-");
    EXPECT_EQ(getHeader("if-range"), "\"1\"");
    ASSERT_GE(watch.progress.count(), 1);
    // The 1000 planted bytes are part of the first report, and the total beside it is the full
    // 50000, not the 49000 still to come.
    EXPECT_GT(watch.progress.first().at(0).toLongLong(), 1000);
    EXPECT_EQ(watch.progress.first().at(1).toLongLong(), content.size());
    EXPECT_EQ(readAll(target), content);
}

TEST_F(DownloadTest, RangesAreUsedOnlyWhenTheServerAnnouncesBytes)
{
    // What the HEAD answer says about ranges decides. Without the word "bytes" the GET carries no
    // Range header at all, which differs from the "bytes=0-" of a fresh start on a server with
    // ranges.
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
        // A wrong partial file: only a range from its end may keep it.
        plantOwnPartial(c.expectedRange.isEmpty() ? QByteArray(1000, 'x') : content.left(1000));
        // The target of the row before holds the same content and would hide a download that wrote
        // nothing.
        QFile::remove(target);
        ScriptedFile file{content};
        file.acceptRanges = c.acceptRanges;
        server.serveFile(file);
        const auto fresh = startFresh();
        ASSERT_TRUE(fresh->watch.waitEnd());
        EXPECT_EQ(getRange(fresh->gets), c.expectedRange);
        EXPECT_EQ(readAll(target), content);
    }
}

TEST_F(DownloadTest, APartFileThatCannotBeContinuedIsStartedOver)
{
    // In the first two rows there is nothing left to ask for: the last offset of a 10000-byte file
    // is 9999, so a range from 10000 could not be met. In the other two the total is unknown, so
    // the 500 bytes cannot be checked against it.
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
        // The planted bytes are all 'x', so keeping them would make the comparison with the
        // content fail.
        plantOwnPartial(QByteArray(c.partSize, 'x'));
        ScriptedFile file{content};
        file.sendLength = c.sendLength;
        file.chunked = c.chunked;
        server.serveFile(file);
        const auto fresh = startFresh();
        ASSERT_TRUE(fresh->watch.waitEnd());
        EXPECT_EQ(fresh->watch.error.count(), 0);
        EXPECT_EQ(getRange(fresh->gets), "bytes=0-");
        EXPECT_EQ(readAll(target), content);
    }
}

TEST_F(DownloadTest, AServerThatIgnoresTheRangeGivesTheExactFile)
{
    const QByteArray content = pattern(30000);
    plantOwnPartial(QByteArray(1000, 'x'));
    ScriptedFile lying{content};
    // The server answers a range request with the whole file. Appending that to the planted 1000
    // bytes would give 31000 bytes beginning with 'x', so the partial file has to be emptied
    // first.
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
    plantOwnPartial(content.left(1000));
    ScriptedFile shifted{content};
    // The client asks for bytes from 1000 on, but the start of the answered range is off by 5.
    // Appending it would give a file with misplaced bytes, so the answer is refused.
    shifted.rangeStartShift = 5;
    server.serveFile(shifted);
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    // A finish that followed the error would need a moment to arrive, so its absence is checked
    // over a short wait.
    EXPECT_FALSE(waitUntil([&] { return watch.finish.count() > 0; }, 300));
    EXPECT_FALSE(QFile::exists(target));
    // None of the shifted body was written, and the 1000 good bytes stay for a later try.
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
        // The old target has to survive each failure: an error page must not take its place.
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
        const auto fresh = startFresh();
        ASSERT_TRUE(waitUntil([&] { return server.requestCount("GET") > 0; }));
        ASSERT_TRUE(fresh->watch.waitError());
        EXPECT_FALSE(waitUntil([&] { return fresh->watch.finish.count() > 0; }, 300));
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
        // The number after the last slash says how many hops remain before the mirror. From /hop/2
        // the client goes to /hop/1, /hop/0 and the mirror, three redirects in all.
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
        // Starting at /hop/N takes N + 1 redirects to reach the mirror, so this chain is four
        // longer than the bound and ends in an error before the file is found.
        const auto fresh = startFresh(
            server.url(QStringLiteral("/hop/%1").arg(DownloadManagerHTTP::kMaxRedirects + 3)));
        ASSERT_TRUE(fresh->watch.waitError());
        EXPECT_FALSE(waitUntil([&] { return fresh->watch.finish.count() > 0; }, 300));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(part));
    }
}

TEST_F(DownloadTest, AServerThatGzipsWhenAskedSendsThePlainFile)
{
    // Repeated text of 90000 bytes shrinks a great deal under gzip, so a compressed body written
    // as it came could not match. The server compresses on request alone, so the identity encoding
    // is what keeps the bytes plain.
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
    // A reset can discard bytes that had arrived but were not yet read, so anything up to the
    // 20000 sent may be in the file.
    EXPECT_LE(readAll(part).size(), 20000);
}

// A transfer that stops sending ends once, as an error, with what came kept:
// the outcome is never "failed" and then "done". A resume goes on from it.
TEST_F(DownloadTest, AStallEndsTheTransferOnceAndAResumeGoesOn)
{
    const QByteArray content = pattern(40000);
    ScriptedFile file{content};
    file.stallAfter = 10000;
    file.stallMs = 3000;
    server.serveFile(file);
    // The worker is used directly because the stall time is set on it.
    DownloadManagerHTTP worker;
    worker.setStallTimeoutMs(200);
    Watch watch(&worker);
    worker.DownloadSaveFileName(target);
    worker.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitError());
    // The wait is longer than the server's pause of 3000 ms, so a transfer that was still alive
    // when the server went on would show its finish here.
    EXPECT_FALSE(waitUntil([&] { return watch.finish.count() > 0; }, 3500)) << "a second outcome";
    EXPECT_EQ(watch.error.count(), 1);
    // What came before the stall (all 10000 bytes, unless a busy machine
    // held some of them past the stall time).
    const QByteArray kept = readAll(part);
    EXPECT_LE(kept.size(), 10000);
    EXPECT_EQ(kept, content.left(kept.size()));

    server.serveFile({content});
    worker.resume();
    // The stall's error is still counted by this watch, so one error and one finish are the
    // expected totals after the resume.
    ASSERT_TRUE(watch.waitEnd(1, 1));
    EXPECT_EQ(watch.error.count(), 1);
    // The last GET is the resume's, and its range has to start at the number of bytes found in the
    // file, whatever the stall left there.
    EXPECT_EQ(getRange(server.requestCount("GET") - 1),
              "bytes=" + QByteArray::number(kept.size()) + '-');
    EXPECT_EQ(readAll(target), content);
}

TEST_F(DownloadTest, APauseDuringTheHeadRequestAsksAgainOnResume)
{
    const QByteArray content = pattern(5000);
    int heads = 0;
    server.setHandler([&](const ScriptedRequest &request) {
        ScriptedReply reply = ScriptedHttpServer::fileReply(request, {content});
        // heads++ is reached for HEAD requests alone, so the first HEAD stays unanswered and the
        // second gets its reply.
        if (request.method == "HEAD" && heads++ == 0) {
            reply.silent = true;
        }
        return reply;
    });
    Watch watch(&manager);
    manager.setDownloadSaveFile(target);
    manager.download(QUrl(server.url(QStringLiteral("/f"))));
    // The pause is meant to hit a HEAD that has reached the server, so the test waits for its
    // arrival first.
    ASSERT_TRUE(waitUntil([&] { return heads == 1; }));
    // No event loop runs between the two calls: anything the stopped request still reports arrives
    // after the resume and must not count as an error of the new attempt.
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
    // The transfer itself was complete, so all 3000 bytes are kept although they could not be
    // moved to the target.
    EXPECT_EQ(readAll(part), content);
}

TEST_F(DownloadTest, OffsetsBeyondFourGibibytesAreKept)
{
    // The cast comes before the shift because 3 << 30 overflows an int. The offset, 3221225472, is
    // above the signed 32-bit limit, and the total, 4294967296, is one more than an unsigned
    // 32-bit number can hold and would be cut to 0.
    const qint64 partSize = qint64(3) << 30;
    const qint64 total = qint64(4) << 30;
    // An empty partial file is planted first so that a record of it exists; resizing it afterwards
    // keeps the same inode, and the record still fits.
    plantOwnPartial(QByteArray());
    {
        QFile sparse(part);
        ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
        ASSERT_TRUE(sparse.resize(partSize)); // a hole: nothing is written
    }
    server.setHandler([&](const ScriptedRequest &request) {
        ScriptedReply reply;
        reply.addHeader("Accept-Ranges", "bytes");
        reply.addHeader("ETag", "\"1\"");
        if (request.method == "HEAD") {
            reply.declaredLength = total;
        } else {
            // The GET is refused, so nothing has to be sent for the offset test. The request's
            // range is what matters, and the partial file must keep its size after the refusal.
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
    plantOwnPartial(pattern(100));
    server.setHandler([&](const ScriptedRequest &request) {
        if (request.method == "HEAD") {
            ScriptedReply reply;
            reply.addHeader("Accept-Ranges", "bytes");
            reply.addHeader("Content-Length", "9991999900318575412");
            // The reply's own length is switched off so that the hand-written header, which is
            // larger than the greatest signed 64-bit number, 9223372036854775807, is the one the
            // client reads.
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
    // 0 stands for an unknown total. Without one, the planted 100 bytes cannot be checked against
    // the file, so the range below starts at 0 even though the server announces ranges.
    EXPECT_EQ(manager.current()->totalSize(), 0);
    EXPECT_EQ(getRange(), "bytes=0-");
    EXPECT_EQ(readAll(target), content);
}

// What other programs keep beside the target is theirs: a browser's
// unfinished "<name>.part", and a file or link at this client's own partial
// name without this client's record of it, are neither read, moved nor
// removed; the download takes a name of its own and the whole file.
TEST_F(DownloadTest, AnotherProgramsFilesBesideTheTargetAreLeftAsTheyAre)
{
    const QByteArray content = pattern(60000);
    const QByteArray theirs(1000, 'b');
    const QString person = folder.filePath(QStringLiteral("notes.txt"));
    // Planting is stored as a function because each loop turn empties the folder first; files made
    // while the table is built would be removed again.
    struct Case {
        const char *name;
        QString file; // the other program's
        std::function<void()> plant;
    } cases[] = {
        {"a browser's unfinished download", target + QStringLiteral(".part"),
         [&] { writeFile(target + QStringLiteral(".part"), theirs); }},
        {"a file at this client's partial name", part, [&] { writeFile(part, theirs); }},
        {"a file at this client's name, its record of another file", part,
         [&] { rewriteRecord(theirs, [](PartialDownload::Record &r) { r.inode += 1; }); }},
        {"a file at this client's name, its record for another target", part,
         [&] {
             rewriteRecord(theirs, [this](PartialDownload::Record &r) {
                 r.target = folder.filePath(QStringLiteral("other.bin"));
             });
         }},
        {"a link at this client's name to a person's file", part,
         [&] {
             // The link points at a file whose content would be lost if the client opened the
             // partial name for writing. The claim is expected to succeed all the same, by
             // settling on another name.
             writeFile(person, theirs);
             ASSERT_TRUE(QFile::link(person, part));
             PartialDownload partial;
             ASSERT_TRUE(partial.claim(QUrl(server.url(QStringLiteral("/f"))), target));
         }},
    };
    ScriptedFile file{content};
    server.serveFile(file);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // System entries are listed too, since Qt counts a link whose target is gone among them.
        // Removing a link takes away the link and leaves what it points to.
        for (const QString &name :
             QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile::remove(folder.filePath(name));
        }
        c.plant();
        const QString record = folder.filePath(QStringLiteral(".file.bin.kivrun.part.json"));
        // Where a row plants no record this is empty, and the later comparison then shows that
        // none was left under that name.
        const QByteArray recordBefore = readAll(record);
        const QFileInfo before(c.file);
        // For a link this is the time of the file it points to, so a write through the link would
        // be noticed as well.
        const QDateTime written = before.lastModified();
        const auto fresh = startFresh();
        ASSERT_TRUE(fresh->watch.waitEnd());
        EXPECT_EQ(fresh->watch.error.count(), 0);
        EXPECT_EQ(readAll(target), content);
        EXPECT_EQ(getRange(fresh->gets), "bytes=0-") << "nothing of theirs is continued";
        EXPECT_EQ(getHeader("if-range", fresh->gets), "<none>");
        // Theirs, as it was.
        const QFileInfo after(c.file);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(readAll(c.file), theirs);
        EXPECT_EQ(after.lastModified(), written);
        if (before.isSymLink()) {
            EXPECT_EQ(after.symLinkTarget(), person);
        }
        EXPECT_EQ(readAll(record), recordBefore) << "its record as it was";
        // Nothing of this client's stays beside them.
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden)) {
            // The two prefixes cover the client's alternative partial name and the record that
            // goes with it, which has a dot in front.
            EXPECT_FALSE(name.startsWith(QLatin1String("file.bin~")) ||
                         name.startsWith(QLatin1String(".file.bin~")))
                << name.toStdString();
        }
    }
}

// This client's own partial file goes on only for the same address and the
// same version: another version (as the HEAD names it, or as the server
// finds it when the GET's If-Range arrives), another address or an unknown
// version start over, so old and new bytes are never joined.
TEST_F(DownloadTest, ItsOwnPartialFileOfAnotherVersionOrAddressIsNotJoined)
{
    const QByteArray oldContent = pattern(20000);
    QByteArray newContent = pattern(24000);
    // pattern(20000) is the beginning of pattern(24000), so without this change the old 1000 bytes
    // joined to the new rest would equal the new file and go unnoticed. Byte 0 of the pattern is
    // 0, so 'N' makes the two differ.
    newContent[0] = 'N';
    // The HEAD's tag is compared with the record's to choose the range; the GET's tag decides what
    // the server does with If-Range. In the second row the record and the HEAD agree on "1", so
    // the client asks from 1000, but the file is now "2" and comes whole.
    struct Case {
        const char *name;
        QByteArray recordValidator;
        QString recordUrl; // empty: the download's own
        QByteArray headTag;
        QByteArray getTag;
        QByteArray range;
        QByteArray ifRange;
    } cases[] = {
        {"the server holds another version", "\"1\"", QString(), "\"2\"", "\"2\"", "bytes=0-",
         "<none>"},
        {"the file changed after the HEAD", "\"1\"", QString(), "\"1\"", "\"2\"", "bytes=1000-",
         "\"1\""},
        {"written for another address", "\"2\"", QStringLiteral("http://127.0.36.2:1/f"), "\"2\"",
         "\"2\"", "bytes=0-", "<none>"},
        {"its version unknown", QByteArray(), QString(), "\"2\"", "\"2\"", "bytes=0-", "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        plantOwnPartial(oldContent.left(1000), c.recordValidator, c.recordUrl);
        server.setHandler([&c, &newContent](const ScriptedRequest &request) {
            ScriptedFile file{newContent};
            file.etag = request.method == "HEAD" ? c.headTag : c.getTag;
            return ScriptedHttpServer::fileReply(request, file);
        });
        const auto fresh = startFresh();
        ASSERT_TRUE(fresh->watch.waitEnd());
        EXPECT_EQ(fresh->watch.error.count(), 0);
        EXPECT_EQ(getRange(fresh->gets), c.range);
        EXPECT_EQ(getHeader("if-range", fresh->gets), c.ifRange);
        EXPECT_EQ(readAll(target), newContent);
        EXPECT_FALSE(QFile::exists(part));
    }

    // A server that sends the rest of another version in spite of If-Range:
    // refused, and the next try starts over.
    QFile::remove(target);
    plantOwnPartial(oldContent.left(1000), "\"1\"");
    bool lying = true;
    server.setHandler([&](const ScriptedRequest &request) {
        ScriptedFile file{newContent};
        // The conditional applies to the whole test before it: a HEAD, or any request once lying
        // is false, gets "1". While lying, a GET gets "2", so the HEAD matches the record and the
        // body that follows does not.
        file.etag = request.method == "HEAD" || !lying ? "\"1\"" : "\"2\"";
        // With If-Range ignored the server sends the rest from offset 1000 although the tags
        // differ, and the client has to notice that in the answer itself.
        file.honourIfRange = false;
        return ScriptedHttpServer::fileReply(request, file);
    });
    {
        const auto fresh = startFresh();
        ASSERT_TRUE(fresh->watch.waitError());
        EXPECT_FALSE(waitUntil([&] { return fresh->watch.finish.count() > 0; }, 300));
        EXPECT_FALSE(QFile::exists(target));
    }
    lying = false;
    // The second try uses a new manager, so what it does follows from what is on disk and not from
    // the memory of the first.
    DownloadManager again;
    Watch watch(&again);
    again.setDownloadSaveFile(target);
    const int gets = server.requestCount("GET");
    again.download(QUrl(server.url(QStringLiteral("/f"))));
    ASSERT_TRUE(watch.waitEnd());
    // The tags agree again, so a partial file kept from the refused try would give "bytes=1000-".
    // Starting at 0 shows that the refusal gave it up.
    EXPECT_EQ(getRange(gets), "bytes=0-");
    EXPECT_EQ(readAll(target), newContent);
}

// One download, one outcome: a server that refuses the HEAD request but
// serves the GET gives "done" alone, and no server at all "failed" once.
TEST_F(DownloadTest, EveryDownloadHasOneOutcome)
{
    const QByteArray content = pattern(30000);
    struct Case {
        const char *name;
        int headStatus; // 0: no server at all
        bool finishes;
    } cases[] = {
        {"HEAD not allowed", 405, true},
        {"HEAD not implemented", 501, true},
        {"HEAD fails on the server", 500, true},
        {"no server", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        // Each row has a server of its own, so closing it in the last row leaves the fixture's
        // server untouched.
        ScriptedHttpServer refusing;
        ASSERT_TRUE(refusing.listenOn("127.0.36.7"));
        refusing.setHandler([&c, &content](const ScriptedRequest &request) {
            if (request.method == "HEAD") {
                ScriptedReply reply;
                reply.status = c.headStatus;
                reply.reason = "Refused";
                return reply;
            }
            return ScriptedHttpServer::fileReply(request, {content});
        });
        // The address is taken while the server still listens, because it includes the port.
        const QString url = refusing.url(QStringLiteral("/f"));
        if (c.headStatus == 0) {
            refusing.close(); // the port refuses connections
        }
        const auto fresh = startFresh(url);
        ASSERT_TRUE(waitUntil(
            [&] { return fresh->watch.finish.count() + fresh->watch.error.count() > 0; }));
        // Whatever else would come, comes within this.
        waitUntil([] { return false; }, 500);
        // Exact counts are compared, so a failed HEAD reported as an error before a good GET
        // finishes would fail here, as would an error reported twice.
        EXPECT_EQ(fresh->watch.finish.count(), c.finishes ? 1 : 0);
        EXPECT_EQ(fresh->watch.error.count(), c.finishes ? 0 : 1);
        // With no server the target does not exist, and readAll() gives the empty array for it.
        EXPECT_EQ(readAll(target), c.finishes ? content : QByteArray());
    }
}

TEST(HttpRanges, HeaderValues)
{
    EXPECT_TRUE(HttpRanges::acceptsByteRanges("bytes"));
    EXPECT_TRUE(HttpRanges::acceptsByteRanges(" BYTES "));
    EXPECT_FALSE(HttpRanges::acceptsByteRanges("none"));
    // The whole value has to be the one word; a list that merely contains it is refused.
    EXPECT_FALSE(HttpRanges::acceptsByteRanges("bytes, none"));

    EXPECT_EQ(HttpRanges::parseContentLength("4294967296"), qint64(4) << 30);
    // 0 is the answer for every value that cannot be used, so it means "no length" to the caller.
    EXPECT_EQ(HttpRanges::parseContentLength(""), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("-5"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("12a"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("99999999999999999999999"), 0);
    // Nineteen digits overflow a 64-bit step unless the bound is checked first.
    EXPECT_EQ(HttpRanges::parseContentLength("9991999900318575412"), 0);
    // This value does fit a signed 64-bit number and is still refused: the accepted range ends
    // lower, at 2^62 - 1, as the next two lines show from both sides.
    EXPECT_EQ(HttpRanges::parseContentLength("9223372036854775807"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("4611686018427387904"), 0);
    EXPECT_EQ(HttpRanges::parseContentLength("4611686018427387903"), (qint64(1) << 62) - 1);
    // An overflow in the start or in the total spoils the whole header. The failure value is -1
    // because 0 is a valid start, as in "Bytes 0-0/1", the first byte of a one-byte file.
    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 9991999900318575412-1/*"), -1);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 0-1/9991999900318575412"), -1);

    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 1000-4999/5000"), 1000);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("bytes 3221225472-4294967295/*"), qint64(3) << 30);
    EXPECT_EQ(HttpRanges::parseContentRangeStart("Bytes 0-0/1"), 0);
    // The rows break one rule after another: no range at all, an end before the start, an end
    // beyond the last offset (98 for a total of 99), another unit, no start, no total, and an
    // empty value.
    for (const char *bad : {"bytes */5000", "bytes 10-5/100", "bytes 0-99/99", "items 0-1/2",
                            "bytes -5/10", "bytes 1-2", ""}) {
        EXPECT_EQ(HttpRanges::parseContentRangeStart(bad), -1) << bad;
    }
}
} // namespace
