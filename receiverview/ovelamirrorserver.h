#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class MirrorHandler;
class OvelaMirrorManager;

// The cross-network stream client, owned by the return-stream hub: while a
// return stream across networks is wanted, it connects to the receiver's
// port 51035 and hands what arrives to the hub's entries. At most one client
// runs; startClient() always replaces it. Called on the hub's thread.
class OvelaMirrorServer : public QObject
{
    Q_OBJECT
public:
    explicit OvelaMirrorServer(QObject *parent = nullptr);
    ~OvelaMirrorServer() override;

    void startClient(const QString &host);
    void stopClient();

    // Where the client connects and how long it waits (tests).
    void setEndpoint(quint16 port, int waitMs);

    // What the hub asked for so far.
    struct Record {
        int starts = 0;
        int stops = 0;
        QString lastHost;
        bool isRunning = false;
    };
    Record record() const;

private:
    void dropClient();

    std::unique_ptr<MirrorHandler> m_handler;
    std::unique_ptr<OvelaMirrorManager> m_manager;
    quint16 m_port;
    int m_waitMs;
    mutable QMutex m_mutex;
    Record m_record;
};
