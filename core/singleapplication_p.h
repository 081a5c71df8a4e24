#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QSharedMemory>

class SingleApplication;

// The 8-byte block shared by every copy.
struct InstanceBlock {
    quint8 primaryRunning;
    quint8 unused[3];
    quint32 secondaryCount; // little-endian on every platform we build for
};
static_assert(sizeof(InstanceBlock) == 8, "the shared block is 8 bytes");

class SingleApplicationPrivate : public QObject
{
    Q_OBJECT
public:
    SingleApplicationPrivate(SingleApplication *q, int options);
    ~SingleApplicationPrivate() override;

    void becomePrimary(bool resetCount);
    void openPrimaryChannel(int timeoutMs, char type);
    bool primaryAnswers(int timeoutMs);
    InstanceBlock *block() { return static_cast<InstanceBlock *>(memory.data()); }

    QSharedMemory memory;
    SingleApplication *q;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = 0;
    QString instanceKey;
    int options = 0;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);
};
