#pragma once

#include "core/unaskedbyteslog.h"

#include <QByteArray>
#include <QString>

#include <atomic>

class QTcpSocket;

// The session-control requests (RTSP-style text, CR LF lines, a blank line,
// then the body) and the parsing of their replies. Pure functions apart from
// SessionReplyReader, which reads one connection on the session thread.
namespace SessionControlRequest
{

// Largest reply body taken: a larger one is refused, never cut.
constexpr int kReplyBodyLimit = 4096;
// Bounds on what a receiver may ask for.
constexpr int kMaxCastSide = 8192;
constexpr int kMaxFrameRate = 240;
constexpr int kMaxBitrate = 200 * 1000 * 1000;

QByteArray firstSetupHeader(const QString &ip, int cseq, int aspectRatio, int contentLength);
QByteArray secondSetupHeader(const QString &ip, int cseq, int contentLength);
QByteArray optionsHeader(const QString &ip, int cseq, int slideShow, int windowSharePause);
QByteArray setParameterHeader(const QString &ip, int cseq, int aspectRatio);
QByteArray teardownHeader(const QString &ip, int cseq, int contentLength);

// What the first SETUP (and TEARDOWN) body says about this PC.
struct SetupIdentity {
    bool windows8Up = true;
    bool extendScreen = false;
    bool dualScreen = false;
    QString machineName;
    QString machineIp;
    QString machineMac;
};
// Binary property lists.
QByteArray firstSetupBody(const SetupIdentity &identity);
QByteArray secondSetupBody();

struct SetupReply {
    bool hasParams = false; // all four keys were present
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int feature = 0;
    bool hasFormat = false;
    bool useHevc = false;
};
SetupReply parseSetupReply(const QByteArray &body);

struct PortsReply {
    int dataPort = 0;
    int controlPort = 0;
    bool hasMousePort = false;
    int mousePort = 0;
};
// Ports outside 1..65535 count as absent.
PortsReply parsePortsReply(const QByteArray &body);

struct OptionsReply {
    bool hasParams = false; // a JSON object with all four keys
    int width = 0;
    int height = 0;
    int frameRate = 20;
    int feature = 0;
    int bitrate = 0;
    bool hasIInterval = false;
    int iInterval = 0;
    bool hasIdrRequest = false;
    int idrRequest = 0;
};
// Takes the whole reply text (head and body).
OptionsReply parseOptionsReply(const QByteArray &reply);

// Clamps a receiver's size, frame rate and bit rate to the bounds above;
// values below 1 are left for the caller's own rules.
int boundedSide(int value);
int boundedFrameRate(int value);
int boundedBitrate(int value);

} // namespace SessionControlRequest

// Reads the replies of one control connection. Before each request the bytes
// left over from an earlier reply are drained; a reply split across reads is
// completed: it is whole when its head and Content-Length body have arrived,
// when the peer closes, or after 100 ms without a further byte, all within
// the caller's deadline. A reply that carries a CSeq other than the request's
// is stale and skipped. Stale replies and the bytes drained are logged
// through UnaskedBytesLog: a few lines a second, however many arrive.
//
// A reply is refused, never cut, once it passes its caps: 16000 bytes for a
// whole message and kReplyBodyLimit for its body, whether the head declares
// it or the bytes show it. A refusal is logged with the first bytes and the
// length; the reply is then empty (received, but without head, body or raw
// text), and what was buffered of it is dropped. Used on the socket's thread
// only.
class SessionReplyReader
{
public:
    static constexpr int kMaxMessageBytes = 16000;

    struct Reply {
        bool received = false; // some bytes of a reply arrived
        bool complete = false;
        bool refused = false;
        QByteArray head; // status line and headers, without the blank line
        QByteArray body; // empty when absent or refused
        QByteArray raw;  // everything taken for this reply
    };

    // Drops what is waiting on the socket; returns the number of bytes dropped.
    int drainStale(QTcpSocket *socket);
    Reply read(QTcpSocket *socket, int deadlineMs, int expectedCseq);
    // A wait in read() ends early once *stop is not 0 (the session's stop).
    void setStop(const std::atomic<int> *stop) { m_stop = stop; }

    // The reading without the socket: append() adds the bytes that arrived,
    // take() hands out the next reply to expectedCseq (any CSeq when
    // negative) once it is whole, or, with peerClosed, as far as it came.
    enum class Step { NeedMore, Reply, Refused };
    void append(const QByteArray &bytes);
    Step take(int expectedCseq, bool peerClosed, Reply *reply);
    // Bytes appended and not yet taken.
    int buffered() const { return m_buffer.size(); }

private:
    Step refuse(qint64 length, Reply *reply);

    QByteArray m_buffer;
    const std::atomic<int> *m_stop = nullptr;
    UnaskedBytesLog m_stale{"Session control: skipped a reply to no current request:"};
    UnaskedBytesLog m_dropped{"Session control: dropped stale reply bytes:"};
};
