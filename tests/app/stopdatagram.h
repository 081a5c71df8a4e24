#pragma once

#include "localservers/localcommunicationreceiver.h"

#include <QHostAddress>
#include <QUdpSocket>

// What the tray's Quit sends the running client: the stop datagram on its
// local communication port. The bytes written (19), or -1.
inline qint64 sendStopDatagram()
{
    QUdpSocket stop;
    return stop.writeDatagram(QByteArrayLiteral("{\"stopRunning\":\"N\"}"), QHostAddress::LocalHost,
                              LocalCommunicationReceiver::kPort);
}
