#include "discovery/qmdns.h"

#include "core/loghub.h"
#include "discovery/discoveryconstants.h"
#include "discovery/mdnsmessage.h"

#include <QNetworkInterface>
#include <QStringList>
#include <QUdpSocket>

namespace
{

const QHostAddress &ipv4Group()
{
    static const QHostAddress group{QLatin1String(DiscoveryConstants::kMdnsGroupIpv4)};
    return group;
}

const QHostAddress &ipv6Group()
{
    static const QHostAddress group{QLatin1String(DiscoveryConstants::kMdnsGroupIpv6)};
    return group;
}

// The PC's addresses for a response: its first IPv4 address off loopback
// (loopback when it has no other), and every IPv6 address off loopback.
void localAddresses(quint32 *ipv4, QList<Q_IPV6ADDR> *ipv6)
{
    QHostAddress chosen;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            if (chosen.isNull() || (chosen.isLoopback() && !address.isLoopback())) {
                chosen = address;
            }
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol && !address.isLoopback()) {
            ipv6->append(address.toIPv6Address());
        }
    }
    *ipv4 = chosen.isNull() ? 0 : chosen.toIPv4Address();
}

} // namespace

qMDNS *qMDNS::instance()
{
    // A function-local static is created once even when first calls race;
    // it is never destroyed, so it outlives every caller.
    static qMDNS *const listener = new qMDNS;
    return listener;
}

qMDNS::qMDNS()
{
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    m_ipv4Socket = new QUdpSocket(this);
    m_ipv6Socket = new QUdpSocket(this);
    connect(m_ipv4Socket, &QUdpSocket::readyRead, this, &qMDNS::onReadyRead);
    connect(m_ipv6Socket, &QUdpSocket::readyRead, this, &qMDNS::onReadyRead);

    if (m_ipv4Socket->bind(QHostAddress::AnyIPv4, DiscoveryConstants::kMdnsPort, mode)) {
        m_ipv4Socket->joinMulticastGroup(ipv4Group());
    }
    if (m_ipv6Socket->bind(QHostAddress::AnyIPv6, DiscoveryConstants::kMdnsPort, mode)) {
        m_ipv6Socket->joinMulticastGroup(ipv6Group());
    }
}

void qMDNS::onReadyRead()
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (socket) {
        readPending(socket);
    }
}

void qMDNS::readPending(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        QByteArray data(int(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        const qint64 read = socket->readDatagram(data.data(), data.size(), &sender);
        if (read < 0) {
            break;
        }
        data.resize(int(read));
        switch (MdnsMessage::classify(data.constData(), data.size())) {
        case MdnsMessage::Kind::Query:
            readQuery(data);
            break;
        case MdnsMessage::Kind::Response:
            readResponse(data, sender);
            break;
        case MdnsMessage::Kind::Ignored:
            break;
        }
    }
}

void qMDNS::readResponse(QByteArray data, QHostAddress &address)
{
    const QString name = MdnsMessage::receiverName(data.constData(), data.size());
    if (!name.isEmpty()) {
        emit hostNameFound(address.toString(), name);
    }
}

void qMDNS::readQuery(QByteArray data)
{
    if (data.size() < 13 || m_hostName.isEmpty()) {
        return;
    }
    const QString asked = MdnsMessage::queryName(data.constData(), data.size());
    const QString qualified = MdnsMessage::qualifiedHostName(asked);
    if (!qualified.isEmpty() && qualified.toLower() == m_hostName.toLower()) {
        sendResponse(quint16((quint8(data[0]) << 8) | quint8(data[1])));
    }
}

void qMDNS::sendResponse(ushort query_id)
{
    if (m_hostName.isEmpty() || !m_hostName.endsWith(QLatin1String(".local"))) {
        return;
    }
    const QStringList labels = m_hostName.split(QLatin1Char('.'));
    const QString host = labels.first();
    if (host.toUtf8().size() > MdnsMessage::kMaxLabelBytes) {
        LOG_WARN() << "qMDNS::sendResponse" << host << "is too long!";
        return;
    }
    quint32 ipv4 = 0;
    QList<Q_IPV6ADDR> ipv6;
    localAddresses(&ipv4, &ipv6);
    sendPacket(MdnsMessage::buildResponse(query_id, host, labels.last(), m_ttl, ipv4, ipv6));
}

void qMDNS::sendPacket(QByteArray data)
{
    if (data.isEmpty()) {
        return;
    }
    m_ipv4Socket->writeDatagram(data, ipv4Group(), DiscoveryConstants::kMdnsPort);
    m_ipv6Socket->writeDatagram(data, ipv6Group(), DiscoveryConstants::kMdnsPort);
}

void qMDNS::lookup(QString name)
{
    if (name.isEmpty()) {
        LOG_WARN() << "qMDNS::lookup"
                   << "Empty host name specified";
        return;
    }
    const QString qualified = MdnsMessage::qualifiedHostName(name);
    if (qualified.isEmpty()) {
        return;
    }
    if (!qualified.endsWith(QLatin1String(".local"), Qt::CaseInsensitive)) {
        QHostInfo::lookupHost(qualified, this, SLOT(onHostLookedUp(QHostInfo)));
        return;
    }
    const QStringList labels = qualified.split(QLatin1Char('.'));
    const QString host = labels.first();
    if (host.toUtf8().size() > MdnsMessage::kMaxLabelBytes) {
        LOG_WARN() << "qMDNS::lookup" << host << "is too long!";
        return;
    }
    sendPacket(MdnsMessage::buildQuery(host, labels.last()));
}

void qMDNS::onHostLookedUp(QHostInfo info)
{
    emit hostFound(info);
}

void qMDNS::setHostName(QString name)
{
    if (name.contains(QLatin1Char('.')) && !name.endsWith(QLatin1String(".local"))) {
        LOG_WARN() << "qMDNS::setHostName"
                   << "Invalid domain name";
        return;
    }
    m_hostName = MdnsMessage::qualifiedHostName(name);
}

void qMDNS::setTTL(uint ttl)
{
    m_ttl = ttl;
}
