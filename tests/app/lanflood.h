#pragma once

// Hosts of a test's own network namespace that send to one UDP port of the
// program under test (127.0.0.1, or a multicast group): each of senders
// (IPv4 addresses of 127.0.0.0/8, a socket bound to each, all on
// kSenderPort) in turn, datagram(sender, serial) giving what it sends
// (serial counts every datagram of the flood), as fast as the kernel takes
// them, or a round of all senders every paceMs, spread over it as hosts that
// announce on their own clocks would be. A thread of its own sends until
// stop().

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

class LanFlood
{
public:
    using Datagram = std::function<QByteArray(int sender, quint64 serial)>;
    // Below the kernel's ephemeral range: a sender left to an ephemeral port
    // could take one the program binds on every address (48700, 48689) and
    // keep it from starting whole.
    static constexpr quint16 kSenderPort = 20000;

    // 127.0.x.y from first on, count of them.
    static std::vector<quint32> senders(quint32 first, int count)
    {
        std::vector<quint32> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(first + quint32(i));
        }
        return out;
    }

    LanFlood(quint16 port, const std::vector<quint32> &senders, Datagram datagram, int paceMs = 0,
             quint32 to = INADDR_LOOPBACK)
        : m_port(port), m_to(to), m_datagram(std::move(datagram)), m_paceMs(paceMs)
    {
        for (quint32 address : senders) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(address);
            from.sin_port = htons(kSenderPort);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0) {
                m_fds.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        m_ready = m_fds.size() == senders.size();
    }
    ~LanFlood()
    {
        stop();
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    LanFlood(const LanFlood &) = delete;
    LanFlood &operator=(const LanFlood &) = delete;

    bool isReady() const { return m_ready && !m_fds.empty(); }
    void start()
    {
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    qint64 sent() const { return m_sent; }

private:
    void run()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(m_to);
        quint64 serial = 0;
        const auto step = std::chrono::microseconds(qint64(m_paceMs) * 1000 /
                                                    qint64(qMax<size_t>(1, m_fds.size())));
        auto next = std::chrono::steady_clock::now();
        while (m_running) {
            for (size_t i = 0; i < m_fds.size() && m_running; ++i) {
                const QByteArray bytes = m_datagram(int(i), serial++);
                if (::sendto(m_fds[i], bytes.constData(), size_t(bytes.size()), 0,
                             reinterpret_cast<sockaddr *>(&to), sizeof to) > 0) {
                    ++m_sent;
                }
                if (m_paceMs > 0) {
                    next += step;
                    while (m_running && std::chrono::steady_clock::now() < next) {
                        std::this_thread::sleep_until(
                            qMin(next,
                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
                    }
                }
            }
        }
    }

    quint16 m_port = 0;
    quint32 m_to = INADDR_LOOPBACK;
    Datagram m_datagram;
    int m_paceMs = 0;
    std::vector<int> m_fds;
    bool m_ready = false;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<qint64> m_sent{0};
};
