#include "localservers/localcommunicationreceiver.h"

#include "core/loghub.h"
#include "localservers/localstopmessage.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <memory>

#include <sys/socket.h>

namespace
{
constexpr int kPollMs = 100;
constexpr int kPausedPollMs = 20;

// The indexes of this PC's loopback interfaces ("lo"), and the first of them.
QList<int> loopbackIndexes(QString *firstName)
{
    QList<int> indexes;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack) && interface.index() > 0) {
            if (indexes.isEmpty()) {
                *firstName = interface.name();
            }
            indexes.append(interface.index());
        }
    }
    return indexes;
}

// Has the kernel hand the socket only what the loopback interface delivers,
// so that no datagram from the network even reaches its queue.
bool bindToDevice(const QUdpSocket &socket, const QString &name)
{
    const QByteArray device = name.toLocal8Bit();
    return !device.isEmpty() &&
           setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE,
                      device.constData(), socklen_t(device.size())) == 0;
}
} // namespace

LocalCommunicationReceiver::LocalCommunicationReceiver() : QThread(nullptr)
{
    setObjectName(QStringLiteral("kv-stop-listen"));
}

LocalCommunicationReceiver::~LocalCommunicationReceiver()
{
    stop();
}

void LocalCommunicationReceiver::startReceive()
{
    m_stopRequested = 0;
    m_running = 1;
    start(QThread::InheritPriority);
}

void LocalCommunicationReceiver::stop()
{
    m_stopRequested = 1;
    m_running = 0;
    wait();
}

void LocalCommunicationReceiver::handleStopMessage(const QVariantMap &message)
{
    Q_UNUSED(message)
    emit signalNotifyStatus(kExitRequestStatus);
}

void LocalCommunicationReceiver::handleDatagram(const QByteArray &datagram)
{
    const QStringList accepted = LocalStopMessage::handleDatagram(datagram);
    for (const QString &key : accepted) {
        if (key == QLatin1String("stopRunning")) {
            emit signalNotifyStatus(kExitRequestStatus);
        }
    }
}

void LocalCommunicationReceiver::run()
{
    auto socket = std::make_unique<QUdpSocket>();
    const bool bound = socket->bind(QHostAddress::Any, kPort,
                                    QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    if (!bound) {
        LOG_ERROR() << "LocalConmunicationReceiver::run"
                    << "cannot bind UDP port" << kPort << socket->errorString();
    }
    // Only what the loopback interface delivers comes from this PC: another
    // machine on the link can send from our own IPv6 or link-local address,
    // or from "::ffff:127.0.0.1", but its datagram arrives on another
    // interface. The kernel filters by the device where it may; each
    // datagram's interface is checked all the same, then its sender.
    QString loopbackName;
    const QList<int> loopback = loopbackIndexes(&loopbackName);
    if (bound && loopback.isEmpty()) {
        LOG_ERROR() << "LocalConmunicationReceiver::run"
                    << "no loopback interface: stop requests are not taken";
    } else if (bound && !bindToDevice(*socket, loopbackName)) {
        LOG_DEBUG() << "LocalConmunicationReceiver::run"
                    << "not bound to" << loopbackName
                    << ": datagrams are checked by their interface alone";
    }
    while (m_running && !m_stopRequested) {
        if (m_paused) {
            msleep(kPausedPollMs);
            continue;
        }
        while (bound && m_running && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid()) {
                break;
            }
            if (!loopback.contains(datagram.interfaceIndex()) ||
                !LocalStopMessage::isLocalSender(datagram.senderAddress(),
                                                 QNetworkInterface::allAddresses())) {
                continue;
            }
            handleDatagram(datagram.data());
        }
        msleep(kPollMs);
    }
}
