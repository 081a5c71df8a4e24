#pragma once

#include "core/socketchunks.h"
#include "core/unaskedbyteslog.h"
#include "session/stopmirrorscan.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;

// The receiver's state-message channel for one casting session. The receiver
// writes unframed text; the only message acted on is "STOP_MIRROR", which
// clears mirrorActive (once, never set again). The client writes nothing.
//
// Thread: constructed and destroyed on the owner's (GUI) thread; the socket
// and the slots live on the object's own thread. mirrorActive is written by
// that thread and polled by the owner. A refused or lost connection is
// neither reported nor retried: mirrorActive then stays 1.
//
// The text is read in pieces of at most kPieceBytes (the socket buffers no
// more), each scanned and handed on; the log shows the first bytes of a few
// pieces a second and counts the rest, so a receiver that writes without end
// costs neither memory nor the log.
class MirrorStateManager : public QObject
{
    Q_OBJECT
public:
    // Connects to the receiver's state port from the port table.
    explicit MirrorStateManager(const QString &receiverIp);
    // Same with an explicit port (tools and tests).
    MirrorStateManager(const QString &receiverIp, int port);
    ~MirrorStateManager() override;

    static constexpr int kPieceBytes = SocketChunks::kChunkBytes;

    std::atomic<int> mirrorActive{1};

    int port() const { return m_port; }

signals:
    void SignalStateMessag(const QString &text);

public slots:
    void getMessage();
    void dealStateMessage(const QString &text);

private slots:
    void openConnection();

private:
    void start();

    QString m_receiverIp;
    int m_port = 0;
    QThread m_thread;
    QTcpSocket *m_socket = nullptr; // lives on m_thread
    StopMirrorScan m_scan;
    UnaskedBytesLog m_received{"Receive command: "};
};
