#include "core/channelreader.h"

#include "core/tickclock.h"
#include "tests/support/capturedlog.h"
#include "tests/support/waituntil.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <memory>

namespace
{

QList<QByteArray> cutInPieces(const QByteArray &bytes, int piece, LineFramer *framer)
{
    QList<QByteArray> messages;
    for (int i = 0; i < bytes.size(); i += piece) {
        framer->cut(bytes.mid(i, piece), &messages);
    }
    return messages;
}

QByteArray manyLines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "{\"safeMode\":true}\n";
    }
    return bytes;
}

} // namespace

// The same lines however the reads cut them; an unended line costs bounded
// memory and is dropped up to its line feed, and the next line is whole.
TEST(ChannelReaderLines, SameLinesWhateverTheCutsAndLongOnesDropped)
{
    const QByteArray text = "one\n\ntwo\r\n{\"a\":1}\nthree";
    for (int piece : {1, 2, 3, 7, 64}) {
        LineFramer framer;
        EXPECT_EQ(cutInPieces(text, piece, &framer),
                  (QList<QByteArray>{"one", "two\r", "{\"a\":1}"}))
            << piece;
    }
    LineFramer framer(16);
    const QByteArray longLine = QByteArray(100, 'x') + "\nafter\n";
    for (int piece : {1, 5, 200}) {
        framer.reset();
        const qint64 before = framer.dropped();
        EXPECT_EQ(cutInPieces(longLine, piece, &framer), QList<QByteArray>{"after"}) << piece;
        EXPECT_EQ(framer.dropped(), before + 1);
    }
}

// A chunk of thousands of lines is handled over many passes, each at most the
// bound, and a timer due meanwhile runs between them; the feeder hears of the
// chunk only once every line of it is handled.
TEST(ChannelReaderPasses, BoundedPassesLetTimersRunAndTheChunkIsDoneLast)
{
    int handled = 0;
    int handledAtTimer = -1;
    ChannelReader::Bounds bounds;
    bounds.messagesPerPass = 50;
    ChannelReader reader(
        QStringLiteral("test"), std::make_unique<LineFramer>(),
        [&](const QByteArray &) {
            // Due from the first line on: runs at the end of this pass.
            if (++handled == 1) {
                QTimer::singleShot(0, [&] { handledAtTimer = handled; });
            }
        },
        bounds);
    bool done = false;
    int handledWhenDone = -1;
    reader.feed(manyLines(3000), [&] {
        done = true;
        handledWhenDone = handled;
    });
    EXPECT_EQ(handled, 0) << "handled inside feed()";
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(handledWhenDone, 3000);
    EXPECT_GE(handledAtTimer, 0);
    EXPECT_LT(handledAtTimer, 3000) << "the timer waited for the whole chunk";
    EXPECT_GE(reader.passCount(), 3000 / bounds.messagesPerPass);
}

// A feeder that keeps two chunks ahead, as the moderator's socket worker
// does: what the reader holds stays at about two chunks, however many come.
TEST(ChannelReaderPasses, ChunksFedAheadDoNotPileUp)
{
    int handled = 0;
    int mostHeld = 0;
    ChannelReader *readerPtr = nullptr;
    ChannelReader reader(QStringLiteral("test"), std::make_unique<LineFramer>(),
                         [&](const QByteArray &) {
                             ++handled;
                             mostHeld = qMax(mostHeld, readerPtr->held());
                         });
    readerPtr = &reader;
    const QByteArray chunk = manyLines(1000);
    int fed = 0;
    std::function<void()> feedOne = [&] {
        if (fed < 100) {
            ++fed;
            reader.feed(chunk, feedOne);
        }
    };
    feedOne();
    feedOne();
    ASSERT_TRUE(waitUntil([&] { return handled == 100 * 1000; }, 30000)) << handled;
    EXPECT_LE(mostHeld, 3 * 1000);
}

// A stop in the middle of a chunk handles nothing more and still lets the
// feeder read on (it would otherwise wait for good).
TEST(ChannelReaderPasses, StopInAPassEndsItAndReleasesTheChunk)
{
    int handled = 0;
    bool done = false;
    ChannelReader *reader = nullptr;
    ChannelReader owned(QStringLiteral("test"), std::make_unique<LineFramer>(),
                        [&](const QByteArray &) {
                            if (++handled == 10) {
                                reader->stop();
                            }
                        });
    reader = &owned;
    owned.feed(manyLines(500), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 10);
}

// A handler that takes longer than a pass may run (10 ms a message against
// the 5 ms bound): the reader yields after each message, so what the
// thread has due runs between any two of them, however few the messages.
TEST(ChannelReaderPasses, ASlowHandlerIsGivenOneMessageAPass)
{
    constexpr int kMessages = 6;
    QList<qint64> passOfMessage;
    int timerRanBefore = -1;
    ChannelReader *reader = nullptr;
    ChannelReader owned(
        QStringLiteral("test"), std::make_unique<LineFramer>(), [&](const QByteArray &) {
            if (passOfMessage.isEmpty()) {
                QTimer::singleShot(0, [&] { timerRanBefore = int(passOfMessage.size()); });
            }
            QThread::msleep(10);
            passOfMessage << reader->passCount();
        });
    reader = &owned;
    ASSERT_GT(10, owned.bounds().passMs);
    ASSERT_GT(owned.bounds().messagesPerPass, kMessages);
    bool done = false;
    owned.feed(manyLines(kMessages), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(passOfMessage.size(), kMessages);
    for (int i = 1; i < kMessages; ++i) {
        EXPECT_GT(passOfMessage.at(i), passOfMessage.at(i - 1))
            << "message " << i << " was handled in the pass of the one before";
    }
    EXPECT_GE(timerRanBefore, 1);
    EXPECT_LT(timerRanBefore, kMessages) << "the timer waited for every message";
}

// A peer that writes without pause: the socket never holds more than one
// chunk, every line arrives in order, and the waiting lines are at most one
// chunk's.
TEST(ChannelReaderSocket, ReadsOneChunkAtATimeWithTheRestInTheKernel)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();
    ASSERT_TRUE(client.waitForConnected(5000));

    constexpr int kLines = 40000;
    QByteArray all;
    for (int i = 0; i < kLines; ++i) {
        all += QByteArray::number(i) + '\n';
    }
    int next = 0;
    bool inOrder = true;
    int mostWaiting = 0;
    qint64 mostBuffered = 0;
    ChannelReader *readerPtr = nullptr;
    ChannelReader reader(QStringLiteral("test"), std::make_unique<LineFramer>(),
                         [&](const QByteArray &line) {
                             inOrder = inOrder && line == QByteArray::number(next);
                             ++next;
                             mostWaiting = qMax(mostWaiting, readerPtr->waiting());
                             mostBuffered = qMax(mostBuffered, client.bytesAvailable());
                         });
    readerPtr = &reader;
    reader.attach(&client);
    peer->write(all);
    ASSERT_TRUE(waitUntil([&] { return next == kLines; })) << next;
    EXPECT_TRUE(inOrder);
    EXPECT_LE(mostBuffered, SocketChunks::kChunkBytes);
    EXPECT_LE(mostWaiting, SocketChunks::kChunkBytes / 2);
    EXPECT_EQ(client.readBufferSize(), SocketChunks::kChunkBytes);
}

// Datagrams are read one a pass, each a message as it came: an empty one
// too, which waited at the head of the socket for ever and held every
// datagram behind it.
TEST(ChannelReaderSocket, ReadsDatagramsOneAPassAnEmptyOneToo)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    socket.connectToHost(QHostAddress::LocalHost, peer.localPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    QList<QByteArray> sent;
    for (int i = 0; i < 20; ++i) {
        sent << QByteArray::number(i) << QByteArray() << QByteArray(60000, char('a' + i));
    }
    QList<QByteArray> taken;
    ChannelReader reader(QStringLiteral("test"), std::make_unique<DatagramFramer>(),
                         [&](const QByteArray &datagram) { taken.append(datagram); });
    reader.attach(&socket);
    for (const QByteArray &datagram : sent) {
        peer.writeDatagram(datagram, QHostAddress::LocalHost, socket.localPort());
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return taken.size() == sent.size(); })) << taken.size();
    EXPECT_EQ(taken, sent);
    EXPECT_GE(reader.passCount(), reader.handledCount());
}

// A value is acted on when it changes; a repeat is not, and thousands of
// repeats leave a few log lines a second.
TEST(ChannelChangesFilter, ActsOnChangesAndLogsRepeatsBounded)
{
    auto log = CapturedLog::install(LogLevel::Trace);
    ChannelChanges changes(QStringLiteral("test"));
    EXPECT_TRUE(changes.changed("safeMode", true));
    EXPECT_FALSE(changes.changed("safeMode", true));
    EXPECT_TRUE(changes.changed("safeMode", false));
    EXPECT_TRUE(changes.changed("mirrorControl", 1));
    EXPECT_TRUE(changes.changed("mirrorControl", 0));
    EXPECT_TRUE(changes.changed("mirrorControl", 1));
    for (int i = 0; i < 10000; ++i) {
        EXPECT_FALSE(changes.changed("mirrorControl", 1));
    }
    changes.reset();
    EXPECT_TRUE(changes.changed("mirrorControl", 1)) << "a new connection reports afresh";
    changes.log().flush();
    EXPECT_LE(log->count(QStringLiteral("test channel, not acted on")), 10);
    EXPECT_GE(log->count(QStringLiteral("test channel, not acted on")), 1);
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
}

namespace
{

// A loopback UDP port that nothing listens on now.
quint16 closedUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.localPort();
    probe.close();
    return port;
}

// Counts the readiness a socket reports, to tell that an error has reached it.
struct Readiness {
    explicit Readiness(QAbstractSocket *socket)
    {
        QObject::connect(socket, &QAbstractSocket::readyRead, [this] { ++count; });
    }
    int count = 0;
};

} // namespace

// A datagram socket that meets a closed port (the peer not bound yet, or
// bound again after a restart: the kernel's port unreachable comes back as
// an error on the socket) reads on once the peer answers. The error made
// the socket readable, no datagram was there to read, and the socket was
// never read again: every datagram after it stayed in the kernel. No empty
// message is made of an error.
TEST(ChannelReaderSocket, ADatagramSocketReadsOnAfterAPortUnreachable)
{
    const struct {
        const char *name;
        bool connected;      // the socket is connected to the peer's port
        bool answeredBefore; // the peer answered once before it went away
    } cases[] = {
        {"connected, peer bound after the first datagram", true, false},
        {"connected, peer gone mid-run and bound again", true, true},
        {"bound only, a datagram to a closed port", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 peerPort = closedUdpPort();
        QUdpSocket socket;
        ASSERT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        if (c.connected) {
            socket.connectToHost(QHostAddress::LocalHost, peerPort);
            ASSERT_TRUE(socket.waitForConnected(5000));
        }
        const auto send = [&](const QByteArray &datagram) {
            if (c.connected) {
                socket.write(datagram);
            } else {
                socket.writeDatagram(datagram, QHostAddress::LocalHost, peerPort);
            }
        };
        QList<QByteArray> taken;
        ChannelReader reader(QStringLiteral("test"), std::make_unique<DatagramFramer>(),
                             [&](const QByteArray &datagram) { taken.append(datagram); });
        reader.attach(&socket);
        const Readiness readiness(&socket);
        auto peer = std::make_unique<QUdpSocket>();
        const auto bindPeer = [&] {
            peer = std::make_unique<QUdpSocket>();
            return peer->bind(QHostAddress(QHostAddress::LocalHost), peerPort);
        };
        if (c.answeredBefore) {
            ASSERT_TRUE(bindPeer());
            send("ask");
            ASSERT_TRUE(waitUntil([&] { return peer->hasPendingDatagrams(); }));
            peer->writeDatagram("before", QHostAddress::LocalHost, socket.localPort());
            ASSERT_TRUE(waitUntil([&] { return taken.size() == 1; }));
            peer.reset();
        }
        // The port is closed: the datagram comes back as an error.
        const int readyBefore = readiness.count;
        send("ask");
        if (c.connected) {
            ASSERT_TRUE(waitUntil([&] { return readiness.count > readyBefore; }))
                << "the error never reached the socket";
        }
        // Past the error's own pass.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(bindPeer());
        const QList<QByteArray> answers{"one", QByteArray(), "three"};
        for (const QByteArray &answer : answers) {
            peer->writeDatagram(answer, QHostAddress::LocalHost, socket.localPort());
        }
        const int expected = (c.answeredBefore ? 1 : 0) + answers.size();
        EXPECT_TRUE(waitUntil([&] { return taken.size() == expected; }))
            << taken.size() << " of " << expected;
        EXPECT_EQ(taken.mid(c.answeredBefore ? 1 : 0), answers);
        // A second error later is survived as the first.
        peer.reset();
        const int readyAgain = readiness.count;
        send("ask");
        if (c.connected) {
            ASSERT_TRUE(waitUntil([&] { return readiness.count > readyAgain; }));
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(bindPeer());
        peer->writeDatagram("last", QHostAddress::LocalHost, socket.localPort());
        EXPECT_TRUE(waitUntil([&] { return !taken.isEmpty() && taken.last() == "last"; }));
        EXPECT_EQ(taken.size(), expected + 1);
    }
}

// A stream socket whose peer resets the connection: what came before the
// reset is handled, and the reader takes the next connection as the first.
TEST(ChannelReaderSocket, AStreamSocketResetByItsPeerLeavesTheReaderWhole)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> taken;
    ChannelReader reader(QStringLiteral("test"), std::make_unique<LineFramer>(),
                         [&](const QByteArray &line) { taken.append(line); });
    for (const QByteArray &name : {QByteArray("first"), QByteArray("second")}) {
        SCOPED_TRACE(name.constData());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        ASSERT_TRUE(client.waitForConnected(5000));
        reader.attach(&client);
        taken.clear();
        peer->write(name + "\n" + name + " unended");
        ASSERT_TRUE(peer->waitForBytesWritten(5000));
        ASSERT_TRUE(waitUntil([&] { return taken.size() == 1; }));
        // A linger of zero makes the close a reset.
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int fd = int(peer->socketDescriptor());
        const linger reset{1, 0};
        ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        peer->abort();
        EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(taken, QList<QByteArray>{name});
        reader.detach();
    }
}
