#include "receiverview/mirrorhandler.h"
#include "receiverview/ovelamirrormanager.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
QMutex s_lock;
std::vector<int> s_types;

void video(void *, const QByteArray &, const char *, int, int type)
{
    QMutexLocker lock(&s_lock);
    s_types.push_back(type);
}

void audio(void *, const QByteArray &, const char *, int, int selector)
{
    QMutexLocker lock(&s_lock);
    s_types.push_back(-selector);
}

size_t delivered()
{
    QMutexLocker lock(&s_lock);
    return s_types.size();
}

QByteArray packet(const QByteArray &payload, uint16_t type)
{
    QByteArray bytes(128, '\0');
    const uint32_t length = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(length >> (8 * i));
    }
    bytes[4] = char(type);
    bytes[5] = char(type >> 8);
    return bytes + payload;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

TEST(CrossNetworkClient, DeliversOnceTheReceiverListensReadsOnlyAndReconnects)
{
    {
        QMutexLocker lock(&s_lock);
        s_types.clear();
    }
    const quint16 port = freePort();
    MirrorHandler handler("127.0.0.1", nullptr, &video, &audio);
    auto manager = std::make_unique<OvelaMirrorManager>("127.0.0.1", &handler, port, 100);
    // Down at start: the client retries until the receiver listens.
    QThread::msleep(150);
    QTcpServer receiver;
    ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(receiver.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(receiver.nextPendingConnection());
    peer->write(packet("a", 257) + packet("b", 4096) + packet("c", 514));
    ASSERT_TRUE(waitUntil([] { return delivered() >= 2; }));
    // Nothing is ever written to the receiver.
    EXPECT_FALSE(peer->waitForReadyRead(200));
    EXPECT_EQ(peer->bytesAvailable(), 0);

    // Restarted: the client connects again, and a packet cut by the loss
    // is continued by the new connection.
    const QByteArray cut = packet("defg", 513);
    peer->write(cut.left(60));
    peer->waitForBytesWritten(1000);
    QThread::msleep(50);
    peer->disconnectFromHost();
    peer.reset();
    ASSERT_TRUE(receiver.waitForNewConnection(10000));
    peer.reset(receiver.nextPendingConnection());
    peer->write(cut.mid(60));
    ASSERT_TRUE(waitUntil([] { return delivered() >= 3; }));
    {
        QMutexLocker lock(&s_lock);
        EXPECT_EQ(s_types, (std::vector<int>{257, -4, 513}));
    }
    manager.reset();
}

TEST(CrossNetworkClient, StopDuringAPendingConnectReturnsAfterTheWait)
{
    // A listener that never accepts, its backlog filled: connects hang.
    QTcpServer full;
    ASSERT_TRUE(full.listen(QHostAddress::LocalHost, 0));
    full.setMaxPendingConnections(0);
    full.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 300; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
    }
    MirrorHandler handler("127.0.0.1", nullptr, &video, &audio);
    QElapsedTimer timer;
    timer.start();
    auto manager =
        std::make_unique<OvelaMirrorManager>("127.0.0.1", &handler, full.serverPort(), 500);
    manager.reset();
    EXPECT_LT(timer.elapsed(), 5000);
}
