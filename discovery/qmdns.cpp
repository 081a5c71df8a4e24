/*
 * Runs one multicast DNS endpoint on a thread of its own and sorts what arrives into announcements
 * and queries. Each socket's reader hands a datagram to one dispatcher, which has it classified: a
 * response may end in a signal with the sender's address and the announced name, a query in a
 * reply when it asks for the host name set here. Lookups and replies leave through one send
 * routine, to both multicast groups. The host name is shared between threads under a mutex and the
 * TTL is atomic, while the sockets are used on the listener's thread, so they are opened there
 * before the instance is handed out.
 */
#include "discovery/qmdns.h"

#include "core/asciitext.h"
#include "core/channelreader.h"
#include "core/loghub.h"
#include "core/unaskedbyteslog.h"
#include "discovery/discoveryconstants.h"
#include "discovery/mdnsmessage.h"

#include <QMutexLocker>
#include <QNetworkInterface>
#include <QStringList>
#include <QThread>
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
            // The first address is taken whatever it is, and later only a loopback choice gives
            // way: loopback, then A, then B leaves A.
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
    // it is never destroyed, so it outlives every caller. Its sockets are
    // bound before the first caller goes on.
    static qMDNS *const listener = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("kv-mdns"));
        // Created without a parent, because Qt does not move an object that has one to another
        // thread.
        auto *created = new qMDNS;
        created->moveToThread(thread);
        thread->start();
        // Blocks until the sockets are open. The thread must already be running, or nothing would
        // take the queued call and the wait would never end.
        QMetaObject::invokeMethod(
            created, [created] { created->openSockets(); }, Qt::BlockingQueuedConnection);
        return created;
    }();
    return listener;
}

qMDNS::qMDNS()
    : m_refused(std::make_unique<UnaskedBytesLog>(
          "multicast DNS: a receiver name past its bounds, refused:"))
{
}
qMDNS::~qMDNS() = default;

// Runs on the listener's thread because the sockets are children of this object, and Qt wants a
// child created on its parent's thread.
void qMDNS::openSockets()
{
    // Port 5353 is often held by the system's own mDNS service, so the bind has to allow sharing
    // the address.
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    m_ipv4Socket = new QUdpSocket(this);
    m_ipv6Socket = new QUdpSocket(this);
    // A datagram a pass: a flood from the LAN costs this thread, never the
    // window, and the kernel drops what the socket's buffer cannot hold.
    m_ipv4Reader = std::make_unique<ChannelReader>(
        QStringLiteral("mdns"), std::make_unique<DatagramFramer>(),
        [this](const QByteArray &data) { handleDatagram(m_ipv4Reader.get(), data); });
    m_ipv6Reader = std::make_unique<ChannelReader>(
        QStringLiteral("mdns6"), std::make_unique<DatagramFramer>(),
        [this](const QByteArray &data) { handleDatagram(m_ipv6Reader.get(), data); });

    if (m_ipv4Socket->bind(QHostAddress::AnyIPv4, DiscoveryConstants::kMdnsPort, mode)) {
        m_ipv4Socket->joinMulticastGroup(ipv4Group());
    }
    if (m_ipv6Socket->bind(QHostAddress::AnyIPv6, DiscoveryConstants::kMdnsPort, mode)) {
        m_ipv6Socket->joinMulticastGroup(ipv6Group());
    }
    // Attached last: the handlers fetch their reader through the members, which are set by now.
    m_ipv4Reader->attach(m_ipv4Socket);
    m_ipv6Reader->attach(m_ipv6Socket);
}

void qMDNS::handleDatagram(ChannelReader *reader, const QByteArray &data)
{
    QHostAddress sender = reader->datagramSender();
    switch (MdnsMessage::classify(data.constData(), data.size())) {
    case MdnsMessage::Kind::Query:
        readQuery(data);
        break;
    case MdnsMessage::Kind::Response:
        readResponse(data, sender);
        break;
    case MdnsMessage::Kind::Ignored:
        // Most of what a LAN multicasts is for others: no line for it.
        break;
    }
}

QString qMDNS::hostName() const
{
    // The copy is made under the lock, since setHostName may be assigning the string on another
    // thread.
    QMutexLocker lock(&m_hostNameLock);
    return m_hostName;
}

void qMDNS::readResponse(QByteArray data, QHostAddress &address)
{
    bool outOfBounds = false;
    const QString name = MdnsMessage::receiverName(data.constData(), data.size(), &outOfBounds);
    if (outOfBounds) {
        m_refused->note(address.toString().toLatin1() + ' ' + data);
    }
    if (!name.isEmpty()) {
        emit hostNameFound(address.toString(), name);
    }
}

void qMDNS::readQuery(QByteArray data)
{
    const QString own = hostName();
    // A DNS header takes 12 bytes, so anything below 13 has no room for a question. The check also
    // covers the reads of data[0] and data[1] below.
    if (data.size() < 13 || own.isEmpty()) {
        return;
    }
    const QString asked = MdnsMessage::queryName(data.constData(), data.size());
    const QString qualified = MdnsMessage::qualifiedHostName(asked);
    if (!qualified.isEmpty() && AsciiText::equalsIgnoringCase(qualified, own)) {
        // The query's ID is its first two bytes, high byte first: 0x12 0x34 gives 0x1234. The
        // quint8 casts keep a byte of 0x80 or more from being sign-extended into the high bits.
        sendResponse(quint16((quint8(data[0]) << 8) | quint8(data[1])));
    }
}

void qMDNS::sendResponse(ushort query_id)
{
    // Read afresh, as the name may have changed since readQuery compared it, and so checked again.
    const QString own = hostName();
    if (own.isEmpty() || !own.endsWith(QLatin1String(".local"))) {
        return;
    }
    const QStringList labels = own.split(QLatin1Char('.'));
    const QString host = labels.first();
    // The limit counts UTF-8 bytes, not characters: a Chinese character usually takes three.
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
    // One null test serves both sockets, which openSockets creates together. Empty data is dropped
    // here, so callers pass on what the message builders return unchecked.
    if (data.isEmpty() || !m_ipv4Socket) {
        return;
    }
    m_ipv4Socket->writeDatagram(data, ipv4Group(), DiscoveryConstants::kMdnsPort);
    m_ipv6Socket->writeDatagram(data, ipv6Group(), DiscoveryConstants::kMdnsPort);
}

void qMDNS::lookup(QString name)
{
    // The sockets live on the listener's thread.
    if (QThread::currentThread() != thread()) {
        // The name is captured by value, as this call returns before the queued one runs.
        QMetaObject::invokeMethod(
            this, [this, name] { lookup(name); }, Qt::QueuedConnection);
        return;
    }
    if (name.isEmpty()) {
        LOG_WARN() << "qMDNS::lookup"
                   << "Empty host name specified";
        return;
    }
    const QString qualified = MdnsMessage::qualifiedHostName(name);
    if (qualified.isEmpty()) {
        return;
    }
    // Tested on the qualified name, not on the text passed in, so whatever qualifiedHostName adds
    // or changes decides the route.
    if (!AsciiText::endsWithIgnoringCase(qualified, u".local")) {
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
    // hostFound takes a non-const reference, which the by-value parameter can bind to. A queued
    // connection could not carry such an argument.
    emit hostFound(info);
}

void qMDNS::setHostName(QString name)
{
    // This suffix test is case-sensitive: "box" and "box.local" pass, "box.lan" and "box.LOCAL"
    // are refused, and a refusal keeps the previous name.
    if (name.contains(QLatin1Char('.')) && !name.endsWith(QLatin1String(".local"))) {
        LOG_WARN() << "qMDNS::setHostName"
                   << "Invalid domain name";
        return;
    }
    const QString qualified = MdnsMessage::qualifiedHostName(name);
    // Locked only for the assignment, after the name has been worked out.
    QMutexLocker lock(&m_hostNameLock);
    m_hostName = qualified;
}

void qMDNS::setTTL(uint ttl)
{
    // Picked up by the next response that is built.
    m_ttl = ttl;
}
