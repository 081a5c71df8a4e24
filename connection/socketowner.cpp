#include "connection/socketowner.h"

#include "connection/bytemessage.h"
#include "connection/channelclock.h"
#include "connection/socketporttool.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/socketchunks.h"
#include "core/socketends.h"
#include "core/socketwaits.h"
#include "core/tickclock.h"
#include "platform/netadapters.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTcpSocket>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace
{
constexpr int kConnectWaitMs = 3000;
constexpr int kQueueWaitMs = 10;
constexpr int kWriteWaitMs = 10;
// How long the lines still in the socket's buffer get to go out at the end.
constexpr int kCloseWaitMs = 100;
// How often the connection's own address is looked for on the PC.
constexpr qint64 kAddressCheckMs = 1000;
// A refused port must not turn the reconnect loop into a spin.
constexpr qint64 kMinCycleMs = 500;

QMutex g_hookMutex;
SocketOwner::WriteHook g_writeHook;

void runWriteHook(const QByteArray &line)
{
    SocketOwner::WriteHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_writeHook;
    }
    if (hook) {
        hook(line);
    }
}

// The length of an incomplete UTF-8 sequence at the end of data (0 if none).
int incompleteUtf8Tail(const QByteArray &data)
{
    const int size = data.size();
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const uchar byte = uchar(data.at(size - back));
        if ((byte & 0xC0) == 0x80) {
            continue; // continuation byte: look further back for the lead
        }
        int needed = 1;
        if ((byte & 0xE0) == 0xC0) {
            needed = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            needed = 3;
        } else if ((byte & 0xF8) == 0xF0) {
            needed = 4;
        }
        return needed > back ? back : 0;
    }
    return 0;
}
} // namespace

SocketOwner::SocketOwner(const QString &ip)
    : m_ip(ip), m_port(socketPortTool::instance()->moderatorPort())
{
    setThreadName(QStringLiteral("kv-moderator"));
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        LOG_WARN() << "moderator channel: no eventfd, a new line waits for the next pass";
    }
}

SocketOwner::~SocketOwner()
{
    discardQueue();
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

void SocketOwner::setWriteHook(WriteHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_writeHook = std::move(hook);
}

void SocketOwner::write(QByteArray data)
{
    enqueue(std::move(data), 0);
}

void SocketOwner::writeTagged(QByteArray data, quint64 tag)
{
    enqueue(std::move(data), tag);
}

void SocketOwner::enqueue(QByteArray data, quint64 tag)
{
    data.replace('\n', QByteArray());
    data.append('\n');
    auto *message = new ByteMessage(data);
    message->tag = tag;
    {
        QMutexLocker lock(&m_queueMutex);
        m_queue.append(message);
    }
    wake();
}

void SocketOwner::wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        // A full counter (never, in practice) still leaves the fd readable.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
    }
}

void SocketOwner::chunkTaken()
{
    // Never below 0: a reader fed by hand (a test) takes what was not given.
    int inFlight = m_chunksInFlight.load();
    while (inFlight > 0 && !m_chunksInFlight.compare_exchange_weak(inFlight, inFlight - 1)) {
    }
    wake();
}

bool SocketOwner::readerHasRoom() const
{
    return m_chunksInFlight.load() < kChunksInFlight;
}

void SocketOwner::waitForLineOrBytes(int timeoutMs)
{
    {
        QMutexLocker lock(&m_queueMutex);
        if (!m_queue.isEmpty()) {
            return;
        }
    }
    // What the socket already holds goes first, as far as the reader has
    // room; the socket is watched only while it has, so that the rest waits
    // in the kernel meanwhile (a negative descriptor is not polled).
    if (readerHasRoom() && m_socket->bytesAvailable() > 0) {
        read();
    }
    const int socketFd = readerHasRoom() ? int(m_socket->socketDescriptor()) : -1;
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const nfds_t count = m_wakeFd >= 0 ? 2 : 1;
    if (poll(fds, count, timeoutMs) <= 0) {
        return;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
        uint64_t lines = 0;
        [[maybe_unused]] const ssize_t taken = ::read(m_wakeFd, &lines, sizeof(lines));
    }
    if (socketFd >= 0 && fds[0].revents != 0) {
        // Lets the socket take in the bytes (at most one chunk) or the close
        // and emit readyRead.
        m_socket->waitForReadyRead(0);
    }
}

void SocketOwner::drop(ByteMessage *message)
{
    if (message->tag != 0) {
        emit lineDropped(message->tag);
    }
    delete message;
}

ByteMessage *SocketOwner::takeMessage()
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.isEmpty() ? nullptr : m_queue.takeFirst();
}

void SocketOwner::discardQueue()
{
    QList<ByteMessage *> discarded;
    {
        QMutexLocker lock(&m_queueMutex);
        discarded.swap(m_queue);
    }
    for (ByteMessage *message : qAsConst(discarded)) {
        drop(message);
    }
}

void SocketOwner::read()
{
    const qint64 time = ChannelClock::now();
    while (m_socket && m_socket->bytesAvailable() > 0 && readerHasRoom()) {
        QByteArray bytes = m_partialUtf8 + SocketChunks::take(m_socket);
        m_partialUtf8.clear();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0) {
            bytes.truncate(nul);
        } else {
            const int tail = incompleteUtf8Tail(bytes);
            if (tail > 0) {
                m_partialUtf8 = bytes.right(tail);
                bytes.chop(tail);
            }
        }
        if (!bytes.isEmpty()) {
            ++m_chunksInFlight;
            emit receCmd(QString::fromUtf8(bytes), time);
        }
    }
}

void SocketOwner::waitBeforeRetry(qint64 attemptMs)
{
    qint64 rest = kMinCycleMs - attemptMs;
    while (rest > 0 && isThreadRunning()) {
        const qint64 step = qMin<qint64>(rest, 50);
        QThread::msleep(ulong(step));
        rest -= step;
    }
}

void SocketOwner::closeOnLineEnd()
{
    // Lines go to the socket whole; what the kernel has taken of them ends
    // on a line's end once the socket's own buffer is empty.
    QElapsedTimer waited;
    waited.start();
    while (m_socket->bytesToWrite() > 0 && waited.elapsed() < kCloseWaitMs &&
           m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->waitForBytesWritten(kWriteWaitMs);
    }
    if (m_socket->bytesToWrite() > 0) {
        // The path does not take it (the receiver is gone, or its network):
        // a reset, rather than a line cut off by the close.
        LOG_DEBUG() << "moderator channel: reset," << m_socket->bytesToWrite()
                    << "bytes were not taken";
        SocketEnds::reset(m_socket);
        return;
    }
    m_socket->disconnectFromHost();
}

void SocketOwner::run()
{
    LOG_INFO() << "moderator thread started";
    while (isThreadRunning()) {
        QElapsedTimer cycle;
        cycle.start();
        const std::optional<QHostAddress> address = parseIpv4(m_ip);
        LOG_DEBUG() << "Connecting to moderator server" << m_ip;

        m_socket = new QTcpSocket(this);
        SocketChunks::bound(m_socket);
        m_partialUtf8.clear();
        bool connected = false;
        if (address) {
            connected = SocketWaits::connectTo(m_socket, *address, quint16(m_port), kConnectWaitMs,
                                               [this] { return isThreadRunning(); });
        }
        if (connected) {
            LOG_INFO() << "Connected to moderator server" << m_ip << "port" << m_port;
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(m_socket, &QTcpSocket::readyRead, this, &SocketOwner::read);
            emit socketConnectSignal();
            QElapsedTimer addressChecked;
            addressChecked.start();
            m_reconnect = false;
            for (;;) {
                if (m_reconnect.exchange(false)) {
                    LOG_INFO() << "moderator channel: connecting again, as asked";
                    break;
                }
                if (addressChecked.elapsed() >= kAddressCheckMs) {
                    addressChecked.restart();
                    if (!NetAdapters::holdsAddress(m_socket->localAddress())) {
                        // A new address (DHCP): nothing sent from the old one
                        // arrives, nothing sent to it comes back.
                        LOG_INFO() << "moderator channel: the PC no longer has the address"
                                   << m_socket->localAddress().toString()
                                   << "it connected from; connecting again";
                        break;
                    }
                }
                ByteMessage *message = takeMessage();
                if (!message) {
                    if (!isThreadRunning()) {
                        break;
                    }
                    waitForLineOrBytes(kQueueWaitMs);
                    continue;
                }
                if (m_socket->state() != QAbstractSocket::ConnectedState) {
                    LOG_WARN() << "Packet dropped: socket disconnected, will attempt reconnect";
                    drop(message);
                    break;
                }
                runWriteHook(message->data);
                m_socket->write(message->data);
                m_socket->flush();
                // The time the line left: its owner paces the next by it.
                if (message->tag != 0) {
                    emit lineWritten(message->tag, TickClock::now());
                }
                m_socket->waitForBytesWritten(kWriteWaitMs);
                delete message;
            }
            disconnect(m_socket, &QTcpSocket::readyRead, this, &SocketOwner::read);
        } else {
            LOG_WARN() << "Failed to connect to moderator server" << m_ip << "port" << m_port;
        }
        discardQueue();
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            closeOnLineEnd();
        } else {
            LOG_DEBUG() << "Socket already disconnected, skip disconnectFromHost";
        }
        delete m_socket;
        m_socket = nullptr;
        if (cycle.elapsed() < kMinCycleMs) {
            waitBeforeRetry(cycle.elapsed());
        }
    }
    LOG_INFO() << "moderator thread exiting";
}
