// Limits of the request head: size, control bytes, header count, methods,
// versions, slow peers and a server full of silent connections.

#include "localservers/httpserver/httpserver.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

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

} // namespace
