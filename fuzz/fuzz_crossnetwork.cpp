// The cross-network return stream: what a receiver writes to the client's
// connection on its port 51035, read by the real client (OvelaMirrorManager
// through the channel reader, into a MirrorHandler) over a loopback socket,
// once given the bytes whole and once in the pieces the input says. Both
// must hand on the same packets as a handler that parses the bytes at once,
// in the same order, and stop where it stops.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/mirrorhandler.h"
#include "receiverview/ovelamirrormanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace
{

// What a handler handed on: each packet's type, length and a sum of its
// bytes.
struct Delivered {
    QMutex mutex;
    QStringList packets;

    void add(int type, const char *payload, int length)
    {
        quint32 sum = 0;
        for (int i = 0; i < length; ++i) {
            sum = sum * 31 + uint8_t(payload[i]);
        }
        QMutexLocker lock(&mutex);
        packets << QStringLiteral("%1 %2 %3").arg(type).arg(length).arg(sum);
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        QStringList out;
        out.swap(packets);
        return out;
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return packets.size();
    }
};

void video(void *context, const QByteArray &, const char *payload, int length, int type)
{
    static_cast<Delivered *>(context)->add(type, payload, length);
}

void audio(void *context, const QByteArray &, const char *payload, int length, int)
{
    static_cast<Delivered *>(context)->add(514, payload, length);
}

// One client of the stream, with its own receiver end.
struct Client {
    Delivered delivered;
    QTcpServer server;
    std::unique_ptr<MirrorHandler> handler;
    std::unique_ptr<OvelaMirrorManager> manager;
    std::unique_ptr<QTcpSocket> peer;

    bool connect()
    {
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        handler = std::make_unique<MirrorHandler>(QStringLiteral("127.0.0.1"), &delivered, &video,
                                                  &audio);
        manager = std::make_unique<OvelaMirrorManager>(QStringLiteral("127.0.0.1"), handler.get(),
                                                       server.serverPort());
        if (!server.waitForNewConnection(5000)) {
            return false;
        }
        peer.reset(server.nextPendingConnection());
        peer->setParent(nullptr);
        return true;
    }
    void send(const QList<QByteArray> &pieces)
    {
        for (const QByteArray &piece : pieces) {
            peer->write(piece);
            peer->flush();
            peer->waitForBytesWritten(5000);
        }
    }
    void end()
    {
        manager.reset();
        handler.reset();
        peer.reset();
    }
};

// Waits until the client handed on `expected` packets, then a moment more
// for any it should not have.
QStringList deliveredBy(Client &client, int expected)
{
    QElapsedTimer clock;
    clock.start();
    while (client.delivered.count() < expected) {
        FUZZ_CHECK(clock.elapsed() < 10000, "the cross-network stream stopped reading");
        QThread::usleep(200);
    }
    QThread::msleep(5);
    return client.delivered.take();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp(FuzzEnvironment::Application::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    // What the stream holds, parsed at once; a packet that can never fit
    // ends it there, as it ends the connection.
    Delivered reference;
    {
        MirrorHandler handler(QStringLiteral("127.0.0.1"), &reference, &video, &audio);
        handler.parse(input.payload);
    }
    const QStringList expected = reference.take();
    for (bool whole : {true, false}) {
        Client client;
        FUZZ_CHECK(client.connect(), "no cross-network connection");
        client.send(whole ? input.whole() : input.pieces());
        FUZZ_CHECK(deliveredBy(client, expected.size()) == expected,
                   whole ? "the stream's packets changed on the socket"
                         : "the stream's packets changed with a cut");
        client.end();
    }
    QCoreApplication::processEvents();
    return 0;
}
