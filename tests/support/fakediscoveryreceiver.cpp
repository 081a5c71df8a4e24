/*
 * Plays a discovery receiver with plain UDP sockets: start() binds them and launches a thread that
 * runs serve(), which polls the probe sockets and the multicast group socket. What arrives is
 * recorded under m_mutex and announced through m_changed, which the waitFor methods block on from
 * the test's thread. Replies and announcements leave through two further sockets whose fixed
 * source addresses tell them apart. The descriptors are not locked: they are set before the thread
 * starts and closed after it is joined, so start() and stop() must not overlap with the sending
 * methods. The static builders at the end only assemble bytes.
 */
#include "tests/support/fakediscoveryreceiver.h"

#include "discovery/discoveryconstants.h"

#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

// Upper bound on one poll() wait, and so roughly on how long stop() waits for the thread to see
// m_stop.
constexpr int kPollMs = 50;

// QHostAddress yields the IPv4 address in host byte order, so both address and port are swapped to
// network order here.
sockaddr_in socketAddress(const QHostAddress &address, quint16 port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address.toIPv4Address());
    return socketAddress;
}

// Reads errno, so call it right after the failing call; a close() in between could replace the
// reason.
QString lastError(const char *what, const QHostAddress &address, quint16 port)
{
    return QStringLiteral("%1 %2:%3: %4")
        .arg(QLatin1String(what), address.toString(), QString::number(port),
             QString::fromLocal8Bit(std::strerror(errno)));
}

// A UDP socket bound to address:port (SO_REUSEADDR), or -1 with error set.
int boundSocket(const QHostAddress &address, quint16 port, QString *error)
{
    // Close-on-exec keeps the descriptor out of child processes, which would otherwise hold the
    // port after this side closed it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = lastError("socket", address, port);
        return -1;
    }
    // Has to be set before bind(). On Linux, UDP sockets that all set it can share a port, which
    // matters for the multicast DNS port that the client may bind too.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in local = socketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        *error = lastError("bind", address, port);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendTo(int fd, const QByteArray &bytes, const QHostAddress &address, quint16 port)
{
    // Lets callers pass on a failed boundSocket() result unchecked; they simply get false.
    if (fd < 0) {
        return false;
    }
    const sockaddr_in to = socketAddress(address, port);
    // True means that the kernel took the whole datagram, not that anyone received it.
    return ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                    reinterpret_cast<const sockaddr *>(&to), sizeof(to)) == qint64(bytes.size());
}

// High byte first, as DNS wants it: 0x8400 goes out as 84 00.
void appendU16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

// Writes a DNS name: a length byte before each label and a zero byte at the end, so "_tcp" becomes
// 04 and its four characters. Labels must be 1 to 63 bytes long; nothing here checks that.
void appendLabels(QByteArray &out, const QList<QByteArray> &labels)
{
    for (const QByteArray &label : labels) {
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
}

} // namespace

QHostAddress FakeDiscoveryReceiver::replyAddress()
{
    return QHostAddress(QStringLiteral("127.0.0.5"));
}

QHostAddress FakeDiscoveryReceiver::announceAddress()
{
    return QHostAddress(QStringLiteral("127.0.0.7"));
}

FakeDiscoveryReceiver::FakeDiscoveryReceiver(const QList<QHostAddress> &probeAddresses)
    : m_probeAddresses(probeAddresses)
{
}

FakeDiscoveryReceiver::~FakeDiscoveryReceiver()
{
    stop();
}

// Leaves no socket open on failure. After a successful start, call stop() before starting again:
// assigning to a thread that is still joinable ends the process.
bool FakeDiscoveryReceiver::start()
{
    for (const QHostAddress &address : m_probeAddresses) {
        const int fd = boundSocket(address, DiscoveryConstants::kDiscoveryPort, &m_error);
        if (fd < 0) {
            closeAll();
            return false;
        }
        // Appended in the order of m_probeAddresses, since serve() uses one index for both lists.
        m_probeSockets.append(fd);
    }
    // Port 0 lets the kernel choose, as only the source address matters to the receiving side. The
    // three results are checked together below; boundSocket() writes m_error only when it fails,
    // so a later success does not wipe the reason.
    m_replySocket = boundSocket(replyAddress(), 0, &m_error);
    m_announceSocket = boundSocket(announceAddress(), 0, &m_error);
    const QHostAddress group(QLatin1String(DiscoveryConstants::kMdnsGroupIpv4));
    m_groupSocket =
        boundSocket(QHostAddress(QHostAddress::AnyIPv4), DiscoveryConstants::kMdnsPort, &m_error);
    if (m_replySocket < 0 || m_announceSocket < 0 || m_groupSocket < 0) {
        closeAll();
        return false;
    }
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(group.toIPv4Address());
    // With no interface named, the kernel picks one by its routes, so the test's namespace needs a
    // route that covers the group.
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(m_groupSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership,
                     sizeof(membership)) != 0) {
        m_error = lastError("IP_ADD_MEMBERSHIP", group, DiscoveryConstants::kMdnsPort);
        closeAll();
        return false;
    }
    // Multicast loopback delivers announcements to group members on this same host, the client
    // among them. It also brings them back to m_groupSocket, which is why serve() filters by
    // sender.
    const int on = 1;
    ::setsockopt(m_announceSocket, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof(on));
    ::setsockopt(m_replySocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    // stop() leaves the flag set, so it is cleared before the thread exists; otherwise a restarted
    // serve() would return at once.
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void FakeDiscoveryReceiver::stop()
{
    // Flag, join, then close: a descriptor closed while serve() still polls it could be reused for
    // something else. Calling this twice, or without a start, does no harm.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    closeAll();
}

void FakeDiscoveryReceiver::closeAll()
{
    for (int fd : m_probeSockets) {
        ::close(fd);
    }
    m_probeSockets.clear();
    // Resetting to -1 keeps a second call from closing a number that by then belongs to another
    // file.
    for (int *fd : {&m_replySocket, &m_announceSocket, &m_groupSocket}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void FakeDiscoveryReceiver::serve()
{
    std::vector<pollfd> fds;
    // Probe sockets come first and the group socket last, so an index below m_probeSockets.size()
    // means a probe.
    for (int fd : m_probeSockets) {
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
    fds.push_back(pollfd{m_groupSocket, POLLIN, 0});
    // Larger than the biggest UDP payload, so no datagram is cut short.
    char buffer[65536];
    while (!m_stop) {
        // A timeout and an interrupted poll() both go back to the m_stop check.
        if (::poll(fds.data(), nfds_t(fds.size()), kPollMs) <= 0) {
            continue;
        }
        for (int i = 0; i < int(fds.size()); ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            // poll() may report a datagram that the kernel then discards; without MSG_DONTWAIT the
            // read could block and stop() would hang in join().
            const ssize_t read = ::recvfrom(fds[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (read < 0) {
                continue;
            }
            const QByteArray bytes(buffer, int(read));
            const bool isProbe = i < m_probeSockets.size();
            // Held over recording and replying, so a test that has seen the reply also finds its
            // probe in probes().
            std::lock_guard<std::mutex> lock(m_mutex);
            if (isProbe) {
                m_probes.append(Probe{m_probeAddresses.at(i), bytes});
                if (!m_reply.isEmpty()) {
                    sendTo(m_replySocket, m_reply, QHostAddress(QHostAddress::LocalHost),
                           DiscoveryConstants::kDiscoveryPort);
                }
            } else {
                const QHostAddress sender(ntohl(from.sin_addr.s_addr));
                // The top bit of the third header byte marks a DNS response: flags 0x8400 give
                // 0x84 & 0x80, which is set, while a query with flags 0 gives none. The size check
                // comes first so that a short datagram is not read past its end.
                const bool isResponse = bytes.size() >= 4 && (quint8(bytes[2]) & 0x80);
                if (isResponse && sender != announceAddress()) {
                    m_responses.append(bytes);
                }
            }
            m_changed.notify_all();
        }
    }
}

void FakeDiscoveryReceiver::setReply(const QByteArray &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply;
}

QList<FakeDiscoveryReceiver::Probe> FakeDiscoveryReceiver::probes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_probes;
}

int FakeDiscoveryReceiver::probeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_probes.size();
}

// Counts from construction on, as the list is not cleared, so to wait for a further probe pass
// probeCount() + 1. The condition is checked before waiting and once more at the timeout.
bool FakeDiscoveryReceiver::waitForProbes(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_probes.size() >= count; });
}

bool FakeDiscoveryReceiver::sendReply(const QByteArray &payload) const
{
    return sendTo(m_replySocket, payload, QHostAddress(QHostAddress::LocalHost),
                  DiscoveryConstants::kDiscoveryPort);
}

bool FakeDiscoveryReceiver::sendReplyFrom(const QHostAddress &from, const QByteArray &payload)
{
    // The error text stays local because the method is static; a failed bind shows only as false.
    QString error;
    const int fd = boundSocket(from, 0, &error);
    const bool sent = sendTo(fd, payload, QHostAddress(QHostAddress::LocalHost),
                             DiscoveryConstants::kDiscoveryPort);
    if (fd >= 0) {
        ::close(fd);
    }
    return sent;
}

// Sent from announceAddress(), the sender that serve() leaves out, so these datagrams do not turn
// up in mdnsResponses().
bool FakeDiscoveryReceiver::sendMdns(const QByteArray &datagram) const
{
    return sendTo(m_announceSocket, datagram,
                  QHostAddress(QLatin1String(DiscoveryConstants::kMdnsGroupIpv4)),
                  DiscoveryConstants::kMdnsPort);
}

QList<QByteArray> FakeDiscoveryReceiver::mdnsResponses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_responses;
}

bool FakeDiscoveryReceiver::waitForMdnsResponses(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_responses.size() >= count; });
}

// The feature is lower-case hex without padding: 255 gives "sn=0xff".
QByteArray FakeDiscoveryReceiver::replyText(const QByteArray &name, quint32 feature)
{
    return "Zirvolith516:" + name + ":8121:25123:56789:sn=0x" + QByteArray::number(feature, 16) +
           ":8";
}

QByteArray FakeDiscoveryReceiver::raopAnnouncement(const QByteArray &instanceLabel, bool withMarker)
{
    QByteArray out;
    // DNS header: ID 0, flags for an authoritative response, then no question, one answer, and no
    // authority or additional records.
    for (quint16 field : {0, 0x8400, 0, 1, 0, 0}) {
        appendU16(out, field);
    }
    appendLabels(out, {instanceLabel, "_raop", "_tcp", "local"});
    // Without the marker the record stays well formed: "mk=" plus 64 characters makes 67 bytes of
    // text.
    const QByteArray text =
        "mk=" +
        (withMarker ? QByteArray(DiscoveryConstants::kReceiverFamilyMarker) : QByteArray(64, '0'));
    appendU16(out, 16);     // TXT
    appendU16(out, 0x8001); // IN, cache flush
    // The TTL is a 32-bit field, written as its high and low halves.
    appendU16(out, 0);      // TTL 4500 s
    appendU16(out, 4500);
    // The record's data is one length byte plus the text, so 67 bytes of text give a data length
    // of 68. The single length byte limits the text to 255.
    appendU16(out, quint16(text.size() + 1));
    out.append(char(text.size()));
    out.append(text);
    return out;
}

QByteArray FakeDiscoveryReceiver::hostQuery(quint16 id, const QByteArray &host,
                                            const QByteArray &domain)
{
    QByteArray out;
    // Only the question count is 1. A question ends after type and class, with no TTL or data as
    // in raopAnnouncement().
    for (quint16 field : {id, quint16(0), quint16(1), quint16(0), quint16(0), quint16(0)}) {
        appendU16(out, field);
    }
    appendLabels(out, {host, domain});
    appendU16(out, 1); // A
    appendU16(out, 1); // IN
    return out;
}
