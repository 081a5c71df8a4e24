#include "connection/receivertextchannel.h"

#include "connection/protocolconstants.h"
#include "core/jsontext.h"
#include "core/loghub.h"
#include "core/socketchunks.h"
#include "core/tickclock.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>

#include <algorithm>

namespace ReceiverTextCommand
{

namespace
{
const QByteArray kEnd = QByteArrayLiteral("\r\n");

QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

QByteArray coordinates(const QPoint &pos)
{
    return "{" + QByteArray::number(pos.x()) + "," + QByteArray::number(pos.y()) + "}";
}
} // namespace

QString singleLine(const QString &text)
{
    QString line = text;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line;
}

QByteArray getPasswordConfig()
{
    return latin1(QStringLiteral("GETPASSWORDCONFIG\r\n") +
                  ProtocolConstants::productFamilyWordLower() + QStringLiteral("\r\n\r\n"));
}

QByteArray getServerInfo(bool localEncoding)
{
    const QString text = QStringLiteral("getServerInfo\r\n1\r\n\r\n");
    return localEncoding ? text.toLocal8Bit() : latin1(text);
}

QByteArray getListenedPort()
{
    return QByteArrayLiteral("getListenedPort\r\n1\r\n\r\n");
}

QByteArray checkPassword(const QString &text)
{
    return (QStringLiteral("CHECKPASSWORD\r\n") + singleLine(text) + QStringLiteral("\r\n\r\n"))
        .toLocal8Bit();
}

QByteArray keepAlive(const QString &clientName)
{
    return latin1(QStringLiteral("CHECKPASSWORD\r\n") + singleLine(clientName) +
                  QStringLiteral("\r\n"));
}

QByteArray sayByebye(const QString &clientName)
{
    // Filled in one call, so a "%1" inside the name stays literal.
    return QStringLiteral("sayByebye\r\n%1\r\n%2\r\n\r\n")
        .arg(singleLine(clientName), QStringLiteral("2"))
        .toUtf8();
}

QByteArray auth(int fileServerPort)
{
    const QString line = singleLine(ProtocolConstants::authAccountWord()) + QLatin1Char(' ') +
                         QString::number(fileServerPort) + QLatin1Char(' ') +
                         ProtocolConstants::productFamilyWord() + QLatin1Char(' ');
    return (QStringLiteral("auth\r\n") + line + QStringLiteral("\r\n\r\n")).toUtf8();
}

QByteArray openFile(const QString &servedName, const QString &mimeType)
{
    // toPercentEncoding keeps letters, digits and - . _ ~ and writes every
    // other byte as % and two upper-case hexadecimal digits.
    return QByteArrayLiteral("Openfile\r\nOpen /") + servedName.toUtf8().toPercentEncoding() + ' ' +
           singleLine(mimeType).toLocal8Bit() + ' ' + kEnd;
}

QByteArray keyEvent(int keyCode)
{
    return QStringLiteral("KEYEVENT\r\n%1\r\n\r\n").arg(keyCode).toUtf8();
}

QByteArray keyEventFromMenu(int keyCode)
{
    return "KEYEVENT\r\n" + QByteArray::number(keyCode) + kEnd;
}

QByteArray mirrorTouchEvent(int action, const QPoint &pos)
{
    return "MIRRORTOUCHEVENT\r\n" + QByteArray::number(action) + kEnd + coordinates(pos) + kEnd;
}

QByteArray touchLongPress(const QPoint &pos)
{
    return "SWICHEVENT\r\n1\r\n\r\nTOUCHLOGNPRESS\r\n" + coordinates(pos) + kEnd;
}

QByteArray paintMsg(int action, const QPoint &pos)
{
    return "PAINT_MSG\r\n" + QByteArray::number(action) + ' ' + QByteArray::number(pos.x()) + ' ' +
           QByteArray::number(pos.y()) + "\r\n\r\n";
}

QByteArray penStyle(std::uint32_t argb, int width)
{
    return "PEN_STYLE\r\n" + QByteArray::number(static_cast<qint32>(argb)) + kEnd +
           QByteArray::number(width) + "\r\n\r\n";
}

QByteArray draw(int mode)
{
    return "DRAW\r\n" + QByteArray::number(mode) + "\r\n\r\n";
}

QByteArray clear()
{
    return QByteArrayLiteral("CLEAR\r\ntrue\r\n\r\n");
}

QByteArray content(const QString &text)
{
    // The length counts UTF-16 code units, so the receiver can take the text
    // as it is, line breaks included.
    return (QStringLiteral("CONTENT\r\n1\r\n") + QString::number(text.size()) + QLatin1Char(' ') +
            text + QStringLiteral("\r\n\r\n"))
        .toUtf8();
}

QByteArray tvMirrorStart(bool crossNetworkMode)
{
    return crossNetworkMode ? QByteArrayLiteral("TVMirrorStartV2\r\n0\r\n")
                            : QByteArrayLiteral("TVMirrorStart\r\n0\r\n");
}

QByteArray tvMirrorStop()
{
    return QByteArrayLiteral("TVMirrorStop\r\n0\r\n");
}

QPoint toReceiverSpace(const QPointF &viewPos, const QRect &viewRect)
{
    const qint64 width = qint64(viewRect.right()) - viewRect.left() + 1;
    const qint64 height = qint64(viewRect.bottom()) - viewRect.top() + 1;
    if (width <= 0 || height <= 0) {
        return QPoint(0, 0);
    }
    const qint64 x = qRound64(viewPos.x());
    const qint64 y = qRound64(viewPos.y());
    return QPoint(static_cast<int>(x * 1280 / width), static_cast<int>(y * 720 / height));
}

bool TouchMoveThrottle::admit(int action)
{
    if (action != Move) {
        return true;
    }
    const std::uint32_t now = TickClock::now();
    if (!m_haveMove && m_firstMove == FirstMove::Dropped) {
        m_haveMove = true;
        m_lastMove = now;
        return false;
    }
    if (m_haveMove && std::uint32_t(now - m_lastMove) < 16) {
        return false;
    }
    m_haveMove = true;
    m_lastMove = now;
    return true;
}

} // namespace ReceiverTextCommand

namespace ReceiverTextChannel
{

namespace
{
// Waits are cut into slices this long so that a cancel is seen quickly.
constexpr int kSliceMs = 50;
// A reply without framing is complete after this long without a new byte.
constexpr int kIdleMs = 100;

bool isCancelled(const std::atomic_bool *cancelled)
{
    return cancelled && cancelled->load(std::memory_order_acquire);
}

QByteArray beforeNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

bool connectTo(QTcpSocket &socket, const QHostAddress &address, int waitMs,
               const std::atomic_bool *cancelled, quint16 port)
{
    // A chunk at a time whatever is read: between replies too, what the
    // receiver sends unasked waits in the kernel, and the drop before the
    // next command takes at most a chunk.
    SocketChunks::bound(&socket);
    socket.connectToHost(address, port, QIODevice::ReadWrite);
    QElapsedTimer clock;
    clock.start();
    while (!isCancelled(cancelled)) {
        const int left = waitMs - int(clock.elapsed());
        if (left <= 0) {
            break;
        }
        if (socket.waitForConnected(std::min(left, kSliceMs))) {
            return true;
        }
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            break; // refused or unreachable: no point in waiting longer
        }
    }
    socket.abort();
    return false;
}

bool sendCommand(QTcpSocket &socket, const QByteArray &command, int waitMs)
{
    const QByteArray tail = SocketChunks::take(&socket);
    if (!tail.isEmpty()) {
        LOG_DEBUG() << "ReceiverTextChannel: dropped" << tail.size()
                    << "late bytes of the previous reply";
    }
    if (socket.write(command) != command.size()) {
        LOG_DEBUG() << "ReceiverTextChannel: write failed:" << socket.errorString();
        return false;
    }
    socket.flush();
    if (socket.bytesToWrite() > 0) {
        socket.waitForBytesWritten(waitMs);
    }
    return true;
}

ReplyCollector::ReplyCollector(ReplyKind kind, const QString &keyword)
    : m_kind(kind), m_keyword(keyword)
{
}

void ReplyCollector::append(const QByteArray &bytes)
{
    if (m_complete || bytes.isEmpty()) {
        return;
    }
    m_received += bytes.size();
    if (m_received > kMaxReplyBytes) {
        // Keep only what the log line shows.
        if (m_bytes.size() < 256) {
            m_bytes += bytes.left(256 - m_bytes.size());
        }
        m_refused = true;
        m_complete = true;
        return;
    }
    m_bytes += bytes;
    m_complete = completeByContent();
}

bool ReplyCollector::completeByContent() const
{
    if (m_bytes.indexOf('\0') >= 0) {
        return true; // the peer ended its text
    }
    switch (m_kind) {
    case ReplyKind::Any:
        return true;
    case ReplyKind::Keyword:
        return QString::fromUtf8(m_bytes).contains(m_keyword, Qt::CaseSensitive);
    case ReplyKind::JsonObject: {
        QJsonParseError error{};
        const QJsonDocument document = parseJsonDocument(m_bytes, &error);
        return error.error == QJsonParseError::NoError && document.isObject();
    }
    }
    return false;
}

QString ReplyCollector::text() const
{
    return m_refused ? QString() : QString::fromUtf8(beforeNul(m_bytes));
}

QString readReply(QTcpSocket &socket, int waitMs, ReplyKind kind, const QString &keyword,
                  const std::atomic_bool *cancelled)
{
    // The socket buffers no more than a reply may hold, so a flood stays in
    // the kernel instead of in memory while we wait.
    const qint64 previousBufferSize = socket.readBufferSize();
    socket.setReadBufferSize(kMaxReplyBytes + 1);
    ReplyCollector reply(kind, keyword);
    reply.append(socket.readAll());
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer idle;
    idle.start();
    while (!reply.isComplete() && !isCancelled(cancelled)) {
        const int left = waitMs - int(clock.elapsed());
        if (left <= 0) {
            break;
        }
        const bool hasBytes = reply.receivedBytes() > 0;
        if (hasBytes && idle.elapsed() >= kIdleMs) {
            break;
        }
        int slice = std::min(left, kSliceMs);
        if (hasBytes) {
            slice = std::min(slice, std::max(1, kIdleMs - int(idle.elapsed())));
        }
        if (socket.waitForReadyRead(slice)) {
            const QByteArray more = socket.readAll();
            if (!more.isEmpty()) {
                reply.append(more);
                idle.restart();
            }
        } else if (socket.state() != QAbstractSocket::ConnectedState) {
            reply.append(socket.readAll());
            break; // the peer closed: what arrived is the whole reply
        }
    }
    if (reply.isRefused()) {
        // The rest of a refused reply is still coming: it is read and dropped
        // until the peer falls silent, so that it is not taken for the next
        // reply's start.
        idle.restart();
        while (!isCancelled(cancelled) && idle.elapsed() < kIdleMs && clock.elapsed() < waitMs) {
            if (socket.waitForReadyRead(std::max(1, kIdleMs - int(idle.elapsed())))) {
                if (!socket.readAll().isEmpty()) {
                    idle.restart();
                }
            } else if (socket.state() != QAbstractSocket::ConnectedState) {
                break;
            }
        }
    }
    socket.setReadBufferSize(previousBufferSize);
    if (reply.isRefused()) {
        LOG_WARN() << "ReceiverTextChannel: reply refused, more than" << kMaxReplyBytes << "bytes ("
                   << reply.receivedBytes() << "received ), starting:" << reply.head();
    }
    return reply.text();
}

} // namespace ReceiverTextChannel
