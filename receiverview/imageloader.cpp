/*
 * Polls a receiver over UDP for still pictures and emits those that are new. One timer sends
 * requests and raises a small count of pictures asked for; replies pass through the ChannelReader
 * to the shared FragmentAssembler, and deliver() lowers the count for a finished picture before
 * comparing it with the last. A second timer watches for the stop and ends the event loop. Socket,
 * reader and timers are locals of run(), so they are made and destroyed on its thread.
 */
#include "receiverview/imageloader.h"

#include "core/channelreader.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "discovery/discoveryconstants.h"
#include "discovery/discoveryprobe.h"
#include "receiverview/fragmentassembler.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace
{
constexpr quint32 kScreenCapKind = 26;
constexpr int kReceiveBufferBytes = 307200;
constexpr int kAfterDatagramSleepMs = 5;
// How often the body looks whether it is to end.
constexpr int kStopCheckMs = 20;
} // namespace

ImageLoader::ImageLoader(QString ip) : m_ip(std::move(ip))
{
    setThreadName(QStringLiteral("kv-stillpicture"));
}

ImageLoader::~ImageLoader()
{
    // Stopped here and not left to the base class: run() uses m_ip, which is gone once this
    // destructor has finished.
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
    QUdpSocket socket;
    // Connected, so only the receiver's port 48689 is heard.
    const auto open = [&] {
        socket.connectToHost(*address, DiscoveryConstants::kDiscoveryPort);
        socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    };
    open();
    FragmentAssembler &assembler = FragmentAssembler::processState();
    // Pictures asked for and not delivered yet.
    int asked = 0;
    // Declared before it is filled, because the callback refers to the variable itself to reach
    // the reader.
    std::unique_ptr<ChannelReader> reader;
    reader = std::make_unique<ChannelReader>(
        QStringLiteral("still picture"), std::make_unique<DatagramFramer>(),
        [&](const QByteArray &datagram) {
            // handleDatagram() gives nullopt both for foreign bytes and for a picture not yet
            // complete; this test tells them apart.
            if (!FragmentAssembler::isFragment(datagram)) {
                reader->unknown(datagram);
            } else if (std::optional<QByteArray> picture = assembler.handleDatagram(datagram)) {
                if (deliver(*picture, reader.get(), &asked) && assembler.deliveredOpenPicture()) {
                    LOG_DEBUG() << "Play imgage...";
                }
            }
            // At most about 200 fragments a second, as the receiver paces them.
            QThread::msleep(kAfterDatagramSleepMs);
        });
    reader->attach(&socket);

    QEventLoop loop;
    const auto ask = [&] {
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            // An unreachable port reported back can drop the connection.
            open();
        }
        socket.write(request);
        socket.flush();
        // The count saturates: after ten unanswered requests it is still 2, so a late burst can
        // deliver two pictures at most before the next request.
        asked = qMin(asked + 1, kMaxAskedPictures);
    };
    QTimer requests;
    requests.setInterval(kRequestIntervalMs);
    QObject::connect(&requests, &QTimer::timeout, &loop, ask);
    QTimer stopCheck;
    stopCheck.setInterval(kStopCheckMs);
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
        if (!isThreadRunning()) {
            loop.quit();
        }
    });
    // The first request goes out at once, as the timer fires only after its first interval.
    ask();
    requests.start();
    stopCheck.start();
    if (isThreadRunning()) {
        loop.exec();
    }
    // The reader ends while the socket and the locals its callback refers to still exist.
    reader->stop();
    reader.reset();
}

bool ImageLoader::deliver(const QByteArray &picture, ChannelReader *reader, int *asked)
{
    if (*asked <= 0) {
        reader->unasked("a picture of " + QByteArray::number(picture.size()) + " bytes");
        return false;
    }
    // Lowered before the repeat test, since an unchanged picture answers a request too.
    --*asked;
    // The same picture again shows nothing new.
    const QByteArray digest = QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex();
    if (!reader->changed("picture", QString::fromLatin1(digest))) {
        return false;
    }
    emit imageLoadSuccess(picture);
    return true;
}
