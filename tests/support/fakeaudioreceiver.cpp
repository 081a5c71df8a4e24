/*
 * Plays the receiving end of a UDP audio stream: bind() opens the socket, then receive() splits
 * each datagram into header fields and payload. The socket stays blocking, so receive() polls
 * before it reads and drain() asks for no waiting on each call.
 */
#include "tests/support/fakeaudioreceiver.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeAudioReceiver::~FakeAudioReceiver()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool FakeAudioReceiver::bind(const QString &address, uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return false;
    }
    // Asks for a large queue, so that a burst sent while the test is not reading is less likely to
    // be dropped.
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        return false;
    }
    // Reads the port back, since for port 0 the system has picked one.
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    return true;
}

std::vector<FakeAudioReceiver::Datagram> FakeAudioReceiver::receive(size_t count, int timeoutMs)
{
    std::vector<Datagram> result;
    QElapsedTimer timer;
    timer.start();
    uint8_t buffer[65536];
    while (result.size() < count && timer.elapsed() < timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        // At least 1 ms: a negative timeout would make poll() wait without end.
        if (::poll(&p, 1, int(std::max<qint64>(1, timeoutMs - timer.elapsed()))) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // Drops errors and datagrams too short for the header; they do not count.
        if (n < 12) {
            continue;
        }
        Datagram d;
        d.size = int(n);
        d.byte0 = buffer[0];
        d.byte1 = buffer[1];
        // Big-endian: bytes 1 and 2 give 258.
        d.sequence = uint16_t((buffer[2] << 8) | buffer[3]);
        d.tickMs = (uint32_t(buffer[4]) << 24) | (uint32_t(buffer[5]) << 16) |
                   (uint32_t(buffer[6]) << 8) | buffer[7];
        d.tail = QByteArray(reinterpret_cast<const char *>(buffer + 8), 4);
        d.payload = QByteArray(reinterpret_cast<const char *>(buffer + 12), int(n - 12));
        result.push_back(d);
    }
    return result;
}

void FakeAudioReceiver::drain()
{
    uint8_t buffer[65536];
    while (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}
