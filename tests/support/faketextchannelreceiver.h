#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class FakeTextChannelWorker;

// One request as the fake receiver read it off the wire.
struct FakeTextRequest {
    int connection = 0;          // 1 for the first accepted connection, 2 for the next, ...
    QByteArray raw;              // the bytes exactly as received, terminator included
    QByteArray command;          // the first line
    QList<QByteArray> arguments; // the lines after it, up to the terminator
};

// What the fake answers to one request: the chunks are written one after the
// other, gapMs apart (a split reply); nothing at all when there are no chunks.
struct FakeReply {
    QList<QByteArray> chunks;
    int gapMs = 0;
    bool closeAfter = false; // close the connection after the last chunk

    static FakeReply none() { return FakeReply(); }
    static FakeReply text(const QByteArray &bytes) { return FakeReply{{bytes}, 0, false}; }
    static FakeReply split(const QList<QByteArray> &parts, int gapMs)
    {
        return FakeReply{parts, gapMs, false};
    }
};

// The receiver's text channel (TCP 8121 by default) on one loopback address,
// for tests. It runs its own thread, so a test may block on a client socket
// while the fake serves. Every request is recorded byte for byte.
//
// A request ends at its empty line (CR LF CR LF); commands registered with
// setLineCount() end after that many argument lines instead (the forms
// without an empty line). Replies: GETPASSWORDCONFIG, getServerInfo,
// getListenedPort and CHECKPASSWORD have configurable defaults; a handler set
// with setHandler() is asked first and may answer any command (the channels
// of other tests add their commands that way).
//
// Configuration may change at any time from the test's thread.
class FakeTextChannelReceiver
{
public:
    explicit FakeTextChannelReceiver(const QHostAddress &address, quint16 port = 8121);
    ~FakeTextChannelReceiver();
    FakeTextChannelReceiver(const FakeTextChannelReceiver &) = delete;
    FakeTextChannelReceiver &operator=(const FakeTextChannelReceiver &) = delete;

    // Starts listening; false (with the reason in errorString()) when the
    // address cannot be bound.
    bool start();
    void stop();
    QString errorString() const;
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }

    // Replies. Defaults: password configuration "nopwd" (no password asked),
    // server information {"name":"Fake Receiver","feature":"0"}, port report
    // {"hasChanged":false}, and a check answered "success" when the text is
    // among the accepted ones, else "failed".
    void setPasswordConfigReply(const FakeReply &reply);
    void setServerInfoReply(const FakeReply &reply);
    void setServerInfo(const QByteArray &json) { setServerInfoReply(FakeReply::text(json)); }
    void setPortReportReply(const FakeReply &reply);
    void setAcceptedPasswords(const QStringList &accepted);
    // Replaces the check answer for every text (e.g. silence, a split reply).
    void setCheckPasswordReply(std::optional<FakeReply> reply);
    // Accept connections but never answer anything.
    void setSilent(bool silent);
    // A command that ends after this many argument lines, without an empty
    // line (the keep-alive check, the view's one-line commands).
    void setLineCount(const QByteArray &command, int argumentLines);
    using Handler = std::function<std::optional<FakeReply>(const FakeTextRequest &)>;
    void setHandler(Handler handler);

    // Recording.
    QList<FakeTextRequest> requests() const;
    QByteArray receivedBytes(int connection) const; // everything a connection sent
    int connectionCount() const;
    int closedConnectionCount() const; // connections the peer has closed
    // Waits (bounded) until at least count requests were recorded.
    bool waitForRequests(int count, int timeoutMs) const;

private:
    friend class FakeTextChannelWorker;
    FakeReply replyFor(const FakeTextRequest &request);
    int lineCountFor(const QByteArray &command) const;
    void record(const FakeTextRequest &request);
    void recordBytes(int connection, const QByteArray &bytes);
    int newConnection();
    void connectionClosed();

    const QHostAddress m_address;
    const quint16 m_port;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_recorded;
    FakeReply m_passwordConfig;
    FakeReply m_serverInfo;
    FakeReply m_portReport;
    QStringList m_accepted;
    std::optional<FakeReply> m_checkOverride;
    bool m_silent = false;
    QHash<QByteArray, int> m_lineCounts;
    Handler m_handler;
    QList<FakeTextRequest> m_requests;
    QHash<int, QByteArray> m_bytes;
    int m_connections = 0;
    int m_closed = 0;
    QString m_error;

    std::unique_ptr<QThread> m_thread;
    FakeTextChannelWorker *m_worker = nullptr; // lives on m_thread
};
