/*
 * Keeps a TCP connection to the receiver on a worker thread and scans the text that arrives for
 * the stop message. The constructor starts the thread, whose started signal runs openConnection;
 * from then on readyRead drives getMessage, which emits each piece as a signal that
 * dealStateMessage scans. The destructor tears the socket down on that same thread before joining
 * it.
 */
#include "session/mirrorstatemanager.h"

#include "connection/socketporttool.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/socketchunks.h"

#include <QTcpSocket>

MirrorStateManager::MirrorStateManager(const QString &receiverIp)
    : MirrorStateManager(receiverIp, socketPortTool::instance()->statePort())
{
}

MirrorStateManager::MirrorStateManager(const QString &receiverIp, int port)
    : m_receiverIp(receiverIp), m_port(port)
{
    m_thread.setObjectName(QStringLiteral("kv-state"));
    start();
    LOG_DEBUG() << "MirrorStateManager::MirrorStateManager"
                << "port" << m_port;
}

void MirrorStateManager::start()
{
    moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, this, &MirrorStateManager::openConnection);
    // Sender and receiver are the same object, so an emit from getMessage on the worker thread
    // calls the slot directly: each piece is scanned before the next one is read.
    connect(this, &MirrorStateManager::SignalStateMessag, this,
            &MirrorStateManager::dealStateMessage);
    m_thread.start(QThread::InheritPriority);
}

MirrorStateManager::~MirrorStateManager()
{
    // The socket belongs to the thread: close and delete it there, then end
    // the loop and join.
    if (m_thread.isRunning()) {
        // The blocking call returns once the socket is gone, so quit cannot overtake the cleanup.
        // It would deadlock if the destructor ran on m_thread itself.
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (m_socket != nullptr) {
                    m_socket->abort();
                    delete m_socket;
                    m_socket = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    LOG_DEBUG() << "MirrorStateManager thread stopped";
}

void MirrorStateManager::openConnection()
{
    m_socket = new QTcpSocket();
    SocketChunks::bound(m_socket);
    connect(m_socket, &QTcpSocket::readyRead, this, &MirrorStateManager::getMessage);
    const std::optional<QHostAddress> address = parseIpv4(m_receiverIp);
    // The range is checked before the cast to quint16 below, which would turn 65537 into port 1.
    if (!address || m_port < 1 || m_port > 65535) {
        LOG_WARN() << "MirrorStateManager: no usable receiver address or port" << m_receiverIp
                   << m_port;
        return;
    }
    m_socket->connectToHost(*address, quint16(m_port), QIODevice::ReadWrite);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
}

void MirrorStateManager::getMessage()
{
    while (m_socket != nullptr && m_socket->bytesAvailable() > 0) {
        const QByteArray piece = SocketChunks::take(m_socket);
        m_received.note(piece);
        emit SignalStateMessag(StopMirrorScan::textOf(piece));
    }
}

void MirrorStateManager::dealStateMessage(const QString &text)
{
    if (m_scan.feed(text)) {
        mirrorActive = 0;
    }
}
