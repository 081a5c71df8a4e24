#include "core/channelreader.h"

#include <QAbstractSocket>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <optional>

namespace
{
// A datagram socket is read a datagram at a time, an empty one too (which a
// count of bytes available does not show: it would wait at the head for ever).
bool hasMore(QAbstractSocket *socket)
{
    if (socket->socketType() == QAbstractSocket::UdpSocket) {
        return static_cast<QUdpSocket *>(socket)->hasPendingDatagrams();
    }
    return socket->bytesAvailable() > 0;
}

// The next chunk, or nothing when the read found none. A datagram socket
// that said it is readable is read even when no datagram is waiting: what
// woke it may be an error (a port unreachable that came back for a datagram
// it sent), which only a read takes off the socket, and until something is
// read Qt keeps the socket marked as read-pending and stops watching it.
std::optional<QByteArray> nextChunk(QAbstractSocket *socket, int maxBytes, QString *error,
                                    QHostAddress *sender)
{
    if (socket->socketType() != QAbstractSocket::UdpSocket) {
        const QByteArray bytes = socket->read(maxBytes);
        if (bytes.isEmpty()) {
            return std::nullopt;
        }
        return bytes;
    }
    if (socket->state() != QAbstractSocket::BoundState &&
        socket->state() != QAbstractSocket::ConnectedState) {
        return std::nullopt;
    }
    const QNetworkDatagram datagram = static_cast<QUdpSocket *>(socket)->receiveDatagram(maxBytes);
    // A datagram has a sender, an empty one too; a read that failed has none.
    if (!datagram.isValid()) {
        *error = socket->errorString();
        return std::nullopt;
    }
    *sender = datagram.senderAddress();
    return datagram.data();
}
} // namespace

ChannelChanges::ChannelChanges(const QString &channel)
    : m_what(channel.toUtf8() + " channel, not acted on:"),
      m_log(std::make_unique<UnaskedBytesLog>(m_what.constData(), LogLevel::Debug))
{
}

bool ChannelChanges::changed(const char *name, const QVariant &value)
{
    const QByteArray key(name);
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && it.value() == value) {
        m_log->note(key + '=' + value.toString().toUtf8());
        return false;
    }
    m_values.insert(key, value);
    return true;
}

void LineFramer::cut(const QByteArray &chunk, QList<QByteArray> *messages)
{
    int from = 0;
    const int size = chunk.size();
    while (from < size) {
        const int lf = chunk.indexOf('\n', from);
        const int end = lf < 0 ? size : lf;
        if (!m_skipping) {
            if (m_line.size() + (end - from) > m_maxLineBytes) {
                ++m_dropped;
                m_line.clear();
                m_skipping = true;
            } else {
                m_line.append(chunk.constData() + from, end - from);
            }
        }
        if (lf < 0) {
            break;
        }
        if (!m_skipping && !m_line.isEmpty()) {
            messages->append(m_line);
        }
        m_line.clear();
        m_skipping = false;
        from = lf + 1;
    }
}

void DatagramFramer::cut(const QByteArray &chunk, QList<QByteArray> *messages)
{
    messages->append(chunk);
}

void LineFramer::reset()
{
    m_line.clear();
    m_skipping = false;
}

ChannelReader::ChannelReader(const QString &channel, std::unique_ptr<ChannelFramer> framer,
                             Handler handler, QObject *parent)
    : ChannelReader(channel, std::move(framer), std::move(handler), Bounds(), parent)
{
}

ChannelReader::ChannelReader(const QString &channel, std::unique_ptr<ChannelFramer> framer,
                             Handler handler, const Bounds &bounds, QObject *parent)
    : QObject(parent), m_channel(channel), m_framer(std::move(framer)),
      m_handler(std::move(handler)), m_bounds(bounds), m_changes(channel),
      m_tooLongWhat(channel.toUtf8() + " channel: message too long, dropped | raw:"),
      m_tooLong(std::make_unique<UnaskedBytesLog>(m_tooLongWhat.constData(), LogLevel::Warn))
{
    m_passTimer.setSingleShot(true);
    m_passTimer.setInterval(0);
    connect(&m_passTimer, &QTimer::timeout, this, &ChannelReader::pass);
}

ChannelReader::~ChannelReader()
{
    // Whoever fed a chunk may be waiting to read the next.
    runDones(true);
}

void ChannelReader::attach(QAbstractSocket *socket)
{
    detach();
    reset();
    m_socket = socket;
    if (!socket) {
        return;
    }
    socket->setReadBufferSize(m_bounds.readBytes);
    connect(socket, &QAbstractSocket::readyRead, this, &ChannelReader::onReadyRead);
    if (hasMore(socket)) {
        schedulePass();
    }
}

void ChannelReader::detach()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
    }
    m_socket = nullptr;
    m_readable = false;
}

void ChannelReader::feed(const QByteArray &chunk, Done done)
{
    if (m_stopped) {
        if (done) {
            done();
        }
        return;
    }
    takeChunk(chunk);
    if (done) {
        m_dones.append({int(m_messages.size()), std::move(done)});
    }
    schedulePass();
}

void ChannelReader::takeChunk(const QByteArray &chunk)
{
    // What was handled goes before the next chunk comes in: with chunks fed
    // ahead, the list is never empty at this point.
    if (m_next > 0) {
        m_messages.erase(m_messages.begin(), m_messages.begin() + m_next);
        for (PendingDone &pending : m_dones) {
            pending.end -= m_next;
        }
        m_next = 0;
    }
    m_framer->cut(chunk, &m_messages);
    const qint64 dropped = m_framer->dropped();
    if (dropped != m_droppedSeen) {
        m_droppedSeen = dropped;
        m_tooLong->note(chunk.left(UnaskedBytesLog::kShownBytes));
    }
}

void ChannelReader::reset()
{
    m_framer->reset();
    m_messages.clear();
    m_next = 0;
    runDones(true);
}

void ChannelReader::stop()
{
    m_stopped = true;
    m_passTimer.stop();
    detach();
    m_messages.clear();
    m_next = 0;
    runDones(true);
}

void ChannelReader::drain()
{
    m_passTimer.stop();
    const QPointer<ChannelReader> self(this);
    while (!m_stopped && waiting() > 0) {
        const QByteArray message = m_messages.at(m_next++);
        ++m_handled;
        m_handler(message);
        if (!self) {
            return;
        }
    }
    runDones(false);
}

void ChannelReader::unknown(const QByteArray &message)
{
    m_changes.log().note("unknown: " + message);
}

void ChannelReader::unasked(const QByteArray &message)
{
    m_changes.log().note("unasked: " + message);
}

void ChannelReader::onReadyRead()
{
    m_readable = true;
    // Read only once what the last chunk held is handled: until then the
    // socket's bounded buffer stays full and the rest waits in the kernel.
    if (waiting() == 0) {
        schedulePass();
    }
}

void ChannelReader::schedulePass()
{
    if (!m_stopped && !m_inPass && !m_passTimer.isActive()) {
        m_passTimer.start();
    }
}

void ChannelReader::pass()
{
    if (m_stopped) {
        return;
    }
    ++m_passes;
    m_inPass = true;
    if (waiting() == 0 && m_socket && (m_readable || hasMore(m_socket))) {
        readChunk();
    }
    QElapsedTimer spent;
    spent.start();
    int handled = 0;
    // The handler may stop or reset the reader, or delete what owns it:
    // QPointer tells.
    const QPointer<ChannelReader> self(this);
    while (waiting() > 0 && handled < m_bounds.messagesPerPass &&
           (handled == 0 || spent.elapsed() < m_bounds.passMs)) {
        const QByteArray message = m_messages.at(m_next++);
        ++handled;
        ++m_handled;
        m_handler(message);
        if (!self) {
            return;
        }
        if (m_stopped) {
            m_inPass = false;
            return;
        }
    }
    m_inPass = false;
    runDones(false);
    if (waiting() > 0 || (m_socket && (m_readable || hasMore(m_socket)))) {
        schedulePass();
    }
}

void ChannelReader::readChunk()
{
    m_readable = false;
    QString error;
    if (const std::optional<QByteArray> chunk =
            nextChunk(m_socket, m_bounds.readBytes, &error, &m_datagramSender)) {
        takeChunk(*chunk);
    } else if (!error.isEmpty()) {
        // Read, so the socket is watched again; what it said changes nothing.
        m_changes.log().note("socket error: " + error.toUtf8());
    }
}

void ChannelReader::runDones(bool all)
{
    while (!m_dones.isEmpty() && (all || m_dones.first().end <= m_next)) {
        const Done done = m_dones.takeFirst().done;
        done();
    }
    if (all) {
        m_dones.clear();
    }
}
