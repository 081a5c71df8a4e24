#pragma once

#include <QAbstractSocket>
#include <QString>
#include <QThread>

#include <atomic>

class ChannelReader;
class MirrorHandler;
class QTcpSocket;
class QTimer;

// The cross-network stream client's connection: on its own thread and
// event loop it connects to the receiver's port (51035), reads what comes
// into the handler and never writes. It reads through a ChannelReader, one
// chunk a pass with the rest left in the kernel, so that a receiver that
// writes without end neither grows the socket's buffer nor holds the
// thread's stop. A lost or failed connection is tried
// again every wait (3000 ms); each connect waits up to that long too.
// Destruction stops the thread and returns once it has ended.
class OvelaMirrorManager : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 51035;
    static constexpr int kDefaultWaitMs = 3000;

    OvelaMirrorManager(const QString &host, MirrorHandler *handler, quint16 port = kDefaultPort,
                       int waitMs = kDefaultWaitMs);
    ~OvelaMirrorManager() override;

private slots:
    // One chunk of the stream, as the reader took it.
    void getMessage(const QByteArray &bytes);
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketDisconnected();
    void reconnect();

protected:
    void run() override;

private:
    bool connectOnce();
    void startReconnectTimer();

    QTcpSocket *m_socket = nullptr;
    ChannelReader *m_reader = nullptr;
    QString m_host;
    quint16 m_port;
    int m_waitMs;
    QTimer *m_reconnectTimer = nullptr;
    std::atomic<MirrorHandler *> m_handler;
    std::atomic<bool> m_stopping{false};
};
