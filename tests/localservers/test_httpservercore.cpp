// The server's context: options, listeners, the connection queue, workers,
// the address filter and the stop.

#include "localservers/httpserver/httpserver.h"
#include "platform/processpaths.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"
#include "tests/support/threadcount.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

// Standard error into a file while it lives.
class StderrCapture
{
public:
    // Points descriptor 2 at a file, so that output is caught whether it is written through stdio
    // or directly to the descriptor.
    StderrCapture() : m_path(TestEnvironment::privateRoot() + QStringLiteral("/stderr.txt"))
    {
        // Text still buffered belongs to the old target and must leave before the switch.
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        FILE *file = fopen(m_path.toLocal8Bit().constData(), "w");
        dup2(fileno(file), STDERR_FILENO);
        // Descriptor 2 is now a duplicate of its own and stays open when the original is closed.
        fclose(file);
    }
    // Gives standard error back even when a test leaves early without calling text().
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, because the flush in restore() is what brings the last
    // buffered text into the file. Output written after the first call is no longer caught.
    QByteArray text()
    {
        restore();
        return readFile(m_path);
    }

private:
    // May run twice, from text() and again from the destructor; the reset to -1 turns the second
    // run into a no-op.
    void restore()
    {
        if (m_saved >= 0) {
            // Without this flush the buffered tail would go to the real standard error instead of
            // the file.
            fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }
    QString m_path;
    // Holds the duplicate of the real standard error; -1 means there is nothing to restore.
    int m_saved = -1;
};

TEST(HttpServerCore, UnknownOptionIsLoggedToStandardError)
{
    HttpTestServer server;
    // Starts after the server is up, so that anything written during its start stays out of the
    // file; the pattern below is tied to the beginning of the text.
    StderrCapture capture;
    // An unknown name gives -1. That differs from 0 for a known option whose value is refused and
    // 1 for a value that took effect, as the tests further down expect.
    EXPECT_EQ(mg_set_option(server.ctx(), "bogus", "1"), -1);
    EXPECT_EQ(mg_set_option(server.ctx(), nullptr, "1"), -1);
    EXPECT_EQ(mg_set_option(server.ctx(), "ROOT", ""), -1) << "names are case-sensitive";
    const QString text = QString::fromLatin1(capture.text());
    // The pattern has no end anchor, so lines from the two later calls may follow the first.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\[\\d{10}\\] \\[error\\] \\[client 0\\.0\\.0\\.0\\] "
                                          "mg_set_option: No such option: \\[bogus\\]\n"))
            .match(text)
            .hasMatch())
        << text.toStdString();
}

TEST(HttpServerCore, DefaultsAndTheClientsRoot)
{
    mg_context *ctx = mg_start();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(mg_get_option(ctx, "root"), executableDirectory().toStdString());
    EXPECT_EQ(mg_get_option(ctx, "max_threads"), std::string("100"));
    EXPECT_EQ(mg_get_option(ctx, "idle_time"), std::string("10"));
    EXPECT_EQ(mg_get_option(ctx, "index_files"), std::string("index.html,index.htm,index.cgi"));
    // An option that was never set and has no default reads as no value, which is distinct from an
    // empty string.
    EXPECT_EQ(mg_get_option(ctx, "ports"), std::nullopt);
    // An empty root is a real setting: it is stored as empty and does not bring back the
    // executable's directory.
    EXPECT_EQ(mg_set_option(ctx, "root", ""), 1);
    EXPECT_EQ(mg_get_option(ctx, "root"), std::string());
    // This context came straight from mg_start(), so the test has to stop it itself.
    mg_stop(ctx);
}

TEST(HttpServerCore, RefusedValuesLogAndAreStoredAnyway)
{
    HttpTestServer server;
    const QString log = useErrorLogFile(server.ctx());
    const struct {
        const char *name;
        const char *value;
        // Only a fragment of the expected log line, because the text around it varies.
        const char *line;
    } cases[] = {
        {"mime_types", ".x", "Invalid list specified: [.x], expecting key1=value1,key2=value2,..."},
        {"aliases", "=a", "Invalid list specified: [=a]"},
        {"acl", "*127.0.0.1", "check_acl: flag must be + or -: [*127.0.0.1]"},
        {"acl", "+127.0.0", "check_acl: subnet must be [+|-]x.x.x.x[/x]"},
        {"acl", "+127.0.0.300", "check_acl: bad ip address: [+127.0.0.300]"},
        {"acl", "+127.0.0.1/33", "check_acl: bad subnet mask: 33 [+127.0.0.1/33]"},
        {"ssl_cert", "/nonexistent.pem", "load_dll: cannot load"},
        {"auth_gpass", "/nonexistent/passwords", "mg_set_option(auth_gpass): failure"},
        {"access_log", "/nonexistent/access.log", "open_log_file(/nonexistent/access.log): "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Refusal shows in the result and in the log, but not in the stored option: reading it
        // back gives the refused text.
        EXPECT_EQ(mg_set_option(server.ctx(), c.name, c.value), 0);
        EXPECT_EQ(mg_get_option(server.ctx(), c.name), std::string(c.value));
        const QByteArray text = readFile(log);
        EXPECT_TRUE(text.contains(c.line)) << text.toStdString();
        EXPECT_TRUE(text.contains(QByteArray("mg_set_option(") + c.name + "): failure"));
    }
    // Without SSL support an "s" port is refused after it was bound.
    const QByteArray sslPort = "127.0.37.8:" + QByteArray::number(freePort("127.0.37.8")) + "s";
    EXPECT_EQ(mg_set_option(server.ctx(), "ports", sslPort.constData()), 0);
    EXPECT_TRUE(readFile(log).contains(
        "cannot add SSL socket, please specify -ssl_cert option BEFORE -ports option"));
    // The address and its colon take 11 characters and the last one is the "s", so what remains is
    // the bare port number. A failed connection shows that the listener is gone again.
    EXPECT_LT(connectTo("127.0.37.8", sslPort.mid(11).chopped(1).toUShort()), 0);

    // Earlier refusals of the same options do not stand in the way of a valid value.
    EXPECT_EQ(mg_set_option(server.ctx(), "acl", "-0.0.0.0/0,+127.0.0.1"), 1);
    EXPECT_EQ(mg_set_option(server.ctx(), "mime_types", ".x=a/b,.y=c/d"), 1);
}

TEST(HttpServerCore, PortHeldByAnotherProcessFailsAndTheNextOneListens)
{
    const char *address = "127.0.37.2";
    // A child process holds the port without address reuse.
    QProcess holder;
    // Binding to port 0 lets the system choose a free port, which the child prints. It then blocks
    // on standard input and so keeps the port until that channel is closed.
    holder.start(pythonProgram(),
                 {QStringLiteral("-c"), QStringLiteral("import socket,sys\n"
                                                       "s=socket.socket()\n"
                                                       "s.bind(('%1',0))\n"
                                                       "s.listen(1)\n"
                                                       "print(s.getsockname()[1],flush=True)\n"
                                                       "sys.stdin.read()\n")
                                            .arg(QLatin1String(address))});
    // The child prints only after listen(), so once a line arrives the port is certainly taken.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    const int held = holder.readLine().trimmed().toInt();
    ASSERT_GT(held, 0);

    HttpTestServer server(address);
    const QString log = useErrorLogFile(server.ctx());
    const QByteArray entry = QByteArray(address) + ':' + QByteArray::number(held);
    EXPECT_EQ(mg_set_option(server.ctx(), "ports", entry.constData()), 0);
    const QByteArray text = readFile(log);
    EXPECT_TRUE(text.contains("mg_open_listening_port(" + QByteArray::number(held) +
                              "): Address already in use"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("cannot bind to " + entry));

    // The main window's search: one up until a port is taken.
    int port = held;
    int result = 0;
    // Stops at the first port that is accepted, after twenty tries at most, from held + 1 to held
    // + 20. A refused port must leave the context able to take the next one.
    while (result == 0 && port < held + 20) {
        ++port;
        const QByteArray next = QByteArray(address) + ':' + QByteArray::number(port);
        result = mg_set_option(server.ctx(), "ports", next.constData());
    }
    ASSERT_EQ(result, 1);
    const RawReply reply =
        rawExchange(address, static_cast<quint16>(port), "GET /x HTTP/1.1\r\n\r\n");
    // Any HTTP status would prove that the new listener answers; 403 is what an unshared path
    // gets.
    EXPECT_EQ(reply.status, 403);

    // End of input lets the child's read return, and the child exits.
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
}

TEST(HttpServerCore, NineListenersAtMost)
{
    const char *address = "127.0.37.3";
    HttpTestServer server(address);
    const QString log = useErrorLogFile(server.ctx());
    std::vector<quint16> ports;
    QByteArray list;
    for (int i = 0; i < 10; ++i) {
        quint16 port = freePort(address);
        // Nothing occupies a port between the calls, so the same number could come up again; the
        // test needs ten different ones.
        while (std::find(ports.begin(), ports.end(), port) != ports.end()) {
            port = freePort(address);
        }
        ports.push_back(port);
    }
    for (int i = 0; i < 9; ++i) {
        list += (i ? "," : "") + QByteArray(address) + ':' + QByteArray::number(ports[i]);
    }
    ASSERT_EQ(mg_set_option(server.ctx(), "ports", list.constData()), 1);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rawExchange(address, ports[i], "GET /x HTTP/1.0\r\n\r\n").status, 403)
            << "listener " << i;
    }

    // The whole list is set again with a tenth entry, one more than the server accepts.
    list += "," + QByteArray(address) + ':' + QByteArray::number(ports[9]);
    EXPECT_EQ(mg_set_option(server.ctx(), "ports", list.constData()), 0);
    // Compared letter for letter, so this spelling has to match the server's message exactly.
    EXPECT_TRUE(readFile(log).contains("Too many listeninig sockets"))
        << readFile(log).toStdString();
    // Goes through all ten ports, including the nine that answered a moment ago: the failed
    // setting closes the earlier listeners too.
    for (const quint16 port : ports) {
        const int fd = connectTo(address, port);
        EXPECT_LT(fd, 0) << "a failed setting leaves no listener, port " << port;
        if (fd >= 0) {
            close(fd);
        }
    }
}

TEST(HttpServerCore, SharedFileIsServedOverAPlainPort)
{
    HttpTestServer server("127.0.37.4");
    mg_context *ctx = server.ctx();
    const quint16 port = freePort("127.0.37.4");
    // A bare port listens on every local address, loopback included.
    ASSERT_EQ(mg_set_option(ctx, "ports", QByteArray::number(port).constData()), 1);
    const QString path = TestEnvironment::privateRoot() + QStringLiteral("/home/plain.pdf");
    const QByteArray content = writePatternFile(path, 1000);
    // The call takes no context, so the shared path is not bound to one server. A test that
    // expects a file to be served sets its own path first.
    mg_set_shared_path(path.toUtf8().constData());
    const RawReply reply =
        rawExchange("127.0.37.4", port, "GET " + announcedTarget(path) + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, content);
}

// Opens `count` connections and sends each request only after all are open,
// one byte at a time for the first half of the head.
std::vector<RawReply> slowClients(const HttpTestServer &server, const QByteArray &target, int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        // All connections are opened before a byte is sent, so they compete for workers at the
        // same time.
        fds.push_back(connectTo(server.address(), server.port()));
    }
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const int fd : fds) {
        // Each head goes out in two parts, five bytes in this pass and the rest in the next, so a
        // worker has to cope with an incomplete head. MSG_NOSIGNAL turns a closed peer into an
        // error result instead of a signal that would end the test process.
        send(fd, request.constData(), 5, MSG_NOSIGNAL);
    }
    for (const int fd : fds) {
        send(fd, request.constData() + 5, static_cast<size_t>(request.size() - 5), MSG_NOSIGNAL);
    }
    std::vector<RawReply> replies;
    for (const int fd : fds) {
        bool closed = false;
        // Replies are read one client after another, so a late one waits in its socket until its
        // turn. The timeout applies to each client.
        replies.push_back(parseReply(readUntilClosed(fd, 30000, &closed)));
        replies.back().closed = closed;
        close(fd);
    }
    return replies;
}

TEST(HttpServerCore, EveryQueuedClientIsServed)
{
    const QString path = TestEnvironment::privateRoot() + QStringLiteral("/home/queued.pdf");
    const QByteArray content = writePatternFile(path, 50000);
    mg_set_shared_path(path.toUtf8().constData());
    // One worker: 20 connections wait in the queue and the 22nd in the
    // listener until the worker frees a place.
    for (const char *threads : {"100", "1"}) {
        SCOPED_TRACE(threads);
        HttpTestServer server("127.0.37.5");
        // Set before listen(), so that the limit holds from the first connection on.
        mg_set_option(server.ctx(), "max_threads", threads);
        ASSERT_TRUE(server.listen());
        // With one worker, 22 clients fill every place: one being served, 20 queued and one held
        // by the listener. With a limit of 100 the same load must give the same replies.
        const std::vector<RawReply> replies = slowClients(server, announcedTarget(path), 22);
        for (size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].status, 200) << "client " << i;
            // Comparing inside EXPECT_TRUE keeps a failure from printing two bodies of 50000
            // bytes.
            EXPECT_TRUE(replies[i].body == content) << "client " << i;
        }
    }
}

TEST(HttpServerCore, IdleWorkersEnd)
{
    // Counted before the server exists, as the baseline for the listener's own thread at the end.
    const int before = settledThreadCount();
    HttpTestServer server("127.0.37.6");
    mg_set_option(server.ctx(), "idle_time", "1");
    ASSERT_TRUE(server.listen());
    // Taken while there are no connections, so it covers the listener but no workers. Both waits
    // below are measured against it.
    const int withListener = settledThreadCount();

    // Five connections held open at once need five workers.
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) {
        fds.push_back(connectTo(server.address(), server.port()));
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() >= withListener + 5; }, 10000))
        << threadCount() << " threads";
    for (const int fd : fds) {
        // The 19 bytes are the 15 of the request line and two CRLFs. HTTP/1.0 makes the server
        // close after the reply, which readUntilClosed() waits for.
        send(fd, "GET /x HTTP/1.0\r\n\r\n", 19, MSG_NOSIGNAL);
        bool closed = false;
        EXPECT_TRUE(parseReply(readUntilClosed(fd, 10000, &closed)).status == 403);
        close(fd);
    }
    // Two seconds without work end them; only the listener stays.
    EXPECT_TRUE(waitUntil([&] { return threadCount() == withListener; }, 15000))
        << threadCount() << " threads, " << withListener << " expected";
    // Listening costs exactly one thread; workers come only with connections.
    EXPECT_EQ(withListener, before + 1);
}

TEST(HttpServerCore, AclRefusesOtherAddresses)
{
    HttpTestServer server("127.0.37.10");
    const QString log = useErrorLogFile(server.ctx());
    // The first entry shuts out every address and the second lets one back in, so a later match
    // overrides an earlier one. The order of the entries therefore matters.
    ASSERT_EQ(mg_set_option(server.ctx(), "acl", "-0.0.0.0/0,+127.0.37.11/32"), 1);
    ASSERT_TRUE(server.listen());

    // The last argument is the address the client connects from, which is what the filter looks
    // at.
    const RawReply refused = rawExchange(server.address(), server.port(), "GET /x HTTP/1.1\r\n\r\n",
                                         10000, "127.0.37.12");
    EXPECT_TRUE(refused.closed);
    // A refused client gets no HTTP reply at all, just a closed connection.
    EXPECT_TRUE(refused.bytes.isEmpty());
    EXPECT_TRUE(readFile(log).contains(
        "[client 0.0.0.0] accept_new_connection: 127.0.37.12 is not allowed to connect"));

    const RawReply allowed = rawExchange(server.address(), server.port(), "GET /x HTTP/1.1\r\n\r\n",
                                         10000, "127.0.37.11");
    EXPECT_EQ(allowed.status, 403);
}

TEST(HttpServerCore, StopJoinsEveryThreadAndCutsOpenConnections)
{
    const int before = settledThreadCount();
    // Started directly rather than through HttpTestServer, so that the test decides when mg_stop()
    // runs and can time it.
    mg_context *ctx = mg_start();
    ASSERT_NE(ctx, nullptr);
    const quint16 port = freePort("127.0.37.7");
    ASSERT_EQ(mg_set_option(ctx, "ports", ("127.0.37.7:" + QByteArray::number(port)).constData()),
              1);
    // Silent connections keep their workers waiting for a head.
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        fds.push_back(connectTo("127.0.37.7", port));
    }
    // Three workers and the listener make four more threads. Waiting for them ensures that the
    // stop meets workers already busy with a connection.
    ASSERT_TRUE(waitUntil([&] { return threadCount() >= before + 4; }, 10000));

    QElapsedTimer timer;
    timer.start();
    mg_stop(ctx);
    // The clients never send anything, so the stop has to wake the waiting workers itself.
    EXPECT_LT(timer.elapsed(), 5000);
    // Joined: the count is back within a moment, not after the workers'
    // idle time (a worker left waiting for a head would stay for good).
    EXPECT_EQ(settledThreadCount(), before);
    for (const int fd : fds) {
        bool closed = false;
        // The client ends are still open here; each must see the end of the stream without a byte
        // of reply.
        EXPECT_TRUE(readUntilClosed(fd, 5000, &closed).isEmpty());
        EXPECT_TRUE(closed);
        close(fd);
    }
    // The listening socket is gone as well, so a new connection fails.
    EXPECT_LT(connectTo("127.0.37.7", port), 0);
}

} // namespace
