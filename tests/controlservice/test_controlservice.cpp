// The local control service's transport on real loopback sockets: the
// listener on 127.0.0.1 (ephemeral port), clients from 127.0.0.1 and, with a
// bound source address, from 127.0.0.2; a request handler that records what
// the connection threads hand it.

#include "controlservice/networkspeed.h"
#include "controlservice/ovelatcpserver.h"
#include "controlservice/tcpconnectionhandler.h"
#include "controlservice/tcpconnectionhandlerpool.h"
#include "controlservice/tcprequesthandler.h"
#include "core/tickclock.h"
#include "tests/localservers/localtestsupport.h"
#include "tests/support/threadcount.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{

const QHostAddress kOtherLoopback(QStringLiteral("127.0.0.2"));

// The connection threads append while the test thread polls, so each list is touched only under
// the mutex and the getters return copies.
class RecordingHandler : public tcprequesthandler
{
public:
    void handleMessage(QTcpSocket *socket, QByteArray data) override
    {
        Q_UNUSED(socket)
        QMutexLocker lock(&m_mutex);
        m_chunks.append(data);
    }
    void resetHandler(QTcpSocket *socket) override
    {
        QMutexLocker lock(&m_mutex);
        // The address is stored as text: the socket belongs to its connection and is not kept here
        // beyond the call.
        m_resets.append(socket->peerAddress().toString());
    }
    void handleDisConnect(QTcpSocket *socket) override
    {
        QMutexLocker lock(&m_mutex);
        // Read during the call, because a QTcpSocket reports its peer's address only until the
        // disconnect is complete.
        m_disconnects.append(socket->peerAddress().toString());
    }

    QList<QByteArray> chunks() const
    {
        QMutexLocker lock(&m_mutex);
        return m_chunks;
    }
    QStringList resets() const
    {
        QMutexLocker lock(&m_mutex);
        return m_resets;
    }
    QStringList disconnects() const
    {
        QMutexLocker lock(&m_mutex);
        return m_disconnects;
    }

private:
    // Mutable so that the const getters can lock it too.
    mutable QMutex m_mutex;
    QList<QByteArray> m_chunks;
    QStringList m_resets;
    QStringList m_disconnects;
};

class ControlServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<OvelaTCPServer>(&handler);
        // Port 0 lets the system choose a free port; clients must ask serverPort() for the real
        // one.
        server->listen(0);
        ASSERT_TRUE(server->isListening());
        ASSERT_NE(server->connectionPool(), nullptr);
    }

    // A connected client whose connection the server has taken over.
    QTcpSocket *connectFrom(const QHostAddress &source)
    {
        // Taken before connecting, as the reset may be recorded at any moment after that. The wait
        // below is for exactly one more, so clients have to be connected one after another.
        const int resetsBefore = handler.resets().size();
        // The fixture owns the socket. Held by unique_ptr, it keeps its address when the vector
        // grows, so pointers returned earlier stay valid.
        clients.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket *client = clients.back().get();
        if (source != QHostAddress(QHostAddress::LocalHost)) {
            EXPECT_TRUE(client->bind(source, 0)) << client->errorString().toStdString();
        }
        client->connectToHost(QHostAddress(QHostAddress::LocalHost), server->serverPort());
        EXPECT_TRUE(client->waitForConnected(LocalTestSupport::kWaitMs));
        // The kernel completes the handshake before the server accepts, so a connected client
        // alone proves little. The recorded reset shows that the server side has the connection.
        EXPECT_TRUE(waitUntil([&] { return handler.resets().size() == resetsBefore + 1; }));
        return client;
    }

    // Counts reads since the start of the test, over all connections. TCP may merge writes, so a
    // caller that wants an exact count waits between two writes on one socket.
    bool waitForChunks(int count)
    {
        return waitUntil([&] { return handler.chunks().size() >= count; });
    }

    static bool waitForClosedByServer(QTcpSocket *client)
    {
        return waitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; });
    }

    // Counts handlers whose connection has ended as well, until they are reclaimed; it is not the
    // number of open connections.
    int handlerCount() const { return server->connectionPool()->handlerCount(); }

    // The order of these three matters: members are destroyed in reverse, so the clients go first,
    // then the server, and last the handler that the server's connections still report to.
    RecordingHandler handler;
    std::unique_ptr<OvelaTCPServer> server;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
};

TEST_F(ControlServiceTest, EveryReadIsOneChunkAndTheConnectionIsAnnounced)
{
    QTcpSocket *client = connectFrom(QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(handler.resets(), QStringList{QStringLiteral("127.0.0.1")});

    client->write("first");
    client->flush();
    // Without this wait both writes could arrive in a single read and give one chunk,
    // "firstsecond".
    ASSERT_TRUE(waitForChunks(1));
    client->write("second");
    client->flush();
    ASSERT_TRUE(waitForChunks(2));
    EXPECT_EQ(handler.chunks(), (QList<QByteArray>{"first", "second"}));

    client->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !handler.disconnects().isEmpty(); }));
    EXPECT_EQ(handler.disconnects(), QStringList{QStringLiteral("127.0.0.1")});
}

TEST_F(ControlServiceTest, FiveHandlersOfOneAddressAreKeptTheNextAcceptDropsTheOldest)
{
    std::vector<QTcpSocket *> fromOther;
    for (int i = 0; i < 5; ++i) {
        fromOther.push_back(connectFrom(kOtherLoopback));
    }
    for (QTcpSocket *client : fromOther) {
        client->write("x");
        client->flush();
    }
    ASSERT_TRUE(waitForChunks(5)) << "all five connections are served";
    EXPECT_EQ(handlerCount(), 5);
    for (QTcpSocket *client : fromOther) {
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    }

    // The sixth client comes from the other address, so it is the accept itself that drops the
    // oldest handler of 127.0.0.2. The count stays 5: four old ones and the new one.
    connectFrom(QHostAddress(QHostAddress::LocalHost));
    ASSERT_TRUE(waitForClosedByServer(fromOther.front())) << "the oldest one goes";
    EXPECT_EQ(handlerCount(), 5);
    EXPECT_EQ(handler.disconnects(), QStringList{QStringLiteral("127.0.0.2")});
    for (size_t i = 1; i < fromOther.size(); ++i) {
        fromOther[i]->write("y");
        fromOther[i]->flush();
    }
    // Chunks add up over the test: five "x" and now four "y" make 9.
    EXPECT_TRUE(waitForChunks(9)) << "the other four are still served";
}

// The live connection is the oldest of its address, and with the six passing ones up to seven
// handlers come from there, more than the five that are kept. Room has to be made by dropping
// ended handlers, not simply the oldest.
TEST_F(ControlServiceTest, LiveConnectionStaysWhileOthersOfItsAddressComeAndGo)
{
    QTcpSocket *live = connectFrom(kOtherLoopback);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int disconnectsBefore = handler.disconnects().size();
        QTcpSocket *passing = connectFrom(kOtherLoopback);
        passing->disconnectFromHost();
        // Each passing connection has to be over on the server's side before the next one comes;
        // otherwise it could still count as live.
        ASSERT_TRUE(
            waitUntil([&] { return handler.disconnects().size() == disconnectsBefore + 1; }));
    }
    live->write("still here");
    live->flush();
    ASSERT_TRUE(waitForChunks(1));
    EXPECT_EQ(handler.chunks(), QList<QByteArray>{"still here"});
    EXPECT_EQ(live->state(), QAbstractSocket::ConnectedState);
    // The ended ones are reclaimed by the clean-up, one a second.
    EXPECT_TRUE(waitUntil([&] { return handlerCount() == 1; }));
}

TEST_F(ControlServiceTest, ForcedCleanupRemovesTheFirstHandlerOnly)
{
    QTcpSocket *first = connectFrom(QHostAddress(QHostAddress::LocalHost));
    QTcpSocket *second = connectFrom(QHostAddress(QHostAddress::LocalHost));
    ASSERT_EQ(handlerCount(), 2);

    // Removes a handler although its connection is in use. The count is right as soon as the call
    // returns, but the client learns of the close only through its own socket events, hence the
    // wait for it.
    server->forceCleanup();
    EXPECT_EQ(handlerCount(), 1);
    EXPECT_TRUE(waitForClosedByServer(first));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);

    server->forceCleanup();
    EXPECT_EQ(handlerCount(), 0);
    server->forceCleanup();
    EXPECT_EQ(handlerCount(), 0) << "an empty pool stays empty";
}

TEST_F(ControlServiceTest, DeleteHandlersRemovesEveryHandlerOfTheAddressWithOneLineEach)
{
    auto log = CapturedLog::install(LogLevel::Debug);
    connectFrom(kOtherLoopback);
    connectFrom(QHostAddress(QHostAddress::LocalHost));
    connectFrom(kOtherLoopback);
    ASSERT_EQ(handlerCount(), 3);

    server->deleteHandlers(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(handlerCount(), 1);
    const QStringList lines = log->matching(QStringLiteral("delete handler"));
    ASSERT_EQ(lines.size(), 2);
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("INFO "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("127.0.0.2"))) << line.toStdString();
    }

    // No handler has this address: nothing is removed and nothing logged, so the total of log
    // lines stays at the earlier 2.
    server->deleteHandlers(QStringLiteral("192.0.2.9"));
    EXPECT_EQ(handlerCount(), 1);
    EXPECT_EQ(log->count(QStringLiteral("delete handler")), 2);
}

TEST_F(ControlServiceTest, SecondListenKeepsThePoolAndWritesThePort)
{
    auto log = CapturedLog::install(LogLevel::Debug);
    tcpconnectionhandlerpool *pool = server->connectionPool();
    RecordingHandler other;
    server->setRequestHandler(&other);

    // The server is already listening, and a QTcpServer refuses a second listen whether or not the
    // port is free. The first port stays open, yet the new handler is still given the requested
    // 4321.
    server->listen(4321);
    EXPECT_EQ(server->connectionPool(), pool);
    EXPECT_EQ(other.port.load(), 4321);
    EXPECT_EQ(log->count(QStringLiteral("HttpListener: Cannot bind on port 4321")), 1);

    // The pool still hands connections to the handler it was made with.
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), server->serverPort());
    ASSERT_TRUE(client.waitForConnected(LocalTestSupport::kWaitMs));
    // This test made no connection before, so the count goes from 0 to 1.
    EXPECT_TRUE(waitUntil([&] { return handler.resets().size() == 1; }));
    EXPECT_TRUE(other.resets().isEmpty());
}

TEST_F(ControlServiceTest, ListensOnTheLoopbackAddressOnly)
{
    auto log = CapturedLog::install(LogLevel::Debug);
    // The fixture's server began to listen before the log was captured; a second one is needed to
    // see the line. It names the requested port, 0, not the one the system chose.
    OvelaTCPServer local(&handler);
    local.listen(0);
    ASSERT_TRUE(local.isListening());
    EXPECT_EQ(local.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(log->count(QStringLiteral("HttpListener: Listening on port 0")), 1);

    QTcpSocket client;
    client.connectToHost(kOtherLoopback, local.serverPort());
    EXPECT_FALSE(client.waitForConnected(LocalTestSupport::kWaitMs));
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST(ControlServiceTransport, WithoutRequestHandlerBytesAreReadAndDropped)
{
    OvelaTCPServer server(nullptr);
    server.listen(0);
    ASSERT_TRUE(server.isListening());

    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    ASSERT_TRUE(client.waitForConnected(LocalTestSupport::kWaitMs));
    // Far more than the socket buffers hold: it all leaves only when read.
    client.write(QByteArray(8 * 1024 * 1024, 'z'));
    EXPECT_TRUE(waitUntil([&] {
        client.flush();
        return client.bytesToWrite() == 0;
    }));
    client.disconnectFromHost();
    // With no request handler to report the disconnect, the pool's count is the only sign. It
    // cannot be the zero from before the accept, since the bytes have already been read.
    EXPECT_TRUE(waitUntil([&] { return server.connectionPool()->handlerCount() == 0; }))
        << "the ended connection is reclaimed";
}

TEST(ControlServiceTransport, ConnectCloseCyclesLeaveTheThreadCountWhereItWas)
{
    RecordingHandler handler;
    OvelaTCPServer server(&handler);
    server.listen(0);
    ASSERT_TRUE(server.isListening());
    // Taken with the server already listening, so that whatever threads it keeps for itself are
    // part of the baseline.
    const int before = settledThreadCount();

    for (int i = 0; i < 200; ++i) {
        QTcpSocket client;
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
        ASSERT_TRUE(client.waitForConnected(LocalTestSupport::kWaitMs));
        // Makes sure that the connection really reached its handler before it is closed; the
        // resets add up, so cycle i ends with i + 1.
        ASSERT_TRUE(waitUntil([&] { return handler.resets().size() == i + 1; }));
        client.disconnectFromHost();
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() == before; }, 60000))
        << "threads: " << threadCount() << " before: " << before;
    EXPECT_TRUE(waitUntil([&] { return server.connectionPool()->handlerCount() == 0; }));
}

TEST(ControlServiceTransport, DestroyingTheServerEndsEveryConnectionThread)
{
    // Taken before the server exists, because here the server itself is gone at the end. The
    // handler and the clients are declared outside the inner block: the destructor still reports
    // to the handler, and it is the server that ends the connections.
    const int before = settledThreadCount();
    RecordingHandler handler;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    {
        OvelaTCPServer server(&handler);
        server.listen(0);
        ASSERT_TRUE(server.isListening());
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress(QHostAddress::LocalHost),
                                          server.serverPort());
            ASSERT_TRUE(clients.back()->waitForConnected(LocalTestSupport::kWaitMs));
        }
        ASSERT_TRUE(waitUntil([&] { return handler.resets().size() == 3; }));
        // At least one thread for each of the three connections; the server may have others of its
        // own.
        EXPECT_GE(threadCount(), before + 3);
    }
    // Every handler's thread loop has ended when the destructor returns;
    // the system thread itself may linger a moment after QThread::wait().
    EXPECT_EQ(handler.disconnects().size(), 3);
    EXPECT_TRUE(waitUntil([&] { return threadCount() == before; }))
        << "threads: " << threadCount() << " before: " << before;
}

TEST(ControlServiceTransport, HandlerThatCannotTakeItsSocketEndsAndIsReclaimed)
{
    // The server registers the descriptor type; here the pool runs alone.
    qRegisterMetaType<tSocketDescriptor>("tSocketDescriptor");
    RecordingHandler handler;
    tcpconnectionhandlerpool pool(&handler);
    // A handler from the pool is marked busy before it has a socket, so it cannot be given out
    // twice or reclaimed in between.
    tcpConnectionHandler *broken = pool.newConnectionHandler();
    ASSERT_TRUE(broken->isBusy());
    // Queued, so the slot runs in the thread the handler lives in. No socket can be made from
    // descriptor -1, and the handler has to clear its busy mark itself, or the clean-up would
    // never take it.
    QMetaObject::invokeMethod(broken, "handleConnection", Qt::QueuedConnection,
                              Q_ARG(tSocketDescriptor, -1));
    ASSERT_TRUE(waitUntil([&] { return !broken->isBusy(); }));
    EXPECT_TRUE(broken->peerAddress().isEmpty());
    EXPECT_TRUE(handler.resets().isEmpty());
    pool.cleanup();
    EXPECT_EQ(pool.handlerCount(), 0);
}

TEST(ControlServiceTransport, ThroughputCounterSumsOneSecondWindows)
{
    // Close to the wrap of the 32-bit tick: the window is an unsigned
    // difference.
    const uint32_t start = 0xFFFFFE00u;
    // The tick wraps 512 ms after start: the step at 400 lies before the wrap, while the one at
    // 999 reads 487.
    std::atomic<uint32_t> now{start};
    // The source refers to a local variable, so it has to be reset before this test returns.
    TickClock::setSource([&now] { return now.load(); });
    // The counter lives as long as the process: whatever window an earlier
    // case (or an earlier run of this one) left open is closed first, so
    // that the window opens at start. Two steps 2.5 s apart close any
    // window, a third at start opens it there.
    auto log = CapturedLog::install(LogLevel::Debug);
    for (const uint32_t beforeMs : {5000u, 2500u, 0u}) {
        now = start - beforeMs;
        countNetworkSpeed(QByteArray());
    }
    // A window closes with the first call at least 1000 ms after it opened; that call's own bytes
    // go into neither window. The sum is divided by 1024 and rounded down: 600 + 300 + 200 = 1100
    // gives 1, and 2038 gives 1 where 2088 would give 2.
    const struct {
        uint32_t atMs;
        int bytes;
        const char *logged; // empty: nothing
    } steps[] = {
        {0, 600, ""},
        {400, 300, ""},
        {999, 200, ""},
        {1000, 50, "network speed bytes: 1 kb/s"}, // 1100 bytes; these 50 not counted
        {1500, 2038, ""},
        {2000, 1, "network speed bytes: 1 kb/s"}, // 2038, not 2088
        {2999, 4096, ""},
        {3000, 1, "network speed bytes: 4 kb/s"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.atMs);
        now = start + step.atMs;
        // Cleared at each step so that a line from an earlier window is not taken for this one's.
        log->clear();
        countNetworkSpeed(QByteArray(step.bytes, 'b'));
        const QStringList lines = log->matching(QStringLiteral("network speed bytes:"));
        if (*step.logged) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.first().trimmed().endsWith(QLatin1String(step.logged)))
                << lines.first().toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
    log->stop();
    TickClock::reset();
}

} // namespace
