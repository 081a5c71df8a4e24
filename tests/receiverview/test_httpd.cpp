// The built-in receiver's request server on 127.0.0.1, an ephemeral port and
// three slots, with a recording request callback; the clients are plain
// sockets of the test.

#include "receiverview/airplay/httpd.h"

#include "core/loghub.h"
#include "tests/support/capturedlog.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
// Generous: a loaded machine takes seconds to push a 32 MiB answer into a
// connection its peer has closed (up to 6 s with 30 copies of the test at once).
constexpr int kWaitMs = 20000;
// How long a check that nothing happens looks: a pass of the server is
// 1005 ms at most, but data that is ready is handled at once.
constexpr int kQuietMs = 300;

// What the server's callbacks saw, guarded for the server thread.
struct Recorder {
    // Guards the fields that the server's thread and the test both change or read while the server
    // runs. It is not recursive, so code that holds it must not call requestCount().
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> requests; // "METHOD URL CSeq body"
    int accepted = 0;
    int destroyed = 0;
    std::vector<unsigned char> localAddress;
    std::vector<unsigned char> remoteAddress;
    // Requests to "/hold..." wait here until the test lets them go; those to
    // "...big" are answered with a body of this many bytes.
    bool holding = false;
    // Stays true once set, so a later request to "/hold..." would not wait.
    bool released = false;
    std::size_t bodyOfBigResponse = 32 * 1024 * 1024;

    // The condition runs with the mutex held, so it reads the fields directly. The result is the
    // condition's value when the wait ends, which makes false mean that the time ran out.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }
    std::size_t requestCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }
};

// The state of one connection: connInit() allocates it, the server hands it back with each
// request, and connDestroy() frees it.
struct Connection {
    Recorder *recorder;
};

// The addresses come as raw bytes in network order, four of them for IPv4, and are copied here.
// Later connections overwrite those of earlier ones.
void *connInit(void *opaque, const unsigned char *local, int localLength,
               const unsigned char *remote, int remoteLength)
{
    auto *recorder = static_cast<Recorder *>(opaque);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    ++recorder->accepted;
    recorder->localAddress.assign(local, local + localLength);
    recorder->remoteAddress.assign(remote, remote + remoteLength);
    recorder->changed.notify_all();
    return new Connection{recorder};
}

// Records the request before it does anything else, so a test can wait for its arrival even when
// the answer is held back, large or left out. The URL and the method choose the kind of answer.
RtspResponse *connRequest(void *state, RtspRequest *request)
{
    Recorder *recorder = static_cast<Connection *>(state)->recorder;
    const std::string method = rtsp_request_get_method(request);
    const std::string url = rtsp_request_get_url(request);
    const char *cseq = rtsp_request_get_header(request, "CSeq");
    int length = 0;
    const char *body = rtsp_request_get_data(request, &length);
    {
        std::unique_lock<std::mutex> lock(recorder->mutex);
        // Written as one line with "-" for a missing CSeq. An empty body leaves a trailing space,
        // as in "OPTIONS * 1 ".
        recorder->requests.push_back(method + " " + url + " " + (cseq ? cseq : "-") + " " +
                                     std::string(body ? body : "", std::size_t(length)));
        recorder->changed.notify_all();
        if (url.compare(0, 5, "/hold") == 0) {
            recorder->holding = true;
            recorder->changed.notify_all();
            // The wait gives up the mutex, so the test can see holding and set released. It is
            // bounded, so a test that fails early does not hold the server's thread for good.
            recorder->changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                       [recorder] { return recorder->released; });
        }
    }
    // The request is already recorded at this point; the null result tells the server to send
    // nothing.
    if (url == "/silent") {
        return nullptr;
    }
    RtspResponse *response = rtsp_response_create(200, "OK");
    rtsp_response_add_header(response, "CSeq", cseq ? cseq : "-");
    // The header tells the peer about the close, and the disconnect flag makes the server carry it
    // out after sending.
    if (method == "TEARDOWN") {
        rtsp_response_add_header(response, "Connection", "close");
        rtsp_response_set_disconnect(response, 1);
    }
    // The length is checked first because "*" has one character, and size() - 3 would wrap round
    // to a huge position.
    if (url.size() >= 3 && url.compare(url.size() - 3, 3, "big") == 0) {
        const std::string big(recorder->bodyOfBigResponse, 'b');
        rtsp_response_finish(response, big.data(), int(big.size()));
    } else {
        rtsp_response_finish(response, nullptr, 0);
    }
    return response;
}

// Counts under the lock and wakes the waiting test, then frees what connInit() allocated. The
// state must not be used after this.
void connDestroy(void *state)
{
    auto *connection = static_cast<Connection *>(state);
    {
        std::lock_guard<std::mutex> lock(connection->recorder->mutex);
        ++connection->recorder->destroyed;
        connection->recorder->changed.notify_all();
    }
    delete connection;
}

// A blocking-free client socket of the test.
class Client
{
public:
    // Connects at once unless told not to (connectNow() then does).
    explicit Client(unsigned short port, bool connect = true) : m_port(port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Turns off the coalescing of small writes, so that each piece of a split request goes out
        // without waiting for an acknowledgement of the one before.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        if (connect) {
            connectNow();
        }
    }
    void connectNow()
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Success means only that the kernel completed the handshake. The connection may still sit
        // in the listen backlog, not yet accepted by the server.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~Client() { close(); }
    // A copy would close the same descriptor a second time.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool isConnected() const { return m_connected; }
    void send(const std::string &bytes)
    {
        // One call has to take all the bytes, which holds for the short requests here.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE. A
        // failed assertion leaves this method only, not the test.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads until `count` responses (each ends with an empty line; none of
    // the test's carries a body) have arrived, or the time is up.
    std::string readResponses(int count, int timeoutMs = kWaitMs)
    {
        // Counts from the start of the connection, not from this call: a client that has had one
        // answer must ask for 2 to wait for the next. The text returned likewise holds everything
        // received so far.
        readWhile([&] { return occurrences("\r\n\r\n") < count; }, timeoutMs);
        return m_received;
    }
    // True when nothing arrives for `ms` milliseconds.
    bool staysQuiet(int ms = kQuietMs)
    {
        // Reads for the whole time, since its condition never turns false. A close by the server
        // counts as not quiet, even without data.
        const std::size_t before = m_received.size();
        readWhile([] { return true; }, ms);
        return m_received.size() == before && !m_closed;
    }
    // True when the server closed the connection within the time.
    bool waitClosed(int timeoutMs = kWaitMs)
    {
        readWhile([this] { return !m_closed; }, timeoutMs);
        return m_closed;
    }
    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Lets the destructor run after an explicit close() without closing a descriptor
            // number that may by then belong to something else.
            m_fd = -1;
        }
    }
    const std::string &received() const { return m_received; }

private:
    int occurrences(const std::string &text) const
    {
        int count = 0;
        for (std::size_t at = m_received.find(text); at != std::string::npos;
             at = m_received.find(text, at + text.size())) {
            ++count;
        }
        return count;
    }
    // Ends when the condition turns false, the peer closes or the deadline passes. The condition
    // is checked again after each piece read, so one answer may arrive in several pieces.
    void readWhile(const std::function<bool()> &condition, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_closed && condition()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return;
            }
            pollfd readable = {m_fd, POLLIN, 0};
            // A timeout or an interrupted call goes back to the top, where the remaining time
            // decides whether to go on.
            if (::poll(&readable, 1, int(left.count())) <= 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed.
            if (got <= 0) {
                m_closed = true;
                return;
            }
            m_received.append(buffer, std::size_t(got));
        }
    }

    unsigned short m_port = 0;
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_received;
};

std::string options(int cseq, const std::string &url = "*")
{
    return "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
}

// The server's own log lines, with a lock of their own because they are written on the server's
// thread while the test searches them.
struct SessionLines {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

void collectSessionLine(void *context, int, const char *text)
{
    auto *lines = static_cast<SessionLines *>(context);
    std::lock_guard<std::mutex> lock(lines->mutex);
    lines->lines.push_back(text);
    lines->changed.notify_all();
}

class HttpdTest : public testing::Test
{
protected:
    // Installed once for the whole suite, so it gathers the log of every test in it. A count of
    // matching lines therefore has to look for a message that a single test provokes.
    static void SetUpTestSuite() { s_log = CapturedLog::install(); }

    void SetUp() override
    {
        logger.reset(session_logger_create());
        session_logger_set_level(logger.get(), 8);
        session_logger_set_sink(logger.get(), &sessionLines, collectSessionLine);
        const HttpdCallbacks callbacks = {&recorder, connInit, connRequest, connDestroy};
        server.reset(httpd_create(logger.get(), &callbacks, 3));
        ASSERT_TRUE(server);
        // The port goes in as 0, which asks for an ephemeral one, and comes back as the number the
        // clients connect to.
        ASSERT_EQ(httpd_start(server.get(), &port, "127.0.0.1"), 1);
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            // Must come before the server is taken down: a request still held would otherwise keep
            // the server's thread busy until its wait runs out.
            recorder.released = true;
            recorder.changed.notify_all();
        }
        server.reset();
    }

    // A connection that the server has accepted and answered once.
    std::unique_ptr<Client> answeredClient(int cseq)
    {
        // The answer proves that the server has accepted the connection, which a successful
        // connect alone does not. The slot stays taken for as long as the caller keeps the client.
        auto client = std::make_unique<Client>(port);
        EXPECT_TRUE(client->isConnected());
        client->send(options(cseq));
        const std::string text = client->readResponses(1);
        EXPECT_NE(text.find("CSeq: " + std::to_string(cseq) + "\r\n"), std::string::npos) << text;
        return client;
    }

    int acceptedCount()
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        return recorder.accepted;
    }
    int destroyedCount()
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        return recorder.destroyed;
    }

    // After a bad case: two slots held by answered clients, and a new
    // connection is still answered, so the bad one's slot was freed.
    void expectSlotFreedAndServing(int cseq)
    {
        // With two slots held, an unfreed third would leave this client in the backlog, and its
        // read would time out.
        const auto fresh = answeredClient(cseq);
        EXPECT_TRUE(httpd_is_running(server.get()));
    }

    static std::shared_ptr<CapturedLog> s_log;
    // The recorder, the lines and the logger are declared before the server that uses them, so
    // they outlive it.
    Recorder recorder;
    SessionLines sessionLines;
    SessionLoggerPtr logger;
    HttpdPtr server;
    unsigned short port = 0;
};

std::shared_ptr<CapturedLog> HttpdTest::s_log;

TEST_F(HttpdTest, AnswersRequestsOfOneReadInOrder)
{
    Client client(port);
    ASSERT_TRUE(client.isConnected());
    // All three requests go out in one write. The Content-Length of 7 covers "volume\n"; those
    // bytes must be taken as the body, or they would be read as the start of the third request.
    client.send(options(1) +
                "GET_PARAMETER rtsp://127.0.0.1/1 RTSP/1.0\r\nCSeq: 2\r\n"
                "Content-Length: 7\r\n\r\nvolume\n" +
                options(3));
    const std::string text = client.readResponses(3);
    EXPECT_EQ(text, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n"
                    "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n"
                    "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n");
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.requests,
              (std::vector<std::string>{
                  "OPTIONS * 1 ", "GET_PARAMETER rtsp://127.0.0.1/1 2 volume\n", "OPTIONS * 3 "}));
    EXPECT_EQ(recorder.localAddress, (std::vector<unsigned char>{127, 0, 0, 1}));
    EXPECT_EQ(recorder.remoteAddress, (std::vector<unsigned char>{127, 0, 0, 1}));
}

TEST_F(HttpdTest, SplitRequestIsAnsweredOnceWhenWhole)
{
    Client client(port);
    const std::string request =
        "SET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 10\r\n\r\nvolume: -3";
    // The cuts fall inside the URL (20) and right after the Content-Length value, before its line
    // end (60). The last piece brings the end of the head and the whole ten-byte body.
    client.send(request.substr(0, 20));
    EXPECT_TRUE(client.staysQuiet());
    client.send(request.substr(20, 40));
    EXPECT_TRUE(client.staysQuiet());
    client.send(request.substr(60));
    EXPECT_EQ(client.readResponses(1), "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n");
    EXPECT_TRUE(client.staysQuiet());
    EXPECT_EQ(recorder.requestCount(), 1u);
}

TEST_F(HttpdTest, NoResponseSendsNothingAndKeepsTheConnection)
{
    Client client(port);
    client.send(options(1, "/silent"));
    // Waits until the request has been handled, so that the quiet after it shows a withheld answer
    // and not a slow server.
    ASSERT_TRUE(recorder.waitFor([this] { return recorder.requests.size() == 1; }));
    EXPECT_TRUE(client.staysQuiet());
    client.send(options(2));
    EXPECT_EQ(client.readResponses(1), "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n");
}

TEST_F(HttpdTest, CloseAfterSendRemovesTheConnection)
{
    Client client(port);
    // The second request arrives with the first but behind the one that closes, so it must be
    // neither answered nor delivered.
    client.send("TEARDOWN rtsp://a RTSP/1.0\r\nCSeq: 5\r\n\r\n" + options(6));
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received(), "RTSP/1.0 200 OK\r\nCSeq: 5\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(recorder.waitFor([this] { return recorder.destroyed == 1; }));
    EXPECT_EQ(recorder.requestCount(), 1u);
}

TEST_F(HttpdTest, FourthConnectionWaitsUntilASlotFrees)
{
    auto first = answeredClient(1);
    const auto second = answeredClient(2);
    const auto third = answeredClient(3);
    Client fourth(port);
    ASSERT_TRUE(fourth.isConnected()); // in the listen backlog
    fourth.send(options(4));
    EXPECT_TRUE(fourth.staysQuiet());
    EXPECT_EQ(acceptedCount(), 3);

    // Closing the first client frees a slot; only then is the fourth accepted, and the request it
    // sent earlier is answered.
    first->close();
    EXPECT_EQ(fourth.readResponses(1), "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n");
    EXPECT_TRUE(recorder.waitFor([this] { return recorder.destroyed == 1; }));
}

TEST_F(HttpdTest, ParseErrorClosesOnlyItsConnectionWithoutResponse)
{
    const auto good = answeredClient(1);
    const auto held = answeredClient(2);
    {
        Client bad(port);
        bad.send("BOGUS rtsp://a RTSP/1.0\r\nCSeq: 3\r\n\r\n");
        EXPECT_TRUE(bad.waitClosed());
        EXPECT_EQ(bad.received(), "");
    }
    good->send(options(4));
    // Asks for 2 because this client already holds the answer to its first request.
    EXPECT_NE(good->readResponses(2).find("CSeq: 4\r\n"), std::string::npos);
    expectSlotFreedAndServing(5);
    // Requests 1, 2, 4 and 5; the one with the unknown method never reached the callback.
    EXPECT_EQ(recorder.requestCount(), 4u);

    const QStringList refusals =
        s_log->matching(QStringLiteral("refused: unknown method"), LogLevel::Warn)
            .filter(QStringLiteral("Built-in receiver: request from \"127.0.0.1:"));
    EXPECT_EQ(refusals.size(), 1);
}

TEST_F(HttpdTest, HugeContentLengthDeliversNothingAndFreesTheSlot)
{
    const auto first = answeredClient(1);
    const auto second = answeredClient(2);
    {
        Client bad(port);
        // The length is 2 to the power of 32. Cut to 32 bits it would be 0, and the request would
        // be delivered with an empty body.
        bad.send("SET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 3\r\n"
                 "Content-Length: 4294967296\r\n\r\nxx");
        EXPECT_TRUE(bad.waitClosed());
        EXPECT_EQ(bad.received(), "");
    }
    EXPECT_TRUE(recorder.waitFor([this] { return recorder.destroyed == 1; }));
    expectSlotFreedAndServing(4);
    EXPECT_EQ(recorder.requestCount(), 3u);
}

TEST_F(HttpdTest, BodyCutShortByACloseDeliversNothingAndFreesTheSlot)
{
    const auto first = answeredClient(1);
    const auto second = answeredClient(2);
    {
        Client cut(port);
        cut.send("SET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 3\r\nContent-Length: 100\r\n\r\n"
                 "only ten b");
        // Waits for the accept, so that the close at the end of this block cuts off a connection
        // that already has a slot.
        EXPECT_TRUE(recorder.waitFor([this] { return recorder.accepted == 3; }));
    }
    EXPECT_TRUE(recorder.waitFor([this] { return recorder.destroyed == 1; }));
    expectSlotFreedAndServing(4);
    // Requests 1, 2 and 4; the one that had 10 of its 100 body bytes was not delivered.
    EXPECT_EQ(recorder.requestCount(), 3u);
}

TEST_F(HttpdTest, PeerGoneBeforeItsResponseLeavesTheServerServing)
{
    // The peer closes while its request is being handled; the long answer
    // then meets first the peer's reset and then a broken pipe, which must
    // not raise SIGPIPE.
    {
        Client gone(port);
        gone.send(options(1, "/hold-big"));
        // Leaves the block only once the callback is holding the request, so the peer's close
        // comes before the answer.
        ASSERT_TRUE(recorder.waitFor([this] { return recorder.holding; }));
    }
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.released = true;
        recorder.changed.notify_all();
    }
    EXPECT_TRUE(recorder.waitFor([this] { return recorder.destroyed == 1; }));
    // No other clients hold slots in this test, so this shows that the server still serves, not
    // which slot was freed.
    expectSlotFreedAndServing(2);
}

TEST_F(HttpdTest, ResponseToAPeerThatNeverReadsGivesUpAfterItsWait)
{
    // 32 MiB cannot fit into the socket buffers of a peer that reads
    // nothing: the send waits for room, gives up, and the server goes on.
    Client stuck(port);
    stuck.send(options(1, "/big"));
    ASSERT_TRUE(recorder.waitFor([this] { return recorder.requests.size() == 1; }));
    const auto answered = std::make_unique<Client>(port);
    answered->send(options(2));
    // This answer can come only after the server has given up on the stuck peer, as both are
    // served by one thread; hence the long wait.
    EXPECT_EQ(answered->readResponses(1, 20000), "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n");
    std::unique_lock<std::mutex> lock(sessionLines.mutex);
    // The condition is checked before the first wait, so a line logged earlier is found as well.
    EXPECT_TRUE(sessionLines.changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] {
        for (const std::string &line : sessionLines.lines) {
            if (line.find("httpd: send to 127.0.0.1:") == 0) {
                return true;
            }
        }
        return false;
    }));
}

// The lowest free descriptor number: with the soft limit set to it, the
// process can open no descriptor at all.
int lowestFreeDescriptor()
{
    std::vector<bool> used(4096, false);
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (dirent *entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            // The listing's own descriptor is free again once it is closed.
            if (entry->d_name[0] != '.' && fd != ::dirfd(dir) && fd >= 0 && fd < int(used.size())) {
                used[std::size_t(fd)] = true;
            }
        }
        ::closedir(dir);
    }
    int fd = 0;
    while (fd < int(used.size()) && used[std::size_t(fd)]) {
        ++fd;
    }
    // The limit is one above the highest number allowed. With 0 to 4 and 6 in use this gives 5:
    // nothing below it is free, and the open 6 keeps working.
    return fd;
}

TEST_F(HttpdTest, OutOfDescriptorsAtAcceptDoesNotEndTheServer)
{
    // The socket is made before the limit drops; connecting needs no new
    // descriptor, accepting it does.
    Client client(port, false);
    rlimit original = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    lowered.rlim_cur = rlim_t(lowestFreeDescriptor());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    client.connectNow();
    bool sawShortage = false;
    {
        std::unique_lock<std::mutex> lock(sessionLines.mutex);
        sawShortage =
            sessionLines.changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] {
                for (const std::string &line : sessionLines.lines) {
                    if (line.find("accept failed, going on") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            });
    }
    // Restored before the result is checked, so that a missing log line does not leave the later
    // tests without descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_TRUE(sawShortage);
    // The connection has been waiting in the backlog through the shortage and can be accepted now.
    client.send(options(1));
    EXPECT_EQ(client.readResponses(1), "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
    EXPECT_TRUE(httpd_is_running(server.get()));
}

TEST_F(HttpdTest, StopJoinsRemovesEveryConnectionAndCanStartAgain)
{
    const auto first = answeredClient(1);
    const auto second = answeredClient(2);
    // Starting a running server gives 0, distinct from the 1 of a start and the -1 of a failure.
    EXPECT_EQ(httpd_start(server.get(), &port, "127.0.0.1"), 0);

    httpd_stop(server.get());
    EXPECT_FALSE(httpd_is_running(server.get()));
    // Read without waiting: the connections must already be destroyed when httpd_stop() returns.
    EXPECT_EQ(destroyedCount(), 2);
    EXPECT_TRUE(first->waitClosed());
    EXPECT_FALSE(Client(port).isConnected());
    // Stopping a stopped server must do no harm, and the start after it must still work.
    httpd_stop(server.get());

    unsigned short again = 0;
    ASSERT_EQ(httpd_start(server.get(), &again, "127.0.0.1"), 1);
    Client client(again);
    client.send(options(3));
    EXPECT_EQ(client.readResponses(1), "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n");
}

TEST_F(HttpdTest, StartFailures)
{
    const HttpdCallbacks callbacks = {&recorder, connInit, connRequest, connDestroy};
    const HttpdPtr other(httpd_create(logger.get(), &callbacks, 1));
    unsigned short taken = port;
    // The fixture's server is listening on this port, so binding it again fails.
    EXPECT_EQ(httpd_start(other.get(), &taken, "127.0.0.1"), -1);
    // Only a full dotted IPv4 address is accepted: short and hexadecimal forms, names, IPv6 and an
    // empty text are refused. The port is 0 each time, so it cannot be the cause.
    for (const char *address : {"127.1", "0x7f000001", "localhost", "::1", ""}) {
        unsigned short any = 0;
        EXPECT_EQ(httpd_start(other.get(), &any, address), -1) << address;
    }
    EXPECT_FALSE(httpd_is_running(other.get()));
    EXPECT_EQ(httpd_create(logger.get(), &callbacks, 0), nullptr);
}

} // namespace
