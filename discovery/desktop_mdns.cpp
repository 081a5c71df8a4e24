#include "discovery/desktop_mdns.h"

#include "core/loghub.h"
#include "core/socketchunks.h"
#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"
#include "discovery/discoveryconstants.h"
#include "discovery/discoveryprobe.h"
#include "discovery/discoveryreply.h"

#include <QNetworkInterface>
#include <QUdpSocket>

#include <memory>

namespace
{
constexpr uint32_t kProbeIntervalMs = 4000;
constexpr unsigned long kReadIntervalMs = 100;
constexpr unsigned long kPausedStepMs = 20;
} // namespace

desktop_mdns::desktop_mdns()
    : m_broadcastSource(&desktop_mdns::interfaceBroadcastAddresses),
      m_sleep([](unsigned long ms) { QThread::msleep(ms); }),
      m_refused(std::make_unique<UnaskedBytesLog>(
          "broadcast discovery: a receiver name past its bounds, refused:"))
{
    setObjectName(QStringLiteral("kv-disc-bcast"));
    // Queued to the window's thread: the type must be known by its name.
    qRegisterMetaType<DiscoveredDeviceBatch>("DiscoveredDeviceBatch");
}

desktop_mdns::~desktop_mdns()
{
    m_running = false;
    wait();
}

void desktop_mdns::setBroadcastSource(BroadcastSource source)
{
    m_broadcastSource = std::move(source);
}

void desktop_mdns::setSleepFunction(SleepFunction sleep)
{
    m_sleep = std::move(sleep);
}

void desktop_mdns::startThread()
{
    m_running = true;
    start(QThread::InheritPriority);
}

void desktop_mdns::setPaused(bool paused)
{
    m_paused = paused;
}

void desktop_mdns::run()
{
    const QByteArray probe = DiscoveryProbe::bytes();
    QUdpSocket socket;
    // Shared, so that other programs on the PC may bind the port as well;
    // a failed bind is not fatal: the probes still go out.
    socket.bind(QHostAddress::Any, DiscoveryConstants::kDiscoveryPort,
                QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);

    bool hasProbed = false;
    uint32_t lastProbeMs = 0;
    while (m_running) {
        if (m_paused) {
            m_sleep(kPausedStepMs);
            continue;
        }
        readReplies(socket);
        // Unsigned difference: correct across the tick counter's wrap.
        if (!hasProbed || uint32_t(TickClock::now() - lastProbeMs) > kProbeIntervalMs) {
            sendProbe(socket, probe);
            hasProbed = true;
            lastProbeMs = TickClock::now();
            continue;
        }
        m_sleep(kReadIntervalMs);
    }
}

void desktop_mdns::readReplies(QUdpSocket &socket)
{
    // A round takes a bounded number of datagrams: whatever the LAN sends,
    // a batch stays small and the window merges it in bounded time. The rest
    // waits in the kernel for the next round, which drops what does not fit.
    auto batch = std::make_unique<DiscoveredDeviceList>();
    QByteArray datagram;
    QHostAddress sender;
    for (int taken = 0;
         taken < kRepliesPerRound && SocketChunks::takeDatagram(&socket, &datagram, &sender);
         ++taken) {
        if (handleDatagram(datagram, sender, batch.get(), m_refused.get()) &&
            m_answers.isAnswer(batch->last().ip, TickClock::now())) {
            batch->probeAnswerers.insert(batch->last().ip);
        }
    }
    if (!batch->isEmpty()) {
        emit notifyResults(DiscoveredDeviceBatch(std::move(batch)));
    }
}

bool desktop_mdns::handleDatagram(const QByteArray &datagram, const QHostAddress &sender,
                                  DiscoveredDeviceList *batch, UnaskedBytesLog *refused)
{
    const QString ip = DiscoveryReply::senderText(sender);
    if (ip.isEmpty()) {
        return false;
    }
    const DiscoveryReply reply = DiscoveryReply::parse(datagram.constData(), datagram.size());
    switch (reply.status) {
    case DiscoveryReply::Status::Accepted:
        batch->append(DiscoveredDevice{reply.name, ip, reply.sn});
        return true;
    case DiscoveryReply::Status::NoKeyValue:
        LOG_DEBUG() << "the mdns format is error !";
        break;
    case DiscoveryReply::Status::NameOutOfBounds:
        if (refused) {
            refused->note(ip.toLatin1() + ' ' + datagram);
        }
        break;
    case DiscoveryReply::Status::NotAReply:
    case DiscoveryReply::Status::TooFewFields:
        break;
    }
    return false;
}

void desktop_mdns::sendProbe(QUdpSocket &socket, const QByteArray &probe)
{
    // Send errors are ignored: an interface that cannot send does not stop
    // the others.
    socket.writeDatagram(probe, QHostAddress(QHostAddress::Broadcast),
                         DiscoveryConstants::kDiscoveryPort);
    socket.flush();
    for (const QHostAddress &broadcast : m_broadcastSource()) {
        socket.writeDatagram(probe, broadcast, DiscoveryConstants::kDiscoveryPort);
        socket.flush();
    }
    m_answers.probeSent(TickClock::now());
}

QList<QHostAddress> desktop_mdns::broadcastTargets(const QList<QNetworkAddressEntry> &entries)
{
    QList<QHostAddress> targets;
    for (const QNetworkAddressEntry &entry : entries) {
        const QHostAddress broadcast = entry.broadcast();
        if (broadcast.protocol() == QAbstractSocket::IPv4Protocol) {
            targets.append(broadcast);
        }
    }
    return targets;
}

QList<QHostAddress> desktop_mdns::interfaceBroadcastAddresses()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
        entries.append(networkInterface.addressEntries());
    }
    return broadcastTargets(entries);
}
