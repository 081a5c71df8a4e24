#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

class QTcpServer;
class QTcpSocket;

// The receiver's remote-input port for tests: accepts the client's
// connection and sends it 8-byte input messages. Used from the test's thread
// (blocking waits, bounded).
class FakeInputReceiver
{
public:
    FakeInputReceiver();
    ~FakeInputReceiver();

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    bool waitForClient(int timeoutMs);
    bool send(const QByteArray &bytes);
    void closeClient();

    // Writes `pattern` over and over to the client, as fast as it takes it,
    // on a thread of its own, until stopFlood(), the client's end or
    // `limitBytes` went out.
    void flood(const QByteArray &pattern, qint64 limitBytes = std::numeric_limits<qint64>::max());
    // Writes the pieces one by one, `perSecond` of them a second on the
    // clock, on the same thread as a flood (stopFlood() ends it early);
    // floodedBytes() counts what went out.
    void sendAtPace(const QList<QByteArray> &pieces, int perSecond);
    void stopFlood();
    qint64 floodedBytes() const { return m_floodedBytes.load(); }

    // Big-endian x, y, amount (types 2, 5, 102, 105).
    static QByteArray pointerMessage(uint8_t type, uint8_t action, uint16_t x, uint16_t y,
                                     uint16_t amount = 0);
    // Little-endian x, y, amount (type 6).
    static QByteArray mouseMessage(uint8_t action, uint16_t x, uint16_t y, uint16_t amount = 0);
    // A big-endian 32-bit code in bytes 4..7 (types 3, 4, 7).
    static QByteArray codeMessage(uint8_t type, bool down, uint32_t code);

private:
    std::unique_ptr<QTcpServer> m_server;
    QTcpSocket *m_client = nullptr;
    std::thread m_flood;
    std::atomic<bool> m_stopFlood{false};
    std::atomic<qint64> m_floodedBytes{0};
};
