#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>

class QTcpSocket;

// The receiver's text channel on TCP 8121: short text commands, each the
// command word, CR LF, its argument lines and as a rule an empty line. Replies
// carry no framing; see readReply().
namespace ReceiverTextCommand
{

// Argument text from a name or a typed word loses CR and LF, so it can never
// end a command early or add a line of its own.
QString singleLine(const QString &text);

QByteArray getPasswordConfig();                       // Latin-1
QByteArray getServerInfo(bool localEncoding = false); // Latin-1, or local for code/PIN
QByteArray getListenedPort();                         // Latin-1
QByteArray checkPassword(const QString &text);        // local 8-bit
QByteArray keepAlive(const QString &clientName);      // Latin-1, no empty line
QByteArray sayByebye(const QString &clientName);      // UTF-8
QByteArray auth(int fileServerPort);                  // UTF-8, account word from the settings
QByteArray openFile(const QString &servedName, const QString &mimeType); // local, no empty line
QByteArray keyEvent(int keyCode);                           // UTF-8, from the view's key handler
QByteArray keyEventFromMenu(int keyCode);                   // Latin-1, no empty line
QByteArray mirrorTouchEvent(int action, const QPoint &pos); // Latin-1, no empty line
QByteArray touchLongPress(const QPoint &pos);               // Latin-1
QByteArray paintMsg(int action, const QPoint &pos);         // Latin-1
QByteArray penStyle(std::uint32_t argb, int width);         // Latin-1
QByteArray draw(int mode);                                  // Latin-1: 1 on, 0 off
QByteArray clear();                                         // Latin-1
QByteArray content(const QString &text);                    // UTF-8
QByteArray tvMirrorStart(bool crossNetworkMode);            // Latin-1
QByteArray tvMirrorStop();                                  // Latin-1

// Touch and drawing actions.
enum Action { Press = 0, Release = 1, Move = 2 };

// A view position in the receiver's fixed 1280 x 720 space; the view's
// extent is inclusive (right - left + 1), fractions round to nearest first.
QPoint toReceiverSpace(const QPointF &viewPos, const QRect &viewRect);

// Thins touch moves: a move less than 16 ms after the previously sent move is
// not sent; presses and releases always are. Times come from the tick clock.
// With FirstMove::Dropped the clock starts at the first move instead, and that
// move is not sent (the receiver views' process-wide throttle works so).
class TouchMoveThrottle
{
public:
    enum class FirstMove { Sent, Dropped };
    explicit TouchMoveThrottle(FirstMove firstMove = FirstMove::Sent) : m_firstMove(firstMove) {}

    bool admit(int action);

private:
    FirstMove m_firstMove;
    bool m_haveMove = false;
    std::uint32_t m_lastMove = 0;
};

} // namespace ReceiverTextCommand

// Blocking request/reply exchanges on a socket owned by the calling thread
// (a worker without an event loop). Every wait is bounded, and a cancel flag,
// when given, is looked at every few tens of milliseconds.
namespace ReceiverTextChannel
{

// How a reply without framing is known to be complete: at the first bytes
// (Any), when it holds the keyword (case-sensitive), or when it parses as one
// whole JSON object; in every case also when the peer closes, after 100 ms
// without a further byte, or at the end of the exchange's wait.
enum class ReplyKind { Any, Keyword, JsonObject };

// Connects to the receiver's text channel (or another port); false when not
// connected within waitMs or when cancelled.
bool connectTo(QTcpSocket &socket, const QHostAddress &address, int waitMs,
               const std::atomic_bool *cancelled = nullptr, quint16 port = 8121);

// Writes one command and flushes it. Bytes left unread from the previous
// reply (a tail that arrived after it was complete) belong to that reply and
// are dropped first, so they are never taken for this command's answer.
bool sendCommand(QTcpSocket &socket, const QByteArray &command, int waitMs = 1000);

// The most a reply may hold: a keyword, a server information or a port
// report is well under 1 KiB.
constexpr int kMaxReplyBytes = 64 * 1024;

// Gathers the pieces of one reply and says when it is complete by its
// content (see ReplyKind); the waiting is readReply's. A reply that grows
// past kMaxReplyBytes is refused: its text is then empty, as silence is.
class ReplyCollector
{
public:
    ReplyCollector(ReplyKind kind, const QString &keyword);

    void append(const QByteArray &bytes);
    // Complete by content: a NUL byte, the keyword, a whole JSON object, or
    // any first bytes for ReplyKind::Any. A refused reply is complete too.
    bool isComplete() const { return m_complete; }
    bool isRefused() const { return m_refused; }
    // Bytes received so far (a refused reply's count includes what passed
    // the cap in the piece that did).
    qint64 receivedBytes() const { return m_received; }
    // The reply decoded as UTF-8 up to its first NUL byte; empty when refused.
    QString text() const;
    // The first bytes, for the refusal's log line.
    QByteArray head() const { return m_bytes.left(256); }

private:
    bool completeByContent() const;

    ReplyKind m_kind;
    QString m_keyword;
    QByteArray m_bytes;
    qint64 m_received = 0;
    bool m_complete = false;
    bool m_refused = false;
};

// Reads one reply within waitMs; silence gives an empty text. The text is
// decoded as UTF-8 up to the first NUL byte. A reply past kMaxReplyBytes is
// refused (logged with its first bytes and its length) and gives an empty
// text too; what still arrives of it is read and dropped until the peer has
// been silent for the idle time (within waitMs), and what comes later still
// by the next sendCommand.
QString readReply(QTcpSocket &socket, int waitMs, ReplyKind kind,
                  const QString &keyword = QString(), const std::atomic_bool *cancelled = nullptr);

} // namespace ReceiverTextChannel
