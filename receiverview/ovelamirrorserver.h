#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

// The cross-network stream client, owned by the return-stream hub. The
// client is not built yet: startClient() and stopClient() log and keep a
// record of the calls (what the hub asked for), and no stream comes in.
// Any thread.
class OvelaMirrorServer : public QObject
{
    Q_OBJECT
public:
    explicit OvelaMirrorServer(QObject *parent = nullptr);

    void startClient(const QString &host);
    void stopClient();

    struct Record {
        int starts = 0;
        int stops = 0;
        QString lastHost;
        bool isRunning = false;
    };
    Record record() const;

private:
    mutable QMutex m_mutex;
    Record m_record;
};
