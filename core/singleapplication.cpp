#include "core/singleapplication.h"

#include "core/localsocketconnect.h"
#include "core/loghub.h"
#include "core/runtimedir.h"
#include "core/singleapplication_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QElapsedTimer>
#include <QtEndian>

#include <cstdlib>

#include <unistd.h>

namespace
{

// Any fixed pair serves, so long as every copy uses the same.
const char kGuardTag[] = "SingleApplication";
const char kApplicationId[] = "com.ovela.Kivrun.client";

constexpr int kHeaderCheckWaitMs = 100;
// What the primary answers once it has handed a message on. A copy that is
// quitting stops serving and drops what it has not read: without the answer
// a start that met it in that moment would be lost without a word.
constexpr char kTaken = 'K';
// How long a start waits for that answer: the primary reads messages on its
// window's thread, which a cast keeps busy.
// A connection that waits in a full queue (a burst of starts) is waited for
// within the same bound.
constexpr int kTakenWaitMs = 3000;
constexpr int kKeyLength = 44;
// The runtime folder leaves room for the guard's socket.
static_assert(kKeyLength <= RuntimeDir::kLongestSocketName, "the guard's socket name is longer");
// Only copies of this user can hold the block's lock, each for a few system
// calls or one probe of the primary's socket: a copy that holds it longer
// (stopped in a debugger, say) is not waited for past this.
constexpr int kBlockLockWaitMs = 1000;

// The shared block lies beside the guard's socket, in the folder that only
// this user can reach.
QString blockPath(const QString &instanceKey)
{
    return userRuntimeDir() + QLatin1Char('/') + instanceKey + QStringLiteral(".block");
}

// The block's lock for one scope. A lock that does not come within its
// bound is logged and gone without: the block only counts and flags, and
// the socket decides who serves.
class BlockLock
{
public:
    explicit BlockLock(InstanceBlockFile &file) : m_file(file)
    {
        m_held = m_file.lock(kBlockLockWaitMs);
        if (!m_held && m_file.isAttached()) {
            LOG_WARN() << "SingleApplication: the shared block stayed locked for"
                       << kBlockLockWaitMs << "ms; going on without its lock";
        }
    }
    ~BlockLock()
    {
        if (m_held) {
            m_file.unlock();
        }
    }
    BlockLock(const BlockLock &) = delete;
    BlockLock &operator=(const BlockLock &) = delete;

private:
    InstanceBlockFile &m_file;
    bool m_held = false;
};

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
}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }
    stopServing();
    memory.detach();
}

InstanceBlock SingleApplicationPrivate::readBlock() const
{
    InstanceBlock block{};
    memory.read(&block);
    return block;
}

void SingleApplicationPrivate::writeBlock(const InstanceBlock &block)
{
    if (memory.isAttached() && !memory.write(&block)) {
        dropBlock();
    }
}

void SingleApplicationPrivate::dropBlock()
{
    if (!blockFailureSaid) {
        blockFailureSaid = true;
        LOG_WARN().noquote() << QStringLiteral("SingleApplication: the shared block cannot be "
                                               "written (%1); the guard goes on without it")
                                    .arg(memory.errorString());
    }
    memory.detach();
}

bool SingleApplicationPrivate::becomePrimary(bool resetCount)
{
    const QString name = SingleApplication::serverName();
    // Whoever listens there runs: its socket is never taken from it.
    if (LocalSocketConnect::someoneListens(name)) {
        return false;
    }
    QLocalServer::removeServer(name);
    auto *candidate = new QLocalServer;
    candidate->setSocketOptions((options & SingleApplication::UserOnly)
                                    ? QLocalServer::UserAccessOption
                                    : QLocalServer::WorldAccessOption);
    if (!candidate->listen(name)) {
        if (!socketFailureSaid) {
            socketFailureSaid = true;
            LOG_WARN().noquote() << QStringLiteral("SingleApplication: the guard's socket %1 "
                                                   "cannot be made (%2); later starts cannot "
                                                   "reach this copy")
                                        .arg(name, candidate->errorString());
        }
        delete candidate;
        return false;
    }
    server = candidate;
    connect(server, &QLocalServer::newConnection, this,
            &SingleApplicationPrivate::slotConnectionEstablished);

    InstanceBlock block = readBlock();
    block.primaryRunning = 1;
    if (resetCount) {
        block.secondaryCount = 0;
    }
    writeBlock(block);
    instanceNumber = 0;
    return true;
}

void SingleApplicationPrivate::stopServing()
{
    if (!server) {
        return;
    }
    // Under the lock, so that a start that reads the flag meanwhile either
    // still finds this copy answering or finds it gone, never its socket
    // file removed after a new primary made its own.
    BlockLock lock(memory);
    server->close();
    delete server;
    server = nullptr;
    InstanceBlock block = readBlock();
    block.primaryRunning = 0;
    writeBlock(block);
}

void SingleApplicationPrivate::openPrimaryChannel(int timeoutMs, char type)
{
    if (!socket) {
        socket = new QLocalSocket;
    }
    if (socket->state() == QLocalSocket::ConnectedState) {
        return;
    }
    if (socket->state() != QLocalSocket::UnconnectedState) {
        socket->abort();
    }
    // A primary that has not taken the connections before this one yet (a
    // burst of starts) is waited for; Qt's own connect would give up at once
    // or spin on it.
    const LocalSocketConnect::Attempt attempt =
        LocalSocketConnect::connectTo(SingleApplication::serverName(), kTakenWaitMs);
    queueStayedFull = attempt.reach == LocalSocketConnect::Reach::QueueFull;
    if (attempt.fd >= 0 && !socket->setSocketDescriptor(attempt.fd, QLocalSocket::ConnectedState,
                                                        QIODevice::ReadWrite)) {
        ::close(attempt.fd);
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
        handOn(client, instanceId, client->readAll());
    }
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *client, quint32 instanceId)
{
    const QByteArray bytes = client->readAll();
    if (!bytes.isEmpty()) {
        handOn(client, instanceId, bytes);
    }
}

void SingleApplicationPrivate::handOn(QLocalSocket *client, quint32 instanceId,
                                      const QByteArray &bytes)
{
    emit q->receivedMessage(instanceId, bytes);
    if (client->state() == QLocalSocket::ConnectedState) {
        client->write(&kTaken, 1);
        client->flush();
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
    // A copy that quits stops serving before its window goes: a start meanwhile
    // runs by itself instead of handing its arguments to a copy that is ending.
    connect(this, &QCoreApplication::aboutToQuit, d, &SingleApplicationPrivate::stopServing);

    const InstanceBlockFile::Attach attached =
        d->memory.attach(blockPath(d->instanceKey), int(sizeof(InstanceBlock)));
    if (attached == InstanceBlockFile::Attach::Failed) {
        LOG_WARN() << "SingleApplication: no shared block (" << d->memory.errorString()
                   << "); the guard's socket alone tells a running copy";
    }
    // Decided under the lock: of two copies that start together, one serves
    // and the other finds it serving. Whether a primary runs is told by its
    // socket alone: the block's flag can be wrong (its copy killed outright,
    // the block removed, never written on a full folder).
    BlockLock lock(d->memory);
    const bool created = attached == InstanceBlockFile::Attach::Created;
    if (!(options & StaySecondary) && d->becomePrimary(created)) {
        return;
    }
    if (allowSecondary) {
        InstanceBlock block = d->readBlock();
        block.secondaryCount += 1;
        d->writeBlock(block);
        // Without a block every secondary is the first.
        d->instanceNumber = d->memory.isAttached() ? block.secondaryCount : 1;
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
    return deliverMessage(message, timeoutMs) == Delivery::Taken;
}

SingleApplication::Delivery SingleApplication::deliverMessage(const QByteArray &message,
                                                              int timeoutMs)
{
    if (isPrimary()) {
        LOG_DEBUG() << "::::::::::::sendMessage fail";
        return Delivery::NobodyListens;
    }
    d->openPrimaryChannel(timeoutMs, 'R');
    if (d->socket->state() != QLocalSocket::ConnectedState) {
        return d->queueStayedFull ? Delivery::Unanswered : Delivery::NobodyListens;
    }
    d->socket->write(message);
    d->socket->flush();
    d->socket->waitForBytesWritten(timeoutMs);
    bool taken = false;
    QElapsedTimer waited;
    waited.start();
    while (!taken && d->socket->state() == QLocalSocket::ConnectedState) {
        const int left = kTakenWaitMs - int(waited.elapsed());
        if (d->socket->bytesAvailable() == 0 && (left <= 0 || !d->socket->waitForReadyRead(left))) {
            break;
        }
        taken = d->socket->readAll().contains(kTaken);
    }
    // Only its answer tells that the primary took it: one that is still
    // connected may be busy (and read it later) or a copy that is gone by
    // then.
    const Delivery delivery = taken ? Delivery::Taken
                              : d->socket->state() == QLocalSocket::ConnectedState
                                  ? Delivery::Unanswered
                                  : Delivery::Dropped;
    // One message per connection.
    d->socket->disconnectFromServer();
    return delivery;
}

void SingleApplication::stopServing()
{
    d->stopServing();
}

bool SingleApplication::tryBecomePrimary()
{
    if (isPrimary()) {
        return true;
    }
    if (!d->memory.isAttached()) {
        d->memory.attach(blockPath(d->instanceKey), int(sizeof(InstanceBlock)));
    }
    BlockLock lock(d->memory);
    if (d->socket) {
        d->socket->abort();
    }
    return d->becomePrimary(false);
}
