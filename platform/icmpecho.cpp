/*
 * Sends an ICMP echo over a Linux socket and waits until the reply, a socket error or the deadline
 * ends the call. create() uses the installed factory if there is one, else SocketIcmpEcho::open(),
 * which tries a datagram socket before a raw one. The kind chosen there decides which identifier
 * sendEcho() expects and whether an IP header precedes the reply. The factory is shared behind a
 * mutex; the descriptor and sequence counter belong to each object, without a lock.
 */
#include "platform/icmpecho.h"

#include "platform/icmpechopacket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::mutex s_factoryMutex;
IcmpEcho::Factory s_factory;

// Raw sockets choose their identifier: one per socket, so that two
// requesters of this process never take each other's replies.
uint16_t nextRawIdentifier()
{
    // Starts at the low 16 bits of the process id and wraps from 65535 to 0.
    static std::atomic<uint16_t> next{uint16_t(getpid())};
    return next.fetch_add(1);
}

// Big enough for the longest IP header, the ICMP header and our payload;
// longer datagrams are somebody else's and may be cut.
constexpr size_t kReceiveBytes = 512;
} // namespace

IcmpEcho::~IcmpEcho() = default;

std::unique_ptr<IcmpEcho> IcmpEcho::create(int *error)
{
    {
        // The factory runs with the lock held, so it must not call create() or setFactory()
        // itself: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(s_factoryMutex);
        if (s_factory) {
            return s_factory(error);
        }
    }
    return SocketIcmpEcho::open(error);
}

void IcmpEcho::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(s_factoryMutex);
    s_factory = std::move(factory);
}

std::unique_ptr<SocketIcmpEcho> SocketIcmpEcho::open(int *error)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        return std::unique_ptr<SocketIcmpEcho>(new SocketIcmpEcho(fd, Kind::Datagram, 0));
    }
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        return std::unique_ptr<SocketIcmpEcho>(
            new SocketIcmpEcho(fd, Kind::Raw, nextRawIdentifier()));
    }
    if (error) {
        *error = errno;
    }
    return nullptr;
}

SocketIcmpEcho::SocketIcmpEcho(int fd, Kind kind, uint16_t identifier)
    : m_fd(fd), m_kind(kind), m_identifier(identifier)
{
}

SocketIcmpEcho::~SocketIcmpEcho()
{
    ::close(m_fd);
}

bool SocketIcmpEcho::replyIdentifier(uint16_t *identifier) const
{
    if (m_kind == Kind::Raw) {
        *identifier = m_identifier;
        return true;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    // On failure errno is left as it is for sendEcho() to report.
    if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0) {
        return false;
    }
    *identifier = ntohs(bound.sin_port);
    return true;
}

IcmpEchoResult SocketIcmpEcho::sendEcho(uint32_t target, const QByteArray &payload, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    IcmpEchoResult result;

    // Incremented first, so an object's first request carries 1; a late reply to the request
    // before it fails the sequence match.
    const uint16_t sequence = ++m_sequence;
    const QByteArray request = IcmpEchoPacket::buildRequest(m_identifier, sequence, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target);
    if (sendto(m_fd, request.constData(), size_t(request.size()), 0,
               reinterpret_cast<const sockaddr *>(&to), sizeof(to)) < 0) {
        result.error = errno;
        return result;
    }
    IcmpEchoPacket::Expectation expected;
    expected.target = target;
    expected.sequence = sequence;
    expected.withIpHeader = m_kind == Kind::Raw;
    // Kept after sendto(): before the first send a datagram socket may still have port 0, which
    // would match no reply.
    if (!replyIdentifier(&expected.identifier)) {
        result.error = errno;
        return result;
    }

    uint8_t buffer[kReceiveBytes];
    for (;;) {
        // Rounded up: with 0.4 ms left poll() waits 1 ms, whereas truncation to 0 would report the
        // time-out early.
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            result.error = ETIMEDOUT;
            return result;
        }
        pollfd waiting{m_fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, int(remaining.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            return result;
        }
        if (ready == 0) {
            continue; // the deadline check above ends the wait
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        // MSG_DONTWAIT keeps a readiness that proves false, such as a datagram dropped for a bad
        // checksum, from blocking past the deadline.
        const ssize_t received = recvfrom(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            // An ICMP error for our request (unreachable host or network).
            result.error = errno;
            return result;
        }
        // A datagram that does not match is dropped and the loop waits on: with 1000 ms allowed
        // and a stranger's reply at 300 ms, the next poll() gets about 700.
        if (IcmpEchoPacket::isAwaitedReply(buffer, size_t(received), ntohl(from.sin_addr.s_addr),
                                           expected)) {
            result.replied = true;
            result.status = 0;
            result.roundTripMs =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                        .count());
            return result;
        }
    }
}
