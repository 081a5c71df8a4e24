#include "receiverview/imageloader.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "discovery/discoveryconstants.h"
#include "discovery/discoveryprobe.h"
#include "receiverview/fragmentassembler.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

namespace
{
constexpr quint32 kScreenCapKind = 26;
constexpr int kReceiveBufferBytes = 307200;
constexpr int kAfterDatagramSleepMs = 5;
} // namespace

ImageLoader::ImageLoader(QString ip) : m_ip(std::move(ip))
{
    setThreadName(QStringLiteral("kv-stillpicture"));
}

ImageLoader::~ImageLoader()
{
    stopThread();
}

QByteArray ImageLoader::screenCapRequest()
{
    return DiscoveryProbe::request(kScreenCapKind, QByteArrayLiteral("getScreenCap"));
}

void ImageLoader::run()
{
    const std::optional<QHostAddress> address = parseIpv4(m_ip);
    if (!address) {
        LOG_DEBUG() << "ImageLoader: not an IPv4 address:" << m_ip;
        return;
    }
    const QByteArray request = screenCapRequest();
    auto socket = std::make_unique<QUdpSocket>();
    // Connected, so only the receiver's port 48689 is heard.
    const auto open = [&] {
        socket->connectToHost(*address, DiscoveryConstants::kDiscoveryPort);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                kReceiveBufferBytes);
    };
    open();
    FragmentAssembler &assembler = FragmentAssembler::processState();
    bool requested = false;
    uint32_t lastRequest = 0;
    while (isThreadRunning()) {
        while (isThreadRunning() && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (std::optional<QByteArray> picture = assembler.handleDatagram(datagram.data())) {
                emit imageLoadSuccess(*picture);
            }
            QThread::msleep(kAfterDatagramSleepMs);
        }
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            // An unreachable port reported back can drop the connection.
            open();
        }
        const uint32_t now = TickClock::now();
        if (!requested || uint32_t(now - lastRequest) >= uint32_t(kRequestIntervalMs)) {
            socket->write(request);
            socket->flush();
            lastRequest = now;
            requested = true;
        }
        const int left = kRequestIntervalMs - int(uint32_t(TickClock::now() - lastRequest));
        socket->waitForReadyRead(std::clamp(left, 1, kRequestIntervalMs));
    }
    socket.reset();
}
