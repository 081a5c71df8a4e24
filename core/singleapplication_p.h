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

    // The caller holds the block's lock (BlockLock in the source). Serves
    // the key unless someone listens on its socket, or the socket cannot be
    // made (said once); true when this copy serves now.
    bool becomePrimary(bool resetCount);
    // Closes the server and marks the block: later starts no longer take
    // this copy for a running one. Takes the lock itself.
    void stopServing();
    void openPrimaryChannel(int timeoutMs, char type);
    InstanceBlock readBlock() const;
    void writeBlock(const InstanceBlock &block);
    // A block that cannot be written (a full folder) is said once and let
    // go: the guard goes on without it, as without a block at all.
    void dropBlock();

    InstanceBlockFile memory;
    SingleApplication *q;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = 0;
    QString instanceKey;
    int options = 0;
    bool socketFailureSaid = false;
    bool blockFailureSaid = false;
    // The last connection attempt met a primary that did not take it from
    // its full queue within the wait.
    bool queueStayedFull = false;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    // Raises the message and tells its sender that it was taken.
    void handOn(QLocalSocket *client, quint32 instanceId, const QByteArray &bytes);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);
};
