// Sending the shared file: whole, by byte range (under If-Range too),
// headers only; to curl,
// Python's http.client, QNetworkAccessManager and raw sockets; and clients
// that reset the connection halfway.

#include "localservers/httpserver/httpserver.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

// Downloads generated files from a running server and compares the bytes and headers with what was
// written. A test calls share(), which writes the file, makes it the shared one and leaves its
// path in m_path; requests are then built from m_path. Raw sockets show the exact head, while
// curl, Python and Qt show that ordinary clients agree. The folder outlives a single case, so the
// cases use file names of their own. Bodies are mostly compared inside EXPECT_TRUE, which keeps
// binary data out of failure messages.
class HttpFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen());
        m_folder = TestEnvironment::privateRoot() + QStringLiteral("/home/Desktop");
    }

    // Writes and shares a file of the folder.
    QByteArray share(const QString &name, qint64 size)
    {
        m_path = m_folder + QLatin1Char('/') + name;
        const QByteArray content = writePatternFile(m_path, size);
        // The new share replaces the earlier one, so a test that calls share() twice can only
        // fetch the second file.
        mg_set_shared_path(m_path.toUtf8().constData());
        return content;
    }

    HttpTestServer m_server{"127.0.37.20"};
    QString m_folder;
    QString m_path;
};

QByteArray withoutDate(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    // Two requests may fall into different seconds, so the Date line must go before heads are
    // compared. Only lines that begin with "Date:" match; Last-Modified stays in the comparison.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QByteArray &line) { return line.startsWith("Date:"); }),
                lines.end());
    return lines.join('\n');
}

TEST_F(HttpFiles, EveryClientGetsTheWholeFileByteForByte)
{
    // Spaces and letters outside ASCII are announced percent-encoded.
    const QByteArray content = share(QStringLiteral("Bericht über Q3.pdf"), 300 * 1024 + 7);
    const QByteArray target = announcedTarget(m_path);
    const QString out = TestEnvironment::privateRoot() + QStringLiteral("/download.bin");

    {
        SCOPED_TRACE("raw socket");
        const RawReply reply = rawGet(m_server, target);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(content.size()));
        EXPECT_EQ(reply.header("Connection"), "close");
        EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
        EXPECT_EQ(reply.header("Server"), "");
        EXPECT_TRUE(reply.body == content);
    }
    {
        SCOPED_TRACE("curl");
        int exitCode = 0;
        // The body goes to the file and -w prints the status, so standard output holds just "200".
        // --path-as-is stops curl from tidying the path before it sends it.
        const QByteArray status = runProgram(QStringLiteral("curl"),
                                             {QStringLiteral("-sS"), QStringLiteral("--path-as-is"),
                                              QStringLiteral("-o"), out, QStringLiteral("-w"),
                                              QStringLiteral("%{http_code}"), m_server.url(target)},
                                             &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(status, "200");
        EXPECT_TRUE(readFile(out) == content);
        // Without this, the Python check below could pass on the bytes curl left behind.
        QFile::remove(out);
    }
    {
        SCOPED_TRACE("python http.client");
        int exitCode = 0;
        // With -c, sys.argv[0] is "-c" itself, so the address is argv[1] and the output path
        // argv[4]. end='' leaves no newline to trim before the comparison.
        const QByteArray status = runProgram(
            pythonProgram(),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import http.client,sys\n"
                 "c=http.client.HTTPConnection(sys.argv[1],int(sys.argv[2]),timeout=20)\n"
                 "c.request('GET',sys.argv[3])\n"
                 "r=c.getresponse()\n"
                 "open(sys.argv[4],'wb').write(r.read())\n"
                 "print(r.status,r.getheader('Content-Type'),end='')\n"),
             QString::fromLatin1(m_server.address()), QString::number(m_server.port()),
             QString::fromLatin1(target), out},
            &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(status, "200 application/pdf");
        EXPECT_TRUE(readFile(out) == content);
    }
    {
        SCOPED_TRACE("QNetworkAccessManager");
        QNetworkAccessManager manager;
        // The manager is the reply's parent. Declared after it, the reply is deleted first; the
        // other way round it would be deleted twice. fromEncoded takes the target's
        // percent-encoding as it stands.
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl::fromEncoded(m_server.url(target).toLatin1()))));
        // The reply finishes only while the event loop runs, which is inside wait(), so a spy made
        // after get() misses nothing.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(reply->readAll() == content);
    }
}

TEST_F(HttpFiles, HeadSendsTheSameHeadWithoutBody)
{
    share(QStringLiteral("slides.pptx"), 4096);
    const RawReply get = rawGet(m_server, announcedTarget(m_path));
    // The GET reply serves as the model: the two heads must agree in everything but Date,
    // Content-Length included, although HEAD carries no body.
    const RawReply head = rawGet(m_server, announcedTarget(m_path), QByteArray(), "HEAD");
    EXPECT_EQ(head.status, 200);
    // The test pins text/plain as the type sent for a .pptx name.
    EXPECT_EQ(head.header("Content-Type"), "text/plain");
    EXPECT_EQ(withoutDate(head.head), withoutDate(get.head));
    EXPECT_TRUE(head.closed);
    EXPECT_TRUE(head.body.isEmpty());

    int exitCode = 0;
    const QByteArray curlHead = runProgram(
        QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-I"), m_server.url(announcedTarget(m_path))},
        &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(curlHead.contains("Content-Length: 4096")) << curlHead.toStdString();
}

TEST_F(HttpFiles, ByteRanges)
{
    const QByteArray content = share(QStringLiteral("ranges.bin"), 1000);
    // Both ends of a range count, so 100-199 is 100 bytes. "-100" means the last 100, from 1000 -
    // 100 = 900, and 990-5000 is cut at byte 999, leaving 10. A start at or past 1000, or an end
    // before the start, gives 416; a range that cannot be read, or a list of ranges, is ignored
    // and the whole file goes out.
    const struct {
        const char *range;
        int status;
        int first;
        int length;
        const char *contentRange;
    } cases[] = {
        {"bytes=100-199", 206, 100, 100, "bytes 100-199/1000"},
        {"bytes=100-", 206, 100, 900, "bytes 100-999/1000"},
        {"bytes=-100", 206, 900, 100, "bytes 900-999/1000"},
        {"bytes=0-0", 206, 0, 1, "bytes 0-0/1000"},
        {"bytes=990-5000", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=1500-1600", 416, 0, 0, "bytes */1000"},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=200-100", 416, 0, 0, "bytes */1000"},
        {"bytes=garbage", 200, 0, 1000, ""},
        {"bytes=0-9,20-29", 200, 0, 1000, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        // The extra header text goes into the request as written, so it has to bring its own line
        // end.
        const RawReply reply =
            rawGet(m_server, announcedTarget(m_path), QByteArray("Range: ") + c.range + "\r\n");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("Content-Range"), c.contentRange);
        // In the 416 rows first and length are only fillers: the body is the error text, not a
        // part of the file.
        if (c.status == 416) {
            EXPECT_EQ(reply.body, "Error 416: Range Not Satisfiable\n");
            continue;
        }
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.length));
        EXPECT_TRUE(reply.body == content.mid(c.first, c.length));
    }

    int exitCode = 0;
    const QByteArray piece =
        runProgram(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-r"), QStringLiteral("100-199"),
                    m_server.url(announcedTarget(m_path))},
                   &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(piece == content.mid(100, 100));
}

void setModified(const QString &path, time_t seconds)
{
    // utimes takes the access time first and the modification time second; zero microseconds put
    // the file on a whole second, the finest step an HTTP date can show.
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.toLocal8Bit().constData(), times), 0);
}

// A peer that resumes a download names the copy it holds (If-Range): it
// gets the piece only of that very file, and the whole file once the file
// changed, so that it never splices new bytes onto old ones.
TEST_F(HttpFiles, IfRangeSendsThePieceOnlyOfTheFileThePeerHolds)
{
    const QByteArray content = share(QStringLiteral("resume.bin"), 1000);
    // A fixed time makes both validators known beforehand. The tag is the time and the size in
    // hex: 784111777 is 2ebc98a1 and 1000 is 3e8.
    setModified(m_path, 784111777); // Sun, 06 Nov 1994 08:49:37 GMT
    const RawReply plain = rawGet(m_server, announcedTarget(m_path));
    const std::string tag = plain.header("Etag");
    const std::string date = plain.header("Last-Modified");
    ASSERT_EQ(date, "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_EQ(tag, "\"2ebc98a1.3e8\"");

    // Only an exact match earns the piece: a tag one second or one byte off, a weak tag, or the
    // right second in another date format gets the whole file. If-Range is judged before the
    // range, so a stale tag with a range past the end gives 200, and only the fresh tag lets that
    // range fail with 416.
    const struct {
        const char *name;
        std::string ifRange;
        const char *range;
        int status;
    } cases[] = {
        {"fresh tag", tag, "bytes=0-9", 206},
        {"fresh tag, blanks around", " " + tag + "\t", "bytes=0-9", 206},
        {"fresh date", date, "bytes=0-9", 206},
        {"stale tag", "\"2ebc98a0.3e8\"", "bytes=0-9", 200},
        {"tag of another size", "\"2ebc98a1.3e7\"", "bytes=0-9", 200},
        {"weak tag", "W/" + tag, "bytes=0-9", 200},
        {"tag without quotes", "2ebc98a1.3e8", "bytes=0-9", 200},
        {"stale date", "Sun, 06 Nov 1994 08:49:36 GMT", "bytes=0-9", 200},
        {"later date", "Sun, 06 Nov 1994 08:49:38 GMT", "bytes=0-9", 200},
        {"the same second written otherwise", "06 Nov 1994 08:49:37", "bytes=0-9", 200},
        {"garbage", "yesterday", "bytes=0-9", 200},
        {"empty", "", "bytes=0-9", 200},
        {"stale tag, a range past the end", "\"0.0\"", "bytes=5000-", 200},
        {"fresh tag, a range past the end", tag, "bytes=5000-", 416},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply reply = rawGet(m_server, announcedTarget(m_path),
                                      QByteArray("Range: ") + c.range + "\r\nIf-Range: " +
                                          QByteArray::fromStdString(c.ifRange) + "\r\n");
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 206) {
            EXPECT_EQ(reply.header("Content-Range"), "bytes 0-9/1000");
            EXPECT_TRUE(reply.body == content.left(10));
        } else if (c.status == 200) {
            EXPECT_EQ(reply.header("Content-Range"), "");
            EXPECT_EQ(reply.header("Content-Length"), "1000");
            EXPECT_TRUE(reply.body == content);
        }
        // The validators go out with every answer, whole or piece.
        if (c.status != 416) {
            EXPECT_EQ(reply.header("Etag"), tag);
            EXPECT_EQ(reply.header("Last-Modified"), date);
        }
    }

    // A file written in this very second may be written again within it:
    // its date proves nothing, its tag still does.
    setModified(m_path, time(nullptr) + 100);
    const RawReply justWritten = rawGet(m_server, announcedTarget(m_path));
    for (const std::string &validator :
         {justWritten.header("Last-Modified"), justWritten.header("Etag")}) {
        SCOPED_TRACE(validator);
        const RawReply reply = rawGet(
            m_server, announcedTarget(m_path),
            "Range: bytes=0-9\r\nIf-Range: " + QByteArray::fromStdString(validator) + "\r\n");
        // Tags begin with a quote and dates do not, which tells the two validators apart: 206 for
        // the tag, 200 for the date.
        EXPECT_EQ(reply.status, validator[0] == '"' ? 206 : 200);
    }

    // curl resuming what it fetched before the file changed: the whole new
    // file; the same request with the new file's tag: the piece.
    const QByteArray changed = share(QStringLiteral("resume.bin"), 1200);
    // 123 seconds after the first time, which makes the new date 08:51:40, the one used at the end
    // of this test.
    setModified(m_path, 784111900);
    const auto curlPiece = [&](const std::string &validator, QByteArray *body) {
        int exitCode = 0;
        const QByteArray out = runProgram(
            QStringLiteral("curl"),
            {QStringLiteral("-sS"), QStringLiteral("-r"), QStringLiteral("0-9"),
             QStringLiteral("-H"), QStringLiteral("If-Range: ") + QString::fromStdString(validator),
             QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
             m_server.url(announcedTarget(m_path))},
            &exitCode);
        EXPECT_EQ(exitCode, 0);
        // -w adds a newline and the status after the body. Splitting at the last newline is right
        // even when the body holds newlines of its own.
        const int split = out.lastIndexOf('\n');
        *body = out.left(split);
        return out.mid(split + 1);
    };
    QByteArray body;
    // curl asks for ten bytes but holds the old validator, so it must get all 1200 new bytes and a
    // 200.
    EXPECT_EQ(curlPiece(tag, &body), "200");
    EXPECT_TRUE(body == changed);
    EXPECT_EQ(curlPiece(date, &body), "200");
    EXPECT_TRUE(body == changed);
    // Time and size have both changed, so the tag is read afresh from a plain reply.
    const std::string newTag = rawGet(m_server, announcedTarget(m_path)).header("Etag");
    EXPECT_EQ(curlPiece(newTag, &body), "206");
    EXPECT_TRUE(body == changed.left(10));
    EXPECT_EQ(curlPiece("Sun, 06 Nov 1994 08:51:40 GMT", &body), "206");
    EXPECT_TRUE(body == changed.left(10));
}

TEST_F(HttpFiles, EmptyFile)
{
    share(QStringLiteral("empty.txt"), 0);
    const RawReply whole = rawGet(m_server, announcedTarget(m_path));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Length"), "0");
    EXPECT_TRUE(whole.body.isEmpty());
    // An empty file has no byte a range could name, so even "the last five" cannot be met, and the
    // total in Content-Range is 0.
    for (const char *range : {"Range: bytes=0-0\r\n", "Range: bytes=-5\r\n"}) {
        const RawReply reply = rawGet(m_server, announcedTarget(m_path), range);
        EXPECT_EQ(reply.status, 416) << range;
        EXPECT_EQ(reply.header("Content-Range"), "bytes */0");
    }
}

// Reads a little of the reply, then resets the connection (RST, not FIN),
// or closes it with unread bytes, which the kernel answers with a reset too.
void resetAfter(const HttpTestServer &server, const QByteArray &target, int bytesToRead,
                bool abortive = true)
{
    const int fd = connectTo(server.address(), server.port());
    const QByteArray request = "GET " + target + " HTTP/1.1\r\n\r\n";
    // MSG_NOSIGNAL keeps this side's own send from raising SIGPIPE, whose default action the test
    // restores to watch the server's sends.
    send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    char buffer[65536];
    int got = 0;
    // One recv may bring up to 64 KiB, so bytesToRead is a minimum: with 1 the loop ends after the
    // first piece that arrives. An end of stream or an error ends it as well.
    while (got < bytesToRead) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<int>(n);
    }
    if (abortive) {
        // Lingering switched on with a time of zero makes close() drop the connection at once with
        // a reset instead of the usual orderly end.
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    }
    close(fd);
}

TEST_F(HttpFiles, ClientsThatResetDoNotEndTheProcess)
{
    // The default action of SIGPIPE ends the process: a send into a reset
    // connection that raised it would end this test.
    signal(SIGPIPE, SIG_DFL);
    // 24 MiB is far more than a reader that stops after 1 MiB at most will take, so the server is
    // still sending when the reset comes.
    const QByteArray content = share(QStringLiteral("large.mp4"), 24 * 1024 * 1024);
    const QByteArray target = announcedTarget(m_path);
    for (int round = 0; round < 10; ++round) {
        resetAfter(m_server, target, 1);                // after the head
        resetAfter(m_server, target, 1024 * 1024);      // in the middle of the body
        resetAfter(m_server, target, 64 * 1024, false); // closed with bytes unread
    }
    // After thirty broken connections a whole download shows that the server still answers and
    // sends the right bytes, beyond the process merely being alive.
    const RawReply reply = rawGet(m_server, target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body == content);
}

} // namespace
