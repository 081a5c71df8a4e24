#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

// The outcome of one echo, shaped after the system's echo reply record: the
// call either brought a reply (`replied`, with its status, 0 for success,
// and the round trip in milliseconds) or failed (`error` holds the errno;
// ETIMEDOUT when nothing answered within the time-out).
struct IcmpEchoResult {
    bool replied = false;
    uint32_t status = 0;
    int roundTripMs = 0;
    int error = 0;
};

// Sends ICMP echo requests and waits for their replies. An object is used by
// one thread at a time; sendEcho() blocks that thread for at most the
// time-out it is given. Nothing is logged here: the caller logs the codes.
class IcmpEcho
{
public:
    IcmpEcho() = default;
    virtual ~IcmpEcho();
    IcmpEcho(const IcmpEcho &) = delete;
    IcmpEcho &operator=(const IcmpEcho &) = delete;

    // One request carrying `payload` to `target` (IPv4, host order).
    virtual IcmpEchoResult sendEcho(uint32_t target, const QByteArray &payload, int timeoutMs) = 0;

    // An echo requester: the socket one unless a test put its own factory.
    // nullptr, with the errno in *error, when none can be opened.
    static std::unique_ptr<IcmpEcho> create(int *error);
    using Factory = std::function<std::unique_ptr<IcmpEcho>(int *error)>;
    // Tests: the factory to use; an empty one restores the socket back end.
    static void setFactory(Factory factory);
};

// The Linux back end. It prefers an ICMP datagram socket, which needs no
// privilege where net.ipv4.ping_group_range admits one of the user's groups;
// the kernel then fills in the identifier (the socket's port) and hands back
// only the replies that carry it, without their IP header. When that socket
// is refused it takes a raw ICMP socket (root or CAP_NET_RAW), which sees
// every ICMP datagram of the host behind its IP header: our own requests on
// loopback and other programs' replies are skipped, and they do not extend
// the time-out.
class SocketIcmpEcho : public IcmpEcho
{
public:
    enum class Kind { Datagram, Raw };

    // nullptr, with the errno of the raw attempt in *error, when neither
    // socket can be made.
    static std::unique_ptr<SocketIcmpEcho> open(int *error);
    ~SocketIcmpEcho() override;

    Kind kind() const { return m_kind; }
    IcmpEchoResult sendEcho(uint32_t target, const QByteArray &payload, int timeoutMs) override;

private:
    SocketIcmpEcho(int fd, Kind kind, uint16_t identifier);
    // The identifier that replies carry: ours on a raw socket, the bound
    // port on a datagram socket (known once the first request is sent).
    bool replyIdentifier(uint16_t *identifier) const;

    int m_fd = -1;
    Kind m_kind;
    uint16_t m_identifier = 0;
    uint16_t m_sequence = 0;
};
