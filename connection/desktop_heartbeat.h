#pragma once

#include "connection/heartbeatpacer.h"
#include "core/desktop_thread.h"
#include "core/unaskedbyteslog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class HttpRequest;
class QTcpSocket;
class ReceiverHeard;

// The receiver's command in a heartbeat reply body ({"command": N}).
enum HeartbeatCommand : int {
    HeartbeatStartCasting = 768,
    HeartbeatStopCasting = 769,
    HeartbeatPause = 770, // only logged
};

// What signalCmdFromAirplay carries for those commands: the main window's
// layout states for a start and a stop asked for by the receiver.
enum HeartbeatSignalCode : int {
    ServerStartMirror = 34, // after HeartbeatStartCasting
    ServerStopMirror = 35,  // after HeartbeatStopCasting
};

// Watches a connected receiver: every 500 ms it sends an RTSP-style OPTIONS
// request with the client's name and casting state to the receiver's
// heartbeat port, measures the round trip and raises the start (34) and stop
// (35) commands that the receiver puts in its replies. Six unanswered
// exchanges in a row, or a lost connection, make it connect again; it never
// ends a connection by itself. The 500 ms run from the time the previous
// request was written to the socket, so however long a request takes to be
// built and written, no two leave closer together.
//
//   OPTIONS rtsp://<ip> RTSP/1.0\r\n
//   CSeq: <0..65535>\r\n
//   Name: <client name>\r\n
//   Status: <0|1>\r\n
//   System: 1\r\n
//   Content-Length: 0\r\n
//   \r\n
//
// What the receiver sends is read a chunk at a time (SocketChunks), at most
// kRepliesPerExchange replies in one exchange, the rest left in the kernel.
// A reply whose CSeq names no request of this connection that is still
// waiting is unasked: its command is not acted on, and it goes to the
// rate-bounded unasked log (a reply without a CSeq is taken as the answer).
//
// The body runs on the worker's carrier thread, which owns the socket;
// setCastingState() may be called from the GUI thread. Signals are emitted on
// the carrier thread (receivers on the GUI thread get them queued).
//
// A connection made from an address that has left the PC (a new address
// from DHCP) reaches nobody: it is given up at once and made again from the
// address the PC has now. Each exchange in which the receiver's bytes arrive
// is noted in the ReceiverHeard handed over, if any. The waits are cut into
// slices, so that stopThread() returns within a slice.
class desktop_heartbeat : public desktop_thread
{
    Q_OBJECT
public:
    explicit desktop_heartbeat(const char *ip);
    ~desktop_heartbeat() override;

    void setCastingState(bool casting);
    // Where the receiver's answers are noted; set before startThread().
    void setHeard(std::shared_ptr<ReceiverHeard> heard) { m_heard = std::move(heard); }

    static constexpr int kRepliesPerExchange = 64;

signals:
    void signalCmdFromAirplay(int cmd); // a HeartbeatSignalCode
    void signalHeartbeatRtt(int rttMs);

public slots:
    void run() override;

protected:
    // Writes one request and flushes it; the bytes written, or negative. A
    // test's slow writer takes its time here.
    virtual qint64 writeRequest(QTcpSocket *socket, const QByteArray &request);

private:
    // One request and its reply; 0 or more when the receiver answered.
    int heartbeat(QTcpSocket *socket);
    void handleBody(const QByteArray &body);
    // Whether a complete reply answers a request still waiting.
    bool isAsked(const HttpRequest &reply) const;
    void waitBeforeRetry(qint64 attemptMs);

    std::shared_ptr<ReceiverHeard> m_heard;
    std::atomic<int> m_castingState{0};
    QString m_ip;
    quint16 m_cseq = 0;
    int m_emptyBodyCount = 0;

    // Stamped when a request was written (or failed to be).
    HeartbeatPacer m_pacer;
    // A reply still being read when its exchange ended: completed by the
    // next exchange instead of being read as a new reply's first line.
    std::unique_ptr<HttpRequest> m_reply;
    // Requests on this connection whose reply has not been read (the current
    // one and at most the one before it).
    int m_unanswered = 0;
    // The CSeq of the current request and of the one before it.
    int m_askedCseq[2] = {-1, -1};
    UnaskedBytesLog m_unasked{"HeartBeat reply, unasked:", LogLevel::Debug};
};
