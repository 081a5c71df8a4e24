#pragma once

#include "core/instanceblockfile.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

class SingleApplication;

// The 8-byte block shared by every copy (a file in the user's runtime
// folder, see InstanceBlockFile).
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

    // The caller holds the block's lock (BlockLock in the source).
    void becomePrimary(bool resetCount);
    // Closes the server and marks the block: later starts no longer take
    // this copy for a running one. Takes the lock itself.
    void stopServing();
    void openPrimaryChannel(int timeoutMs, char type);
    bool primaryAnswers(int timeoutMs);
    InstanceBlock readBlock() const;
    void writeBlock(const InstanceBlock &block);

    InstanceBlockFile memory;
    SingleApplication *q;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = 0;
    QString instanceKey;
    int options = 0;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    // Raises the message and tells its sender that it was taken.
    void handOn(QLocalSocket *client, quint32 instanceId, const QByteArray &bytes);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);
};
