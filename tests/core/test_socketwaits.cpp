// The waits of a connection whose peer may be gone: a connection attempt and
// a wait for bytes that a stop cuts short within a slice, and a goodbye that
// gives up on a peer that takes nothing. Real sockets on loopback; a peer
// whose accept queue is full stands for one that never answers.

#include "core/socketends.h"
#include "core/socketwaits.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

// A listener whose queue is full, so that a further attempt is never
// answered (its SYN dropped) until it gives up.
class FullListener
{
public:
    FullListener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
        ::usleep(100 * 1000); // the first filler is queued, the others wait
    }
    ~FullListener()
    {
        for (int fd : m_fillers) {
            ::close(fd);
        }
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

TEST(SocketWaits, AConnectionIsMadeOrRefusedAtOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(kLoopback, 0));
    QTcpSocket socket;
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(SocketWaits::connectTo(&socket, kLoopback, server.serverPort(), 3000, {}));
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(socket.peerPort(), server.serverPort());
    ASSERT_TRUE(server.waitForNewConnection(3000));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("hi");
    peer->flush();
    EXPECT_TRUE(SocketWaits::readable(&socket, 3000, {}));
    EXPECT_EQ(socket.readAll(), QByteArray("hi"));

    const quint16 closed = server.serverPort();
    server.close();
    QTcpSocket refused;
    EXPECT_FALSE(SocketWaits::connectTo(&refused, kLoopback, closed, 3000, {}));
    EXPECT_EQ(refused.state(), QAbstractSocket::UnconnectedState);
    EXPECT_LT(took.elapsed(), 2500) << "a refusal waited for the time-out";
}

// A stop during the wait for a peer that never answers ends it within a
// slice or so, whatever the time-out; without a stop the time-out holds.
TEST(SocketWaits, AStopCutsAWaitForAPeerThatNeverAnswers)
{
    FullListener silent;
    ASSERT_NE(silent.port(), 0);
    std::atomic<bool> stopped{false};
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    const bool made = SocketWaits::connectTo(&socket, kLoopback, silent.port(), 20000, [&] {
        stopped = stopped || clock.elapsed() >= 300;
        return !stopped;
    });
    const qint64 took = clock.elapsed();
    EXPECT_FALSE(made);
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 2000) << "the stop waited for the attempt";

    clock.restart();
    EXPECT_FALSE(SocketWaits::connectTo(&socket, kLoopback, silent.port(), 400, {}));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 3000);

    // A connected peer that says nothing: the wait for bytes ends on the
    // stop, too.
    QTcpServer server;
    ASSERT_TRUE(server.listen(kLoopback, 0));
    ASSERT_TRUE(SocketWaits::connectTo(&socket, kLoopback, server.serverPort(), 3000, {}));
    clock.restart();
    EXPECT_FALSE(SocketWaits::readable(&socket, 20000, [&] { return clock.elapsed() < 300; }));
    EXPECT_LT(clock.elapsed(), 2000);
}

// A goodbye to a peer that takes nothing (its network gone) gives up once
// nothing has moved for a moment, and what was left is reset, not sent as a
// piece.
TEST(SocketEnds, AGoodbyeToAPeerThatTakesNothingGivesUpSoon)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(kLoopback, 0));
    QTcpSocket socket;
    ASSERT_TRUE(SocketWaits::connectTo(&socket, kLoopback, server.serverPort(), 3000, {}));
    ASSERT_TRUE(server.waitForNewConnection(3000));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->setReadBufferSize(1); // it reads next to nothing
    // Far more than the kernel's buffers on both sides hold.
    socket.write(QByteArray(32 << 20, 'x'));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(SocketEnds::drain(&socket, 20000, SocketEnds::Until::TakenByPeer));
    EXPECT_LT(clock.elapsed(), 5000) << "the goodbye waited on a peer that takes nothing";
    EXPECT_GT(socket.bytesToWrite() + SocketEnds::kernelUnsent(&socket), 0);
    SocketEnds::reset(&socket);
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);

    // A peer that takes it all: everything goes.
    QTcpSocket second;
    ASSERT_TRUE(SocketWaits::connectTo(&second, kLoopback, server.serverPort(), 3000, {}));
    ASSERT_TRUE(server.waitForNewConnection(3000));
    QTcpSocket *reader = server.nextPendingConnection();
    second.write(QByteArray(4 << 20, 'y'));
    qint64 received = 0;
    EXPECT_TRUE(SocketEnds::drain(&second, 20000, SocketEnds::Until::TakenByPeer, [&] {
        reader->waitForReadyRead(1);
        received += reader->readAll().size();
    }));
    EXPECT_EQ(SocketEnds::kernelUnsent(&second), 0);
}

} // namespace
