/*
 * The receive thread waits on the three sockets, handles at most one datagram per pass, then
 * applies the changes that other threads have left under m_stateLock. Data packets go into the
 * ring, which is then drained into audio_data. Resent packets from the control socket only enter
 * the ring, and their payloads leave it when the next accepted data packet drains it. While the
 * thread runs, it alone uses the ring and m_session, so neither needs the lock; stop() touches the
 * ring only after the join.
 */
#include "receiverview/airplay/rtpaudioreceiver.h"

#include "core/loghub.h"
#include "core/threadname.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace
{
// The longest a pass waits without traffic, so a stop or a pending change is noticed even when no
// datagram arrives.
constexpr int kPassWaitMs = 5;
// Size of the one receive buffer; recvfrom cuts off whatever a longer datagram has beyond it.
constexpr int kDatagramBytes = 32768;
// Compared after the top bit of the packet's second byte is masked off, so 0x56 and 0xD6 both
// match.
constexpr uint8_t kResentPacket = 0x56;

// A UDP socket on every address (or the given one) and a port the system
// picks; its port is written back.
SocketFd openUdp(const std::string &address, uint16_t *port)
{
    // Every failure in here returns an invalid SocketFd and leaves *port untouched.
    SocketFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid()) {
        return SocketFd();
    }
    const int reuse = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // sin_port stays 0 from this initialization, which is what makes bind pick a free port.
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    // A text that is not a dotted quad fails the call instead of falling back to every address.
    if (!address.empty() && ::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) {
        return SocketFd();
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&bound), sizeof bound) != 0) {
        return SocketFd();
    }
    // The port chosen by bind is known only to the system until getsockname writes it into
    // `bound`, in network order.
    socklen_t length = sizeof bound;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&bound), &length) != 0) {
        return SocketFd();
    }
    *port = ntohs(bound.sin_port);
    return socket;
}
} // namespace

RtpAudioReceiver::RtpAudioReceiver(const DadOzerCallbacks &callbacks, int selector, uint32_t peer,
                                   const std::string &bindAddress)
    : m_callbacks(callbacks), m_selector(selector), m_peer(peer), m_bindAddress(bindAddress),
      m_ring(selector)
{
}

RtpAudioReceiver::~RtpAudioReceiver()
{
    // Destroying a std::thread that is still joinable would terminate the process, so the join has
    // to come before the members go.
    stop();
}

bool RtpAudioReceiver::start(uint16_t remoteControlPort, uint16_t remoteTimingPort)
{
    // Held to the end, so the new thread cannot get through its first applyPending() before
    // start() has returned.
    std::lock_guard<std::mutex> guard(m_stateLock);
    // m_joined is false from a start until stop() has cleaned up. A start while running returns
    // true and keeps the ports; one in the middle of a stop returns false and opens nothing.
    if (m_running || !m_joined) {
        return m_running;
    }
    m_remoteControlPort = remoteControlPort;
    m_remoteTimingPort = remoteTimingPort;
    uint16_t control = 0, timing = 0, data = 0;
    SocketFd controlSocket = openUdp(m_bindAddress, &control);
    // Each socket is tried only when the one before it is valid, so testing the last one covers
    // all three.
    SocketFd timingSocket = controlSocket.isValid() ? openUdp(m_bindAddress, &timing) : SocketFd();
    SocketFd dataSocket = timingSocket.isValid() ? openUdp(m_bindAddress, &data) : SocketFd();
    if (!dataSocket.isValid()) {
        LOG_ERROR() << "raop_rtp: could not initialize the audio sockets:" << std::strerror(errno);
        return false;
    }
    // The members change only once all three sockets are open, and before the thread exists,
    // because run() reads them without the lock.
    m_controlSocket = std::move(controlSocket);
    m_timingSocket = std::move(timingSocket);
    m_dataSocket = std::move(dataSocket);
    m_controlPort = control;
    m_timingPort = timing;
    m_dataPort = data;
    m_running = true;
    m_joined = false;
    try {
        m_thread = std::thread(&RtpAudioReceiver::run, this);
    } catch (const std::system_error &) {
        // std::thread throws when the system cannot create a thread. The state goes back to
        // stopped, so a later start() can try again.
        m_running = false;
        m_joined = true;
        m_controlSocket.reset();
        m_timingSocket.reset();
        m_dataSocket.reset();
        m_controlPort = m_timingPort = m_dataPort = 0;
        return false;
    }
    return true;
}

void RtpAudioReceiver::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        // Only the caller that clears m_running goes on to the join, so the thread is joined once
        // per start.
        if (!m_running || m_joined) {
            return;
        }
        m_running = false;
    }
    // Released first: the thread takes the lock at the end of every pass.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // With the thread gone, the sockets and the ring can be changed without the lock. Resetting
    // the ring keeps packets of this run out of the next one.
    m_controlSocket.reset();
    m_timingSocket.reset();
    m_dataSocket.reset();
    m_ring.reset();
    std::lock_guard<std::mutex> guard(m_stateLock);
    // Set last, because it permits a new start(), which would otherwise meet sockets that are
    // still being closed.
    m_joined = true;
}

bool RtpAudioReceiver::isRunning() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_running;
}

void RtpAudioReceiver::setVolume(float volume)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_volume = volume;
    m_volumeChanged = true;
}

void RtpAudioReceiver::flush(std::optional<uint16_t> sequence)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    // The flag is separate from the number because a flush without a sequence is a valid request
    // too.
    m_flushPending = true;
    m_flushSequence = sequence;
}

void RtpAudioReceiver::setMetadata(const char *data, int length)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    // QByteArray copies the bytes, so the caller's buffer is not needed afterwards. An empty array
    // still counts as a pending change.
    m_metadata = QByteArray(data, length);
}

void RtpAudioReceiver::setCoverArt(const char *data, int length)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_coverArt = QByteArray(data, length);
}

bool RtpAudioReceiver::acceptSource(const sockaddr_in &source) const
{
    // Both words are in network order and compare directly. The source port plays no part.
    return m_peer == 0 || source.sin_addr.s_addr == m_peer;
}

void RtpAudioReceiver::run()
{
    nameCurrentThread("kv-recv-audio");
    // The session is created, used and destroyed on this thread; without audio_init it stays null.
    m_session = m_callbacks.audio_init ? m_callbacks.audio_init(m_callbacks.context, 16, 2, 44100)
                                       : nullptr;
    std::vector<uint8_t> buffer(kDatagramBytes);
    for (;;) {
        pollfd watched[3] = {{m_controlSocket.get(), POLLIN, 0},
                             {m_timingSocket.get(), POLLIN, 0},
                             {m_dataSocket.get(), POLLIN, 0}};
        const int ready = ::poll(watched, 3, kPassWaitMs);
        // An interrupted poll skips the socket branches below but still reaches applyPending().
        if (ready < 0 && errno != EINTR) {
            break;
        }
        sockaddr_in source = {};
        socklen_t sourceLength = sizeof source;
        // One socket is served per pass: control first, then data, then timing. What waits on the
        // others makes the next poll return at once.
        if (ready > 0 && watched[0].revents != 0) {
            // MSG_DONTWAIT matters because revents can also report an error, or the datagram may
            // be gone; the call then returns -1 instead of blocking the thread.
            const ssize_t n =
                ::recvfrom(m_controlSocket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr *>(&source), &sourceLength);
            // A resent packet carries the original behind 4 bytes of its own.
            if (n >= 12 && acceptSource(source) && (buffer[1] & 0x7F) == kResentPacket) {
                // A datagram of 1000 bytes puts the 996 bytes from offset 4 into the ring.
                m_ring.put(buffer.data() + 4, int(n) - 4);
            }
        } else if (ready > 0 && watched[2].revents != 0) {
            const ssize_t n =
                ::recvfrom(m_dataSocket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr *>(&source), &sourceLength);
            // 12 bytes is the fixed RTP header. The signed comparison also turns away the -1 of a
            // failed receive.
            if (n >= 12 && acceptSource(source)) {
                char remoteIp[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &source.sin_addr, remoteIp, sizeof remoteIp);
                m_ring.put(buffer.data(), int(n));
                int length = 0;
                // One packet can release several payloads when it closes a gap, or none while an
                // earlier one is missing.
                while (const uint8_t *audio = m_ring.take(&length)) {
                    m_callbacks.audio_data(m_callbacks.context, m_session, remoteIp,
                                           reinterpret_cast<const char *>(audio), length,
                                           m_selector);
                }
            }
        } else if (ready > 0 && watched[1].revents != 0) {
            // The timing port is never reported: drain what arrives anyway.
            ::recv(m_timingSocket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        }
        // Runs after timeouts too, and returns false once stop() has cleared m_running.
        if (!applyPending()) {
            break;
        }
    }
    if (m_callbacks.audio_destroy) {
        m_callbacks.audio_destroy(m_callbacks.context, m_session);
    }
}

bool RtpAudioReceiver::applyPending()
{
    bool volumeChanged = false;
    float volume = 0;
    bool flushPending = false;
    std::optional<uint16_t> flushSequence;
    std::optional<QByteArray> metadata;
    std::optional<QByteArray> coverArt;
    {
        // Everything pending is taken in one short locked step and the callbacks run after it, so
        // a slow callback does not hold up the setters, and one that calls a setter does not
        // deadlock.
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (!m_running) {
            return false;
        }
        volumeChanged = std::exchange(m_volumeChanged, false);
        volume = m_volume;
        flushPending = std::exchange(m_flushPending, false);
        // May be left from an earlier flush; it is looked at only when flushPending is set.
        flushSequence = m_flushSequence;
        // Swapping with an empty optional takes the value without copying its bytes and leaves
        // nothing pending.
        metadata.swap(m_metadata);
        coverArt.swap(m_coverArt);
    }
    if (volumeChanged && m_callbacks.audio_set_volume) {
        m_callbacks.audio_set_volume(m_callbacks.context, m_session, volume);
    }
    // The ring is reset before audio_flush, and both happen on this thread, so no audio_data call
    // can fall between them.
    if (flushPending) {
        if (flushSequence) {
            m_ring.reset(*flushSequence);
        } else {
            m_ring.reset();
        }
        if (m_callbacks.audio_flush) {
            m_callbacks.audio_flush(m_callbacks.context, m_session);
        }
    }
    if (metadata && m_callbacks.audio_set_metadata) {
        m_callbacks.audio_set_metadata(m_callbacks.context, m_session, metadata->constData(),
                                       metadata->size());
    }
    if (coverArt && m_callbacks.audio_set_coverart) {
        m_callbacks.audio_set_coverart(m_callbacks.context, m_session, coverArt->constData(),
                                       coverArt->size());
    }
    return true;
}
