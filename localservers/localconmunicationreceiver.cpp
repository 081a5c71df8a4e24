/*
 * Polls a UDP port on its own thread and turns stop requests into the exit status signal. run()
 * drops datagrams whose sender address is not this PC's and passes the rest to handleDatagram(),
 * which leaves the parsing to LocalStopMessage. startReceive() and stop() steer the loop through
 * flags.
 */
#include "localservers/localconmunicationreceiver.h"

#include "core/loghub.h"
#include "localservers/localstopmessage.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <memory>

namespace
{
constexpr int kPollMs = 100;
constexpr int kPausedPollMs = 20;
} // namespace

LocalConmunicationReceiver::LocalConmunicationReceiver() : QThread(nullptr)
{
    setObjectName(QStringLiteral("kv-stop-listen"));
}

LocalConmunicationReceiver::~LocalConmunicationReceiver()
{
    stop();
}

void LocalConmunicationReceiver::startReceive()
{
    m_stopRequested = 0;
    m_running = 1;
    start(QThread::InheritPriority);
}

void LocalConmunicationReceiver::stop()
{
    // The flags change before the wait because run() ends only on seeing them; a sleep under way
    // finishes first.
    m_stopRequested = 1;
    m_running = 0;
    wait();
}

void LocalConmunicationReceiver::handleStopMessage(const QVariantMap &message)
{
    Q_UNUSED(message)
    emit signalNotifyStatus(kExitRequestStatus);
}

void LocalConmunicationReceiver::handleDatagram(const QByteArray &datagram)
{
    const QStringList accepted = LocalStopMessage::handleDatagram(datagram);
    // Two accepted lines in one datagram give two entries, hence two signals, emitted on the
    // listener's thread.
    for (const QString &key : accepted) {
        if (key == QLatin1String("stopRunning")) {
            emit signalNotifyStatus(kExitRequestStatus);
        }
    }
}

void LocalConmunicationReceiver::run()
{
    // Created here so that the socket belongs to the thread that polls it.
    auto socket = std::make_unique<QUdpSocket>();
    const bool bound = socket->bind(QHostAddress::Any, kPort,
                                    QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    if (!bound) {
        LOG_ERROR() << "LocalConmunicationReceiver::run"
                    << "cannot bind UDP port" << kPort << socket->errorString();
    }
    while (m_running && !m_stopRequested) {
        if (m_paused) {
            msleep(kPausedPollMs);
            continue;
        }
        // Testing m_running here lets stop() end the loop even while datagrams keep coming.
        while (bound && m_running && socket->hasPendingDatagrams()) {
            // A pending size of -1 becomes 0, as a byte array cannot have a negative length.
            QByteArray datagram(int(qMax<qint64>(socket->pendingDatagramSize(), 0)), '\0');
            QHostAddress sender;
            quint16 senderPort = 0;
            const qint64 size =
                socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
            if (size < 0) {
                break;
            }
            datagram.truncate(int(size));
            if (!LocalStopMessage::isLocalSender(sender, QNetworkInterface::allAddresses())) {
                continue;
            }
            handleDatagram(datagram);
        }
        msleep(kPollMs);
    }
}
