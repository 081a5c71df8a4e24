#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The receiver's audio port: a UDP socket on a loopback address that
// collects the sender's datagrams and splits off their 12-byte header.
class FakeAudioReceiver
{
public:
    struct Datagram {
        uint8_t byte0 = 0;
        uint8_t byte1 = 0;
        uint16_t sequence = 0;
        uint32_t tickMs = 0;
        QByteArray tail; // bytes 8..11
        QByteArray payload;
        int size = 0;
    };

    FakeAudioReceiver() = default;
    ~FakeAudioReceiver();
    FakeAudioReceiver(const FakeAudioReceiver &) = delete;
    FakeAudioReceiver &operator=(const FakeAudioReceiver &) = delete;

    // Binds address:port (port 0 picks one); true on success.
    bool bind(const QString &address, uint16_t port = 0);
    uint16_t port() const { return m_port; }
    // Collects datagrams until count have arrived or timeoutMs have passed.
    std::vector<Datagram> receive(size_t count, int timeoutMs);
    // Drops whatever is queued.
    void drain();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
