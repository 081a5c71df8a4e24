/*
 * Accepts one client at a time on a TCP port and writes input messages to it, either directly with
 * send() or from a background thread. flood() and sendAtPace() share that one thread, m_flood, its
 * stop flag and the byte counter, so each first ends whatever is running through stopFlood(). The
 * thread writes to a duplicate of the client's descriptor and leaves the Qt socket to the test's
 * thread. waitForClient() has to succeed before anything can be sent.
 */
#include "tests/support/fakeinputreceiver.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

FakeInputReceiver::FakeInputReceiver() : m_server(std::make_unique<QTcpServer>()) {}

FakeInputReceiver::~FakeInputReceiver()
{
    // Joins the sending thread, as destroying a joinable std::thread ends the process, and deletes
    // the client while the server, its parent object, still exists.
    closeClient();
}

bool FakeInputReceiver::listen(const QHostAddress &address, quint16 port)
{
    // With port 0 the system picks a free port, which port() then reports.
    return m_server->listen(address, port);
}

quint16 FakeInputReceiver::port() const
{
    return m_server->serverPort();
}

// A client once taken is kept until closeClient(); until then further calls return true at once
// and leave other connections pending.
bool FakeInputReceiver::waitForClient(int timeoutMs)
{
    // A connection that came while the test's events ran is already pending.
    if (!m_client &&
        (m_server->hasPendingConnections() || m_server->waitForNewConnection(timeoutMs))) {
        m_client = m_server->nextPendingConnection();
    }
    return m_client != nullptr;
}

bool FakeInputReceiver::send(const QByteArray &bytes)
{
    if (!m_client || m_client->write(bytes) != bytes.size()) {
        return false;
    }
    // waitForBytesWritten() also returns false when nothing is left to write, so an empty buffer
    // counts as success.
    return m_client->waitForBytesWritten(3000) || m_client->bytesToWrite() == 0;
}

void FakeInputReceiver::flood(const QByteArray &pattern, qint64 limitBytes)
{
    stopFlood();
    // An empty pattern would keep the loop that fills the block from ever ending.
    if (!m_client || pattern.isEmpty()) {
        return;
    }
    // A descriptor of its own: the socket object stays on the test's thread.
    const int fd = ::dup(int(m_client->socketDescriptor()));
    if (fd < 0) {
        return;
    }
    m_stopFlood = false;
    m_flood = std::thread([this, fd, pattern, limitBytes] {
        // Whole copies of the pattern, at least 64 KiB: 8 bytes fill exactly 65536, 10 bytes give
        // 65540.
        QByteArray block;
        while (block.size() < 65536) {
            block += pattern;
        }
        qint64 sent = 0;
        int offset = 0;
        while (!m_stopFlood && sent < limitBytes) {
            // The short timeout lets the thread see m_stopFlood even while the client reads
            // nothing.
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            if (ready.revents & (POLLERR | POLLHUP)) {
                break;
            }
            // The limit is exact and may cut a pattern: with 8-byte messages and a limit of 100,
            // the last one ends after 4 bytes.
            const qint64 piece = qMin<qint64>(block.size() - offset, limitBytes - sent);
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would kill the test.
            const ssize_t n =
                ::send(fd, block.constData() + offset, size_t(piece), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
            // A partial write is carried on: 13 bytes of an 8-byte pattern leave offset 5, so the
            // next write starts at the pattern's sixth byte.
            if (n > 0) {
                sent += n;
                m_floodedBytes += n;
                // The pattern goes on where the last write stopped.
                offset = int((offset + n) % pattern.size());
            }
        }
        ::close(fd);
    });
}

void FakeInputReceiver::sendAtPace(const QList<QByteArray> &pieces, int perSecond)
{
    stopFlood();
    if (!m_client || pieces.isEmpty() || perSecond <= 0) {
        return;
    }
    const int fd = ::dup(int(m_client->socketDescriptor()));
    if (fd < 0) {
        return;
    }
    m_stopFlood = false;
    // Starts the count afresh, whereas flood() adds to what is already there.
    m_floodedBytes = 0;
    m_flood = std::thread([this, fd, pieces, perSecond] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pieces.size() && !m_stopFlood; ++i) {
            // Each time is taken from the start, so delays and rounding do not add up: at 60 a
            // second, piece 1 is due at 16 ms and piece 60 at exactly 1000 ms. A late piece goes
            // out at once.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1000) * i / perSecond);
            int offset = 0;
            while (offset < pieces[i].size() && !m_stopFlood) {
                const ssize_t n = ::send(fd, pieces[i].constData() + offset,
                                         size_t(pieces[i].size() - offset), MSG_NOSIGNAL);
                if (n <= 0 && errno != EINTR) {
                    ::close(fd);
                    return;
                }
                // An interrupted send returns -1, which counts as 0 here, so the same bytes are
                // tried again.
                offset += int(qMax<ssize_t>(n, 0));
                m_floodedBytes += qMax<ssize_t>(n, 0);
            }
        }
        ::close(fd);
    });
}

// Once this returns the thread is gone and floodedBytes() no longer changes. It may be called with
// nothing running.
void FakeInputReceiver::stopFlood()
{
    m_stopFlood = true;
    if (m_flood.joinable()) {
        m_flood.join();
    }
}

void FakeInputReceiver::closeClient()
{
    // Comes first because the thread's duplicate descriptor would keep the connection open after
    // the abort.
    stopFlood();
    if (m_client) {
        m_client->abort();
        delete m_client;
        m_client = nullptr;
    }
}

QByteArray FakeInputReceiver::pointerMessage(uint8_t type, uint8_t action, uint16_t x, uint16_t y,
                                             uint16_t amount)
{
    // x = 300 (0x012C) goes out as 01 2C.
    const char bytes[8] = {char(type),   char(action),   char(x >> 8),      char(x & 0xFF),
                           char(y >> 8), char(y & 0xFF), char(amount >> 8), char(amount & 0xFF)};
    return QByteArray(bytes, 8);
}

QByteArray FakeInputReceiver::mouseMessage(uint8_t action, uint16_t x, uint16_t y, uint16_t amount)
{
    // Low byte first, the reverse of pointerMessage(): x = 300 goes out as 2C 01.
    const char bytes[8] = {6,
                           char(action),
                           char(x & 0xFF),
                           char(x >> 8),
                           char(y & 0xFF),
                           char(y >> 8),
                           char(amount & 0xFF),
                           char(amount >> 8)};
    return QByteArray(bytes, 8);
}

QByteArray FakeInputReceiver::codeMessage(uint8_t type, bool down, uint32_t code)
{
    // Bytes 2 and 3 stay zero; code 0x1B fills bytes 4 to 7 as 00 00 00 1B.
    const char bytes[8] = {char(type),       char(down ? 1 : 0), 0,         0, char(code >> 24),
                           char(code >> 16), char(code >> 8),    char(code)};
    return QByteArray(bytes, 8);
}
