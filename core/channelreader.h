#pragma once

#include "core/socketchunks.h"
#include "core/unaskedbyteslog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class QAbstractSocket;

// What every channel a receiver writes to goes through, so that no kind of
// bytes on any channel can hold the thread that reads them:
//
//  - the read bound: bytes are taken one chunk (SocketChunks::kChunkBytes)
//    at a time, and the next chunk only once the messages of the last one
//    are handled; the rest waits in the kernel, where TCP's window stops
//    the peer;
//  - the pass bound: at most Bounds::messagesPerPass messages, or
//    Bounds::passMs of work, in one pass of the thread's event loop; then
//    the reader yields (a zero timer), so that the thread's timers (a
//    heartbeat, --seconds), its signal pipe and a stop run between passes;
//  - the change filter: a channel names its messages and asks changed()
//    before it acts on a value (writes a setting, emits a signal, logs at
//    INFO); repeats, unknown types (unknown()) and unasked answers (unasked())
//    go through one rate-bounded UnaskedBytesLog.
//
// A channel only says how its bytes are cut into messages (a ChannelFramer:
// JSON lines, binary frames of a length or a fixed struct) and what a message
// does (the handler).
//
// Usage, a line channel whose socket lives on this thread:
//
//     m_reader = std::make_unique<ChannelReader>(
//         "moderator", std::make_unique<LineFramer>(),
//         [this](const QByteArray &line) { handleLine(line); });
//     m_reader->attach(socket);                 // bounds its read buffer, reads on readyRead
//
// bytes that another thread reads and hands over in chunks (the moderator's
// socket worker), the worker reading on only once `done` has run:
//
//     m_reader->feed(chunk, [owner] { owner->chunkTaken(); });
//
// a binary channel (length-prefixed or fixed-size frames): a framer of its
// own, whose cut() appends each whole frame to `messages`, keeps a partial
// frame for the next chunk, and drops (dropped()) a frame whose length is
// beyond what the channel allows instead of waiting for it:
//
//     class InputFrames : public ChannelFramer { void cut(...) override; };
//
// and in a handler:
//
//     if (!m_reader->changed("safeMode", value)) return;  // a repeat: counted, not acted on
//     m_reader->unknown(line);                            // a type the channel does not know
//     m_reader->unasked(line);                            // an answer nothing asked for
//
// A worker without an event loop (a blocking request/reply exchange) uses the
// same pieces without the pump: SocketChunks::bound() on its socket, a
// ChannelChanges for its values, and a bounded number of messages per
// exchange.
//
// Thread: one reader per connection, used on the thread it lives on; the
// handler runs there, from the event loop (never inside attach() or feed()).

// Remembers the last value of each named message of one channel. changed()
// says whether a value differs from the one before (the first value is a
// change); a repeat is noted, cut short and rate-bounded, in the channel's
// unasked log instead.
class ChannelChanges
{
public:
    // channel: names the channel in the log, e.g. "moderator".
    explicit ChannelChanges(const QString &channel);

    // Whether the value under name differs from the last one; stores it.
    bool changed(const char *name, const QVariant &value);
    // Forgets every value (a new connection starts with no values).
    void reset() { m_values.clear(); }
    // What changes nothing, noted a few lines a second at most.
    UnaskedBytesLog &log() { return *m_log; }

private:
    QHash<QByteArray, QVariant> m_values;
    QByteArray m_what;
    std::unique_ptr<UnaskedBytesLog> m_log;
};

// Cuts a channel's bytes into messages, whatever the chunks: the same
// messages however the reads cut them. Keeps its own bound: what it holds of
// an unfinished message is at most the largest message the channel allows.
class ChannelFramer
{
public:
    virtual ~ChannelFramer() = default;
    // Appends the messages this chunk completes, in order.
    virtual void cut(const QByteArray &chunk, QList<QByteArray> *messages) = 0;
    // Forgets an unfinished message (a new connection starts clean).
    virtual void reset() = 0;
    // Messages dropped as too long so far.
    virtual qint64 dropped() const = 0;
};

// Datagrams, each one message as it came (an empty one too): a socket of
// datagrams that is attached is read a datagram at a time, so each chunk is
// one. The kernel's receive buffer holds the rest, and drops what it cannot.
class DatagramFramer : public ChannelFramer
{
public:
    void cut(const QByteArray &chunk, QList<QByteArray> *messages) override;
    void reset() override {}
    qint64 dropped() const override { return 0; }
};

// Line feed ended messages (JSON lines, text lines). A line is handed on
// without its line feed (a CR before it stays); blank lines are skipped. A
// line that grows beyond maxLineBytes is dropped up to its line feed, so an
// unended line costs bounded memory.
class LineFramer : public ChannelFramer
{
public:
    static constexpr int kMaxLineBytes = 1 << 20;

    explicit LineFramer(int maxLineBytes = kMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    void cut(const QByteArray &chunk, QList<QByteArray> *messages) override;
    void reset() override;
    qint64 dropped() const override { return m_dropped; }

private:
    int m_maxLineBytes;
    QByteArray m_line;
    bool m_skipping = false;
    qint64 m_dropped = 0;
};

class ChannelReader : public QObject
{
    Q_OBJECT
public:
    struct Bounds {
        // Taken from the kernel at a time.
        int readBytes = SocketChunks::kChunkBytes;
        // Handled in one pass of the event loop, at most.
        int messagesPerPass = 64;
        // A pass also ends once it has run this long.
        int passMs = 5;
    };
    using Handler = std::function<void(const QByteArray &message)>;
    using Done = std::function<void()>;

    ChannelReader(const QString &channel, std::unique_ptr<ChannelFramer> framer, Handler handler,
                  QObject *parent = nullptr);
    ChannelReader(const QString &channel, std::unique_ptr<ChannelFramer> framer, Handler handler,
                  const Bounds &bounds, QObject *parent = nullptr);
    ~ChannelReader() override;

    // Reads the socket (which lives on this thread) chunk by chunk: bounds
    // its read buffer to one chunk and reads on readyRead. One socket at a
    // time; a new one starts with no message in progress (reset()). A
    // socket error read on the way (a datagram socket's port unreachable)
    // is noted in the channel's log and reading goes on.
    void attach(QAbstractSocket *socket);
    void detach();
    // A chunk read elsewhere; `done` runs (on this thread) once its messages
    // are handled or dropped, so that the chunk's owner may read the next.
    void feed(const QByteArray &chunk, Done done = Done());
    // Drops what is waiting and the framer's unfinished message; a chunk fed
    // and not yet handled is done at once. The values stay (changes().reset()
    // forgets them).
    void reset();
    // Nothing more is handled; a chunk fed still gets its `done`.
    void stop();
    // Handles every message waiting now, in one go, without the event loop
    // (a fuzz target that compares what two readers did).
    void drain();

    // The change filter and the unasked log (see above).
    bool changed(const char *name, const QVariant &value) { return m_changes.changed(name, value); }
    void unknown(const QByteArray &message);
    void unasked(const QByteArray &message);
    ChannelChanges &changes() { return m_changes; }

    // Who sent the datagram that the message being handled came in: an
    // attached datagram socket takes one datagram a chunk, so this is the
    // sender of the last one taken (null for streams and fed chunks).
    const QHostAddress &datagramSender() const { return m_datagramSender; }

    // Bytes of the channel wait on this thread, not on the peer: a handler
    // runs (perhaps a long one), messages wait for a pass, or a fed chunk is
    // not done yet. A channel that holds bytes is behind, not silent.
    bool holding() const { return m_inPass || waiting() > 0 || !m_dones.isEmpty(); }
    // Messages waiting for a pass (tests and figures).
    int waiting() const { return m_messages.size() - m_next; }
    // Messages kept, handled ones included until the next chunk (tests).
    int held() const { return m_messages.size(); }
    qint64 handledCount() const { return m_handled; }
    qint64 passCount() const { return m_passes; }
    const Bounds &bounds() const { return m_bounds; }

private:
    void onReadyRead();
    void schedulePass();
    void pass();
    // The messages are handled: the next chunk may come.
    void runDones(bool all);
    void takeChunk(const QByteArray &chunk);
    // Reads the attached socket's next chunk, or the error that woke it.
    void readChunk();

    QString m_channel;
    std::unique_ptr<ChannelFramer> m_framer;
    Handler m_handler;
    Bounds m_bounds;
    ChannelChanges m_changes;
    // Messages dropped as too long, a warning each, a few a second.
    QByteArray m_tooLongWhat;
    std::unique_ptr<UnaskedBytesLog> m_tooLong;
    QPointer<QAbstractSocket> m_socket;
    QHostAddress m_datagramSender;
    QList<QByteArray> m_messages;
    int m_next = 0;
    // A fed chunk is done once the messages before `end` are handled.
    struct PendingDone {
        int end;
        Done done;
    };
    QList<PendingDone> m_dones;
    QTimer m_passTimer;
    bool m_stopped = false;
    bool m_inPass = false;
    // The socket said it is readable since it was last read.
    bool m_readable = false;
    qint64 m_droppedSeen = 0;
    qint64 m_handled = 0;
    qint64 m_passes = 0;
};
