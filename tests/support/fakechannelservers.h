#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

class QThread;
class FakeChannelWorker;

// The receiver's heartbeat and moderator servers, for tests. Each listens on
// an ephemeral port of a test's own loopback address (hand it to the client
// through the port table or the text channel's port report), or on the port
// given, as a receiver that is started again keeps its ports; runs its own
// thread so a test may block while it serves, and records what it receives.
// Configuration may change at any time from the test's thread.

// One heartbeat request as received.
struct FakeHeartbeatRequest {
    int connection = 0; // 1 for the first accepted connection, ...
    QByteArray raw;
    QByteArray firstLine;
    QMap<QByteArray, QByteArray> headers;
    qint64 receivedMs = 0; // on the fake's monotonic clock
};

// Answers every OPTIONS request with "RTSP/1.0 200 OK", its CSeq and an
// optional JSON body; replies on one connection go out in request order.
class FakeHeartbeatServer
{
public:
    explicit FakeHeartbeatServer(const QHostAddress &address, quint16 port = 0);
    ~FakeHeartbeatServer();
    FakeHeartbeatServer(const FakeHeartbeatServer &) = delete;
    FakeHeartbeatServer &operator=(const FakeHeartbeatServer &) = delete;

    bool start();
    void stop();
    quint16 port() const { return m_port; }

    // Answer requests at all (default true).
    void setAnswering(bool answering);
    // Body of every reply (empty: no body, Content-Length 0).
    void setReplyBody(const QByteArray &body);
    // The next reply carries {"command": command} as its body.
    void pushCommand(int command);
    // The next reply leaves only this long after its request.
    void delayNextReply(int delayMs);
    // The next reply is written in two pieces, cut at splitAt (counted from
    // the end when negative), gapMs apart.
    void splitNextReply(int splitAt, int gapMs);
    // Closes every open connection.
    void dropConnections();
    // Writes `pattern` over and over to the newest connection, as fast as
    // the peer takes it, until stopFlood() or `limitBytes` went out; the
    // replies go in between.
    void flood(const QByteArray &pattern, qint64 limitBytes = std::numeric_limits<qint64>::max());
    void stopFlood();
    qint64 floodedBytes() const;

    QList<FakeHeartbeatRequest> requests() const;
    int connectionCount() const;
    bool waitForRequests(int count, int timeoutMs) const;
    static qint64 clockMs();

private:
    friend class FakeChannelWorker;
    struct NextReply {
        QByteArray body;
        int delayMs = 0;
        int splitAt = -1;
        int gapMs = 0;
        bool answer = true;
    };
    NextReply takeReply();
    void record(const FakeHeartbeatRequest &request);
    int newConnection();

    const QHostAddress m_address;
    const quint16 m_wantedPort;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_recorded;
    bool m_answering = true;
    QByteArray m_body;
    QList<int> m_commands;
    int m_delayNext = 0;
    int m_splitAt = -1;
    int m_splitGap = 0;
    QList<FakeHeartbeatRequest> m_requests;
    int m_connections = 0;
    std::unique_ptr<QThread> m_thread;
    FakeChannelWorker *m_worker = nullptr;
};

// The moderator channel's receiver side: one JSON object a line. It answers
// "reportClientInfo" with "replyClientInfo" (plus the configured extra
// members) and {"heartbeat": n} with {"replyHeartbeat": n}, and can push
// lines of its own, whole or split across two writes.
class FakeModeratorServer
{
public:
    explicit FakeModeratorServer(const QHostAddress &address, quint16 port = 0);
    ~FakeModeratorServer();
    FakeModeratorServer(const FakeModeratorServer &) = delete;
    FakeModeratorServer &operator=(const FakeModeratorServer &) = delete;

    bool start();
    void stop();
    quint16 port() const { return m_port; }

    void setAnswerClientInfo(bool answer);
    void setClientInfoExtra(const QJsonObject &extra);
    void setAnswerHeartbeat(bool answer);
    void setHeartbeatReplyDelayMs(int delayMs);

    // Writes to the newest connection; a line feed is appended when missing.
    void pushLine(const QByteArray &line);
    // Writes raw bytes in two pieces, cut at splitAt, gapMs apart.
    void pushSplit(const QByteArray &bytes, int splitAt, int gapMs);
    void dropConnections();
    // Writes `pattern` over and over to the newest connection, as fast as
    // the peer takes it (the socket's queue kept about a megabyte full),
    // until stopFlood() or `limitBytes` went out; the fake's answers go in
    // between.
    void flood(const QByteArray &pattern, qint64 limitBytes = std::numeric_limits<qint64>::max());
    void stopFlood();
    // Bytes that the flood handed to the socket so far.
    qint64 floodedBytes() const;

    QList<QByteArray> lines() const;    // every received line, without its LF
    QList<QJsonObject> objects() const; // the lines that parse as objects
    // When each of lines() arrived, on FakeHeartbeatServer::clockMs().
    QList<qint64> lineTimesMs() const;
    int connectionCount() const;
    // Waits (bounded) until pred holds for the received lines.
    bool waitFor(const std::function<bool(const QList<QByteArray> &)> &pred, int timeoutMs) const;
    // Waits (bounded) until a received line contains `part`.
    bool waitForLineContaining(const QByteArray &part, int timeoutMs) const;
    bool waitForConnections(int count, int timeoutMs) const;

private:
    friend class FakeChannelWorker;
    void recordLine(const QByteArray &line);
    int newConnection();

    const QHostAddress m_address;
    const quint16 m_wantedPort;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_recorded;
    bool m_answerClientInfo = true;
    QJsonObject m_clientInfoExtra;
    bool m_answerHeartbeat = true;
    int m_heartbeatDelay = 0;
    QList<QByteArray> m_lines;
    QList<qint64> m_lineTimes;
    int m_connections = 0;
    std::atomic<qint64> m_floodedBytes{0};
    qint64 m_floodLimit = 0; // on the fake's thread
    std::unique_ptr<QThread> m_thread;
    FakeChannelWorker *m_worker = nullptr;
};
