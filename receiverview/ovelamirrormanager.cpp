/*
 * Keeps a TCP connection to a receiver going and feeds its bytes to a MirrorHandler. The
 * constructor builds socket and timer, moves them and the manager to the new thread and starts it;
 * run() makes the first connect, then serves events until quit(). Chunks reach getMessage()
 * through the ChannelReader, while lost connections, failed connects and streams the handler
 * refuses lead to a single-shot timer that calls reconnect(). The handler is borrowed and must
 * stay valid until the destructor has returned, as a chunk may still be in parse() when
 * destruction begins.
 */
#include "receiverview/ovelamirrormanager.h"

#include "core/channelreader.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "receiverview/mirrorhandler.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <optional>

namespace
{
// QDebug prints the enumerator's name, which says more in the log than its number.
QString describe(QAbstractSocket::SocketError error)
{
    QString text;
    QDebug(&text).noquote() << error;
    return text;
}

// The stream's packets are cut by the handler's own bounded buffer: the
// reader hands each chunk on as it was read.
class WholeChunks : public ChannelFramer
{
public:
    void cut(const QByteArray &chunk, QList<QByteArray> *messages) override
    {
        if (!chunk.isEmpty()) {
            messages->append(chunk);
        }
    }
    // Nothing is held between calls to cut(), so there is nothing to clear here and nothing to
    // count as dropped.
    void reset() override {}
    qint64 dropped() const override { return 0; }
};

QString describe(QAbstractSocket::SocketState state)
{
    QString text;
    QDebug(&text).noquote() << state;
    return text;
}
} // namespace

OvelaMirrorManager::OvelaMirrorManager(const QString &host, MirrorHandler *handler, quint16 port,
                                       int waitMs)
    : QThread(nullptr), m_host(host), m_port(port), m_waitMs(waitMs), m_handler(handler)
{
    setObjectName(QStringLiteral("kv-cross-stream"));
    LOG_DEBUG() << "Create new ovela mirror manager " << host;
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(m_waitMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &OvelaMirrorManager::reconnect);
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    // Without a parent, so it has to be moved by itself below; the timer is the manager's child
    // and moves along with it.
    m_socket = new QTcpSocket;
    // The manager's slots and its timer run on its own thread.
    moveToThread(this);
    m_socket->moveToThread(this);
    connect(m_socket, &QTcpSocket::disconnected, this, &OvelaMirrorManager::onSocketDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &OvelaMirrorManager::onSocketError);
    // Started last, because run() uses the socket and the timer at once.
    start(QThread::InheritPriority);
}

OvelaMirrorManager::~OvelaMirrorManager()
{
    // The cleared handler and the flag come first, so that chunks still arriving are ignored and
    // reconnect() gives up. Then quit() ends the event loop and wait() holds the members alive
    // until run() has cleaned up. A connect already in progress is waited out, which can take up
    // to m_waitMs.
    m_handler = nullptr;
    m_stopping = true;
    quit();
    wait();
}

bool OvelaMirrorManager::connectOnce()
{
    // By address only: nothing is looked up by name.
    const std::optional<QHostAddress> address = parseIpv4(m_host);
    // To the callers this is a failure like any other, so they try the same text again after each
    // wait.
    if (!address) {
        LOG_ERROR() << "OvelaMirrorManager: not an IPv4 address:" << m_host;
        return false;
    }
    m_socket->connectToHost(*address, m_port, QIODevice::ReadWrite);
    // Blocks this thread's event loop, and so its timers and chunks, until the connect succeeds,
    // fails or times out.
    if (m_socket->waitForConnected(m_waitMs)) {
        return true;
    }
    // A connect that timed out may still be pending: the next try starts
    // from an unconnected socket.
    m_socket->abort();
    return false;
}

void OvelaMirrorManager::startReconnectTimer()
{
    // Several paths may ask for the same retry, since aborting a connected socket emits
    // disconnected(), whose slot comes here too. A running wait is kept: a second call 1000 ms
    // into a wait of 3000 ms does not push the retry back to 4000.
    if (!m_reconnectTimer->isActive()) {
        m_reconnectTimer->start(m_waitMs);
    }
}

void OvelaMirrorManager::run()
{
    // An exception that left run() would end the process; caught here, it is logged and the
    // cleanup below still takes place.
    try {
        LOG_DEBUG() << "OvelaMirrorManager thread started. Attempting initial connection.";
        if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            m_socket->abort();
        }
        LOG_DEBUG() << "Connecting to host" << m_host << ":" << m_port;
        // One chunk a pass: the next pass comes after the thread's timers
        // and its stop.
        ChannelReader::Bounds bounds;
        bounds.messagesPerPass = 1;
        m_reader = new ChannelReader(
            QStringLiteral("cross-network stream"), std::make_unique<WholeChunks>(),
            [this](const QByteArray &bytes) { getMessage(bytes); }, bounds, this);
        // Attached before the connect, so that the first bytes already find a reader.
        m_reader->attach(m_socket);
        const bool connected = connectOnce();
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        if (connected) {
            LOG_DEBUG() << "Connect to ovela mirror manager port success" << m_port;
            m_reconnectTimer->stop();
        } else {
            LOG_DEBUG() << "Connect to ovela mirror manager port fail" << m_socket->errorString();
            startReconnectTimer();
        }
        exec();
        LOG_DEBUG() << "OvelaMirrorManager thread event loop stopped.";
    } catch (...) {
        LOG_ERROR() << "OvelaMirrorManager: an uncatched exception occured in the thread";
    }
    m_reconnectTimer->stop();
    // The reader goes before the socket it reads from, both on the thread that used them.
    delete m_reader;
    m_reader = nullptr;
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
}

void OvelaMirrorManager::getMessage(const QByteArray &bytes)
{
    // Loaded once into a local, so that the destructor storing null after the test cannot turn the
    // call below into one on null.
    MirrorHandler *handler = m_handler.load();
    if (!handler) {
        LOG_DEBUG() << "Ovela Mirror Handler is null";
        return;
    }
    if (m_stopping || bytes.isEmpty()) {
        return;
    }
    if (!handler->parse(bytes)) {
        // The stream cannot go on from here: start it anew.
        handler->clear();
        m_reader->reset();
        // The handler's bytes and the reader are cleared before the connection is dropped, so
        // nothing of the refused stream is joined to the next one.
        m_socket->abort();
        startReconnectTimer();
    }
}

void OvelaMirrorManager::onSocketDisconnected()
{
    LOG_WARN() << "OvelaMirrorManager socket disconnected from" << m_host << ":" << m_port
               << ". Attempting to reconnect...";
    // The handler is not cleared here, unlike after a refused stream: a packet cut off by the
    // disconnect stays held.
    m_socket->abort();
    startReconnectTimer();
}

void OvelaMirrorManager::onSocketError(QAbstractSocket::SocketError error)
{
    LOG_ERROR() << "OvelaMirrorManager socket error occurred:" << describe(error) << "-"
                << m_socket->errorString();
    // With the socket already unconnected no retry is set here. For a failed connect, run() or
    // reconnect() sets it when connectOnce() returns false.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
        startReconnectTimer();
    }
}

void OvelaMirrorManager::reconnect()
{
    // A timeout can still arrive while the destructor is stopping the thread; a connect begun then
    // would hold up its wait().
    if (!m_socket || !isRunning() || m_stopping) {
        m_reconnectTimer->stop();
        LOG_DEBUG() << "OvelaMirrorManager reconnect called, but socket is null or thread is not "
                       "running.";
        return;
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_reconnectTimer->stop();
        LOG_DEBUG() << "OvelaMirrorManager reconnect called, but socket is already connected or "
                       "connecting. Current state:"
                    << describe(m_socket->state());
        return;
    }
    LOG_DEBUG() << "OvelaMirrorManager attempting to reconnect to" << m_host << ":" << m_port;
    if (connectOnce()) {
        LOG_DEBUG() << "OvelaMirrorManager reconnection successful!";
        m_reconnectTimer->stop();
        // Bytes that came with the connection are read at the next pass.
        m_reader->attach(m_socket);
    } else {
        LOG_ERROR() << "OvelaMirrorManager reconnection failed:" << m_socket->errorString()
                    << ". Retrying in 3 seconds...";
        // The timer is single-shot, so each failed try has to arm the next. The wait is m_waitMs,
        // which is 3 seconds only by default.
        startReconnectTimer();
    }
}
