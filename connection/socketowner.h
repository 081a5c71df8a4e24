#pragma once

#include "core/desktop_thread.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

struct ByteMessage;
class QTcpSocket;

// Owns the TCP connection of the moderator channel: connects to the
// receiver's moderator port (taken from the port table at construction),
// sends the lines that write() queues, hands every chunk of received text
// back through receCmd() stamped with the channel clock, and connects again
// whenever an attempt fails or the connection is found lost. It knows nothing
// of the JSON inside the lines.
//
// write() runs on the caller's thread and only touches the mutex-guarded
// queue; run() and read() run on the carrier thread, the only user of the
// socket. A stop lets the lines already queued on a live connection go out
// first; a connection is closed on a line's end, or reset when the path does
// not take what is left (never cut in the middle of a line). A connection
// made from an address that has left the PC is made again from the address
// it has now. A line queued with a tag is reported back when it has been written
// to the socket (lineWritten, with the tick-clock time it left) or discarded
// unsent (lineDropped), so its owner can pace what follows by the time it
// really left.
//
// What the receiver sends is read in chunks of at most
// SocketChunks::kChunkBytes, and at most kChunksInFlight of them wait for
// their reader at a time: the reader hands each back with chunkTaken(), and
// until it does the unread bytes stay in the kernel. A receiver that writes
// faster than its lines are handled is slowed down by TCP instead of growing
// a queue in front of the reader, and the lines going out (the heartbeat) do
// not wait behind what comes in.
class SocketOwner : public desktop_thread
{
    Q_OBJECT
public:
    explicit SocketOwner(const QString &ip);
    ~SocketOwner() override;

    int port() const { return m_port; }

    static constexpr int kChunksInFlight = 2;

    // As write(), and the line's fate is reported under `tag` (not 0).
    void writeTagged(QByteArray data, quint64 tag);
    // The reader is done with one chunk that receCmd handed it: the next may
    // be read. Any thread.
    void chunkTaken();
    // Gives the connection up and makes it again (any thread): for one that
    // its owner knows to be stale.
    void reconnect() { m_reconnect = true; }

    // Tests: runs on the carrier thread just before each line is written (a
    // slow writer, say), until called with an empty hook.
    using WriteHook = std::function<void(const QByteArray &line)>;
    static void setWriteHook(WriteHook hook);

signals:
    // One chunk of received text as it came off the socket (several lines
    // or part of one) and the channel-clock time at which read() began. Each
    // is answered with chunkTaken() once it has been handled.
    void receCmd(QString text, qint64 receiveTime);
    // Each time a connection is established, before any queued line is sent.
    void socketConnectSignal();
    // A tagged line was written to the socket at `tickMs` (TickClock).
    void lineWritten(quint64 tag, quint32 tickMs);
    // A tagged line was discarded unsent (no connection, or it was lost).
    void lineDropped(quint64 tag);

public slots:
    void read();
    // Removes every line feed from data, appends one and queues the line.
    void write(QByteArray data);

protected:
    void run() override;

private:
    ByteMessage *takeMessage();
    void enqueue(QByteArray data, quint64 tag);
    void drop(ByteMessage *message);
    void discardQueue();
    void waitBeforeRetry(qint64 attemptMs);
    // Closes the connection after the lines it holds, or resets it when the
    // path does not take them: never in the middle of a line.
    void closeOnLineEnd();
    void waitForLineOrBytes(int timeoutMs);
    // Whether the reader has room for one more chunk.
    bool readerHasRoom() const;
    void wake();

    QTcpSocket *m_socket = nullptr;
    QMutex m_queueMutex;
    // Written by enqueue(): the idle loop waits on it and on the socket at
    // once, so a line or received bytes wake it without a poll of its own.
    int m_wakeFd = -1;
    QString m_ip;
    QList<ByteMessage *> m_queue;
    int m_port = 0;
    // Bytes of a UTF-8 sequence cut by the end of a read, kept for the next.
    QByteArray m_partialUtf8;
    // Chunks handed to the reader and not yet taken.
    std::atomic<int> m_chunksInFlight{0};
    std::atomic<bool> m_reconnect{false};
};
