#include "core/singleapplication.h"

#include "core/loghub.h"
#include "core/runtimedir.h"
#include "core/singleapplication_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <cstdlib>

namespace
{

// Any fixed pair serves, so long as every copy uses the same.
const char kGuardTag[] = "SingleApplication";
const char kApplicationId[] = "com.ovela.Kivrun.client";

constexpr int kHeaderCheckWaitMs = 100;
// How often, and how far apart, a start tries the gate while a copy that
// is ending takes it away (see the constructor).
constexpr int kGateAttempts = 20;
constexpr unsigned long kGateRetryMs = 25;
// SysV keys come from a file's inode, of which ftok keeps 16 bits, so a block
// of another user's can sit on our key: a key we may not use gives way to the
// next of a few variants, which every copy of ours tries in the same order.
constexpr int kKeyVariants = 8;
constexpr int kKeyLength = 44;

// A key for QSharedMemory: the instance key, made per user and per
// runtime folder, since SysV segments are system-wide.
QString sharedBlockKey(const QString &instanceKey)
{
    const QByteArray scope =
        QCryptographicHash::hash(userRuntimeDir().toUtf8(), QCryptographicHash::Sha1).toHex();
    return instanceKey + QLatin1Char('-') + QString::fromLatin1(scope.left(12));
}

} // namespace

QString SingleApplication::instanceKeyName()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(kGuardTag);
    hash.addData(kApplicationId);
    QString key = QString::fromLatin1(hash.result().toBase64());
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return key;
}

QString SingleApplication::serverName()
{
    return userRuntimeDir() + QLatin1Char('/') + instanceKeyName();
}

QByteArray SingleApplication::checksumText(const QByteArray &header49)
{
    quint16 crc = qChecksum(header49.constData(), uint(header49.size()));
    // Base 256, most significant digit first, no leading zero digits.
    QByteArray digits;
    if (crc >= 256) {
        digits.append(char(crc >> 8));
    }
    digits.append(char(crc & 0xFF));
    QByteArray text;
    for (char c : qAsConst(digits)) {
        const int d = quint8(c);
        text.append(d < 10 ? char(0x30 + d) : char((0x57 + d) % 256));
    }
    return text;
}

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication *q_, int options_)
    : q(q_), options(options_)
{
    instanceKey = SingleApplication::instanceKeyName();
    memory.setKey(sharedBlockKey(instanceKey));
}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }
    if (memory.isAttached()) {
        memory.lock();
        if (server) {
            server->close();
            delete server;
            server = nullptr;
            block()->primaryRunning = 0;
        }
        memory.unlock();
        memory.detach();
    }
}

void SingleApplicationPrivate::becomePrimary(bool resetCount)
{
    const QString name = SingleApplication::serverName();
    QLocalServer::removeServer(name);
    server = new QLocalServer;
    server->setSocketOptions((options & SingleApplication::UserOnly)
                                 ? QLocalServer::UserAccessOption
                                 : QLocalServer::WorldAccessOption);
    if (!server->listen(name)) {
        LOG_WARN() << "SingleApplication: could not listen on" << name << server->errorString();
    }
    connect(server, &QLocalServer::newConnection, this,
            &SingleApplicationPrivate::slotConnectionEstablished);

    memory.lock();
    block()->primaryRunning = 1;
    if (resetCount) {
        block()->secondaryCount = 0;
    }
    memory.unlock();
    instanceNumber = 0;
}

bool SingleApplicationPrivate::primaryAnswers(int timeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(SingleApplication::serverName());
    const bool answered =
        probe.state() == QLocalSocket::ConnectedState || probe.waitForConnected(timeoutMs);
    probe.abort();
    return answered;
}

void SingleApplicationPrivate::openPrimaryChannel(int timeoutMs, char type)
{
    if (!socket) {
        socket = new QLocalSocket;
    }
    if (socket->state() == QLocalSocket::ConnectedState) {
        return;
    }
    if (socket->state() == QLocalSocket::UnconnectedState ||
        socket->state() == QLocalSocket::ClosingState) {
        socket->connectToServer(SingleApplication::serverName(), QIODevice::ReadWrite);
    }
    if (socket->state() == QLocalSocket::ConnectingState) {
        socket->waitForConnected(timeoutMs);
    }
    if (socket->state() == QLocalSocket::ConnectedState) {
        QByteArray header = instanceKey.toLatin1();
        header.append(type);
        quint32 number = qToLittleEndian(instanceNumber);
        header.append(reinterpret_cast<const char *>(&number), 4);
        header.append(SingleApplication::checksumText(header));
        socket->write(header);
        socket->flush();
        socket->waitForBytesWritten(timeoutMs);
    }
}

SingleApplication::ConnectionHeader SingleApplication::readConnectionHeader(const QByteArray &bytes,
                                                                            const QString &key)
{
    ConnectionHeader header;
    const QByteArray keyBytes = key.toLatin1();
    const int fixedSize = keyBytes.size() + 1 + 4;
    // Every byte that has arrived must agree with the key and the type.
    const int keyPart = qMin(bytes.size(), keyBytes.size());
    if (bytes.left(keyPart) != keyBytes.left(keyPart)) {
        header.result = ConnectionHeader::Rejected;
        return header;
    }
    if (bytes.size() > keyBytes.size()) {
        const char type = bytes.at(keyBytes.size());
        if (type != 'N' && type != 'R' && type != 'S') {
            header.result = ConnectionHeader::Rejected;
            return header;
        }
    }
    if (bytes.size() < fixedSize) {
        return header;
    }
    const QByteArray fixed = bytes.left(fixedSize);
    const QByteArray expected = checksumText(fixed);
    const QByteArray checksum = bytes.mid(fixedSize, expected.size());
    if (checksum != expected.left(checksum.size())) {
        header.result = ConnectionHeader::Rejected;
        return header;
    }
    if (checksum.size() < expected.size()) {
        return header;
    }
    header.result = ConnectionHeader::Accepted;
    header.type = fixed.at(keyBytes.size());
    header.instanceId = qFromLittleEndian<quint32>(fixed.constData() + keyBytes.size() + 1);
    header.length = fixedSize + expected.size();
    return header;
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    QLocalSocket *client = server->nextPendingConnection();
    if (!client) {
        return;
    }
    auto reject = [client] {
        client->close();
        client->deleteLater();
    };
    // Wait (bounded) until the header is whole or cannot become one.
    QElapsedTimer waited;
    waited.start();
    SingleApplication::ConnectionHeader header;
    for (;;) {
        header = SingleApplication::readConnectionHeader(client->peek(kKeyLength + 1 + 4 + 2),
                                                         instanceKey);
        if (header.result != SingleApplication::ConnectionHeader::Incomplete) {
            break;
        }
        const int left = kHeaderCheckWaitMs - int(waited.elapsed());
        if (left <= 0 || !client->waitForReadyRead(left)) {
            break;
        }
    }
    if (header.result != SingleApplication::ConnectionHeader::Accepted) {
        reject();
        return;
    }
    client->read(header.length);
    const char type = header.type;
    const quint32 instanceId = header.instanceId;

    connect(client, &QLocalSocket::aboutToClose, this,
            [this, client, instanceId] { slotClientConnectionClosed(client, instanceId); });
    connect(client, &QLocalSocket::readyRead, this,
            [this, client, instanceId] { slotDataAvailable(client, instanceId); });
    // A peer that closes after its message: aboutToClose is only raised by our
    // own close, so pick up the disconnect as well.
    connect(client, &QLocalSocket::disconnected, this,
            [this, client, instanceId] { slotClientConnectionClosed(client, instanceId); });

    if (type == 'N' || (type == 'S' && (options & SingleApplication::AnnounceSecondary))) {
        emit q->instanceStarted();
    }
    if (client->bytesAvailable() > 0) {
        emit q->receivedMessage(instanceId, client->readAll());
    }
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *client, quint32 instanceId)
{
    const QByteArray bytes = client->readAll();
    if (!bytes.isEmpty()) {
        emit q->receivedMessage(instanceId, bytes);
    }
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *client, quint32 instanceId)
{
    if (client->bytesAvailable() > 0) {
        emit q->receivedMessage(instanceId, client->readAll());
    }
    client->disconnect(this);
    client->deleteLater();
}

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, int options,
                                     int timeoutMs)
    : QApplication(argc, argv), d(new SingleApplicationPrivate(this, options))
{
    // A copy that is just ending removes the block between our create, which
    // finds it, and our attach, which no longer does: both fail for a moment,
    // so the two are tried again for a while before the start gives up.
    int variant = 0;
    for (int attempt = 1;; ++attempt) {
        if (d->memory.create(sizeof(InstanceBlock), QSharedMemory::ReadWrite)) {
            d->memory.lock();
            *d->block() = InstanceBlock{};
            d->memory.unlock();
            d->becomePrimary(true);
            return;
        }
        if (d->memory.attach(QSharedMemory::ReadWrite)) {
            break;
        }
        if (d->memory.error() == QSharedMemory::PermissionDenied && variant + 1 < kKeyVariants) {
            ++variant;
            d->memory.setKey(sharedBlockKey(d->instanceKey) + QLatin1Char('-') +
                             QString::number(variant));
            continue;
        }
        if (attempt == kGateAttempts) {
            LOG_ERROR() << "The single-instance gate can be neither made nor reached:"
                        << d->memory.errorString();
            delete d;
            d = nullptr;
            std::exit(1);
        }
        QThread::msleep(kGateRetryMs);
    }
    d->memory.lock();
    bool running = d->block()->primaryRunning != 0;
    d->memory.unlock();
    // A primary killed outright leaves its flag set in a block that outlives
    // it: only a primary that answers on its socket counts as running.
    if (running && !d->primaryAnswers(timeoutMs)) {
        running = false;
    }
    if (!running) {
        d->becomePrimary(false);
        return;
    }
    if (allowSecondary) {
        d->memory.lock();
        d->block()->secondaryCount += 1;
        d->instanceNumber = d->block()->secondaryCount;
        d->memory.unlock();
        if (options & AnnounceSecondary) {
            d->openPrimaryChannel(timeoutMs, 'S');
        }
        return;
    }
    d->openPrimaryChannel(timeoutMs, 'N');
    delete d;
    d = nullptr;
    std::exit(0);
}

SingleApplication::~SingleApplication()
{
    delete d;
}

bool SingleApplication::isPrimary() const
{
    return d->server != nullptr;
}

bool SingleApplication::isSecondary() const
{
    return d->server == nullptr;
}

quint32 SingleApplication::instanceId() const
{
    return d->instanceNumber;
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeoutMs)
{
    if (isPrimary()) {
        LOG_DEBUG() << "::::::::::::sendMessage fail";
        return false;
    }
    d->openPrimaryChannel(timeoutMs, 'R');
    if (d->socket->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    d->socket->write(message);
    const bool flushed = d->socket->flush();
    d->socket->waitForBytesWritten(timeoutMs);
    // One message per connection: the primary reads it on disconnect at the latest.
    d->socket->disconnectFromServer();
    return flushed;
}

bool SingleApplication::tryBecomePrimary()
{
    if (isPrimary()) {
        return true;
    }
    if (!d->memory.isAttached() && !d->memory.attach(QSharedMemory::ReadWrite) &&
        !d->memory.create(sizeof(InstanceBlock), QSharedMemory::ReadWrite)) {
        return false;
    }
    d->memory.lock();
    bool running = d->block()->primaryRunning != 0;
    d->memory.unlock();
    if (running && d->primaryAnswers(kHeaderCheckWaitMs)) {
        return false;
    }
    if (d->socket) {
        d->socket->abort();
    }
    d->becomePrimary(false);
    return true;
}
