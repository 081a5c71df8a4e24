// Limits of the request head: size, control bytes, header count, methods,
// versions, slow peers, a server full of silent connections, and the request
// lines on a standard output that nobody reads.

#include "localservers/httpserver/httpserver.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <vector>

namespace
{

class HttpLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen());
        m_path = TestEnvironment::privateRoot() + QStringLiteral("/home/limits.pdf");
        m_content = writePatternFile(m_path, 5000);
        mg_set_shared_path(m_path.toUtf8().constData());
        m_target = announcedTarget(m_path);
    }

    RawReply exchange(const QByteArray &request)
    {
        return rawExchange(m_server.address(), m_server.port(), request, 15000);
    }

    HttpTestServer m_server{"127.0.37.40"};
    QString m_path;
    QByteArray m_content;
    QByteArray m_target;
};

// A request for the shared file padded with one header to `size` bytes.
QByteArray requestOfSize(const QByteArray &target, int size)
{
    const QByteArray start = "GET " + target + " HTTP/1.1\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'p') + end;
}

TEST_F(HttpLimits, HeadSize)
{
    const RawReply largest = exchange(requestOfSize(m_target, 8192));
    EXPECT_EQ(largest.status, 200);

    const RawReply tooLarge = exchange(requestOfSize(m_target, 8193));
    EXPECT_TRUE(tooLarge.closed);
    EXPECT_TRUE(tooLarge.bytes.isEmpty());
}

TEST_F(HttpLimits, ControlBytes)
{
    // A tab in a header is taken, whether the head arrives whole or its end
    // comes in a later read.
    EXPECT_EQ(exchange("GET " + m_target + " HTTP/1.1\r\nX-Tab:\ta\r\n\r\n").status, 200);
    {
        const int fd = connectTo(m_server.address(), m_server.port());
        const QByteArray first = "GET " + m_target + " HTTP/1.1\r\nX-Tab:\ta";
        send(fd, first.constData(), static_cast<size_t>(first.size()), MSG_NOSIGNAL);
        QThread::msleep(300);
        send(fd, "\r\n\r\n", 4, MSG_NOSIGNAL);
        bool closed = false;
        const RawReply reply = parseReply(readUntilClosed(fd, 10000, &closed));
        EXPECT_EQ(reply.status, 200);
        close(fd);
    }

    // Any other control byte closes the connection, before the end has come
    // and also when the end follows it in the same read.
    for (const char *bad : {"\x01", "\x7f", "\x1b"}) {
        SCOPED_TRACE(static_cast<int>(bad[0]));
        const int fd = connectTo(m_server.address(), m_server.port());
        const QByteArray first = "GET " + m_target + " HTTP/1.1\r\nX: a" + bad;
        send(fd, first.constData(), static_cast<size_t>(first.size()), MSG_NOSIGNAL);
        bool closed = false;
        const QByteArray bytes = readUntilClosed(fd, 10000, &closed);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(bytes.isEmpty());
        close(fd);

        const RawReply whole = exchange("GET " + m_target + " HTTP/1.1\r\nX: a" + bad + "\r\n\r\n");
        EXPECT_TRUE(whole.closed);
        EXPECT_TRUE(whole.bytes.isEmpty());
    }
}

TEST_F(HttpLimits, HundredHeadersAreServed)
{
    QByteArray request = "GET " + m_target + " HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i) {
        request += "X-Header-" + QByteArray::number(i) + ": value\r\n";
    }
    request += "Range: bytes=0-9\r\n\r\n"; // the 101st: past the 64 read
    const RawReply reply = exchange(request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body == m_content);
}

TEST_F(HttpLimits, RequestLinesThatDoNotParse)
{
    const struct {
        QByteArray line;
        int status;
        QByteArray body;
    } cases[] = {
        {"BREW / HTTP/1.1", 400, "Error 400: Bad Request\nCan not parse request: [BREW]"},
        {"GET x HTTP/1.1", 400, "Error 400: Bad Request\nCan not parse request: [GET]"},
        {"GET / HTTP/1.1 junk", 400, "Error 400: Bad Request\nCan not parse request: [GET]"},
        {"GET / HTTP/2.0", 505, "Error 505: HTTP version not supported\nWeird HTTP version"},
        {"GET / HTTP/1.2", 505, "Error 505: HTTP version not supported\nWeird HTTP version"},
        {"PUT / HTTP/1.1", 403, "Error 403: Forbidden\nAccess Forbidden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const RawReply reply = exchange(c.line + "\r\nHost: x\r\n\r\n");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("Content-Type"), "text/plain");
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(reply.body, c.body);
    }
}

TEST_F(HttpLimits, PutAndDeleteOfTheSharedFileGetTheChallenge)
{
    for (const char *method : {"PUT", "DELETE"}) {
        SCOPED_TRACE(method);
        const RawReply reply = exchange(QByteArray(method) + ' ' + m_target +
                                        " HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.header("WWW-Authenticate").rfind("Digest qop=\"auth\", realm=", 0), 0u);
    }
    EXPECT_TRUE(readFile(m_path) == m_content);
}

TEST_F(HttpLimits, APeerThatSendsAByteASecondIsClosedAfterTenSeconds)
{
    const int fd = connectTo(m_server.address(), m_server.port());
    const QByteArray request = "GET " + m_target + " HTTP/1.1\r\n\r\n";
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    QByteArray bytes;
    for (int i = 0; i < request.size() - 1 && !closed && timer.elapsed() < 30000; ++i) {
        send(fd, request.constData() + i, 1, MSG_NOSIGNAL);
        bytes += readUntilClosed(fd, 1000, &closed);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_GE(timer.elapsed(), 9000);
    EXPECT_LT(timer.elapsed(), 25000);
    close(fd);
}

TEST_F(HttpLimits, ARealRequestIsAnsweredBesideSilentConnections)
{
    // 100 workers and 20 queue places, all held by peers that send nothing.
    std::vector<int> silent;
    for (int i = 0; i < 120; ++i) {
        silent.push_back(connectTo(m_server.address(), m_server.port()));
        ASSERT_GE(silent.back(), 0);
    }
    const RawReply reply = rawExchange(m_server.address(), m_server.port(),
                                       "GET " + m_target + " HTTP/1.1\r\n\r\n", 60000);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body == m_content);
    for (const int fd : silent) {
        close(fd);
    }
}

TEST_F(HttpLimits, SlowConnectionsOfOnePeerLeaveRoomForItsNextRequest)
{
    // The head time-out is put out of reach, so only the limit of pending
    // heads per peer can make room: 300 connections from the receiver's
    // address, each with one byte of its head, hold every worker and the
    // queue otherwise.
    mg_set_request_head_time(m_server.ctx(), 300000);
    const char *receiver = "127.0.37.41";
    std::vector<int> slow;
    for (int i = 0; i < 300; ++i) {
        const int fd = connectTo(m_server.address(), m_server.port(), receiver);
        ASSERT_GE(fd, 0);
        send(fd, "G", 1, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    const RawReply reply = rawExchange(m_server.address(), m_server.port(),
                                       "GET " + m_target + " HTTP/1.1\r\n\r\n", 60000, receiver);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body == m_content);

    // The older ones were closed without a reply; the newest stay open.
    const auto closedWithoutReply = [&] {
        int count = 0;
        for (const int fd : slow) {
            char byte = 0;
            count += recv(fd, &byte, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
        }
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return closedWithoutReply() >= 300 - 32; }))
        << closedWithoutReply();
    EXPECT_GE(closedWithoutReply(), 300 - 32);
    for (const int fd : slow) {
        close(fd);
    }
}

TEST_F(HttpLimits, AHeadThatDoesNotComeInTimeClosesTheConnection)
{
    mg_set_request_head_time(m_server.ctx(), 300);
    const int fd = connectTo(m_server.address(), m_server.port());
    const QByteArray start = "GET " + m_target + " HTTP/1.1\r\n";
    send(fd, start.constData(), static_cast<size_t>(start.size()), MSG_NOSIGNAL);
    bool closed = false;
    const QByteArray bytes = readUntilClosed(fd, 8000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(bytes.isEmpty());
    close(fd);
    // A whole head within the time is answered.
    EXPECT_EQ(exchange("GET " + m_target + " HTTP/1.1\r\n\r\n").status, 200);
}

// Standard output (or error) replaced by a pipe of one page that nobody
// reads, while it lives; what went into it comes back with text().
class StreamPipe
{
public:
    explicit StreamPipe(int stream = STDOUT_FILENO) : m_stream(stream)
    {
        fflush(stdout);
        fflush(stderr);
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        m_read = ends[0];
        m_saved = dup(m_stream);
        dup2(ends[1], m_stream);
        close(ends[1]);
    }
    ~StreamPipe()
    {
        restore();
        if (m_read >= 0) {
            close(m_read);
        }
    }
    bool isOpen() const { return m_read >= 0; }
    QByteArray text()
    {
        restore();
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(m_read, buffer, sizeof(buffer))) > 0;) {
            bytes.append(buffer, static_cast<int>(n));
        }
        return bytes;
    }

private:
    void restore()
    {
        if (m_saved >= 0) {
            dup2(m_saved, m_stream);
            close(m_saved);
            m_saved = -1;
        }
    }
    const int m_stream;
    int m_read = -1;
    int m_saved = -1;
};

TEST(HttpRequestLines, AreEscapedAndNeverWaitForAFullStandardOutput)
{
    const QString path = TestEnvironment::privateRoot() + QStringLiteral("/home/lines.pdf");
    const QByteArray content = writePatternFile(path, 100);
    mg_set_shared_path(path.toUtf8().constData());
    const QByteArray injected = announcedTarget(path) + "%0aFORGED%20LINE%0d%0a%1b[2J";

    std::vector<int> injectedStatus;
    std::vector<int> sharedStatus;
    QByteArray written;
    {
        StreamPipe pipe;
        ASSERT_TRUE(pipe.isOpen());
        {
            // Nothing is reported before standard output is back: a failure
            // printed into the full pipe would hold the test.
            HttpTestServer server("127.0.37.42");
            if (server.listen()) {
                for (int i = 0; i < 40; ++i) {
                    injectedStatus.push_back(
                        rawGet(server, i % 2 == 0 ? injected : announcedTarget(path)).status);
                }
                sharedStatus.push_back(rawGet(server, announcedTarget(path)).status);
            }
            // Its stop joins every worker: none is left waiting on the pipe.
        }
        written = pipe.text();
    }

    ASSERT_EQ(injectedStatus.size(), 40u);
    for (size_t i = 0; i < injectedStatus.size(); ++i) {
        EXPECT_EQ(injectedStatus[i], i % 2 == 0 ? 403 : 200) << "request " << i;
    }
    EXPECT_EQ(sharedStatus, std::vector<int>{200});

    // A page holds some blocks, each whole; the rest were dropped.
    ASSERT_FALSE(written.isEmpty());
    EXPECT_LE(written.size(), 4096);
    EXPECT_TRUE(written.endsWith('\n'));
    const QList<QByteArray> lines = written.chopped(1).split('\n');
    EXPECT_EQ(lines.size() % 2, 0);
    bool sawInjected = false;
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], path.toUtf8());
        EXPECT_TRUE(lines[i + 1] == path.toUtf8() ||
                    lines[i + 1] == path.toUtf8() + "\\x0aFORGED LINE\\x0d\\x0a\\x1b[2J")
            << lines[i + 1].toStdString();
        sawInjected = sawInjected || lines[i + 1].contains("FORGED");
    }
    EXPECT_TRUE(sawInjected);
    for (const QByteArray &line : lines) {
        EXPECT_FALSE(line.startsWith("FORGED")) << line.toStdString();
        EXPECT_FALSE(line.contains('\x1b'));
        EXPECT_FALSE(line.contains('\r'));
    }
}

// The server's error lines (here a 404 for every request, its target in the
// line) go to a standard error that nobody reads: every request is still
// answered, what the page could take holds whole lines, and the C1 controls
// of the target (raw, and as UTF-8 characters; the head refuses C0 bytes)
// arrive escaped, so an 8-bit terminal never reads a CSI.
TEST(HttpErrorLines, AreEscapedAndNeverWaitForAFullStandardError)
{
    const QString path = TestEnvironment::privateRoot() + QStringLiteral("/home/errors.pdf");
    writePatternFile(path, 100);
    mg_set_shared_path(path.toUtf8().constData());
    const QByteArray missing = "/missing\x9b"
                               "31m\xc2\x9b"
                               "2J%1b";

    std::vector<int> statuses;
    QByteArray written;
    {
        StreamPipe pipe(STDERR_FILENO);
        ASSERT_TRUE(pipe.isOpen());
        {
            HttpTestServer server("127.0.37.43");
            if (server.listen()) {
                for (int i = 0; i < 60; ++i) {
                    statuses.push_back(rawGet(server, missing).status);
                }
            }
        }
        written = pipe.text();
    }

    ASSERT_EQ(statuses.size(), 60u);
    for (int status : statuses) {
        EXPECT_TRUE(status == 403 || status == 404) << status;
    }
    ASSERT_FALSE(written.isEmpty());
    EXPECT_LE(written.size(), 4096);
    EXPECT_TRUE(written.endsWith('\n'));
    const QList<QByteArray> lines = written.chopped(1).split('\n');
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(line.startsWith('[') && line.contains("] [error] [client 127.0.0.1] GET "))
            << line.toStdString();
        EXPECT_TRUE(line.contains("/missing\\x9b31m\\xc2\\x9b2J%1b")) << line.toStdString();
        // The line's own end is not written out as an escape.
        EXPECT_FALSE(line.endsWith("\\x0a")) << line.toStdString();
        EXPECT_TRUE(line.endsWith("Error 404: Not Found") || line.endsWith("Error 403: Forbidden"))
            << line.toStdString();
        for (const char byte : line) {
            const auto value = static_cast<unsigned char>(byte);
            EXPECT_FALSE(value < 0x20 || (value >= 0x7f && value <= 0x9f)) << int(value);
        }
    }
}

} // namespace
