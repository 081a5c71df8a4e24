#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class FakeSessionReceiverCore;

// The receiver's side of a casting session, for tests: the session-control
// server (RTSP-style requests with property-list bodies), the mirror-stream
// reader (reassembles 128-byte-header packets and decodes the frames with
// libavcodec) and the state-message server. All three listen on one loopback
// address at the receiver's fixed default ports (each test takes its own
// 127.0.0.N), on a thread of their own, so a test may block its main thread.
class FakeSessionReceiver
{
public:
    struct Options {
        bool listenControl = true;
        bool listenVideo = true;
        bool listenState = true;
        int controlPort = 51040;
        int videoPort = 51030;
        int statePort = 52030;
        // Bodies of the SETUP replies (binary property lists); an empty one
        // sends a reply without body. answerSetup false sends no reply.
        bool answerSetup = true;
        QByteArray setupReplyBody;
        QByteArray portsReplyBody;
        // OPTIONS: no reply at all, or this JSON body (empty: no body).
        bool answerOptions = true;
        QByteArray optionsReplyJson;
        // Split every reply in two writes this far apart.
        int splitReplyDelayMs = 0;
        // Decode frames (off for a discarding receiver).
        bool decode = true;
        // Without decoding: keep the payloads all the same (decoded later).
        bool keepPayloads = false;
    };

    struct Request {
        QString method;
        QString uri;
        int cseq = -1;
        QMap<QString, QString> headers; // names as sent
        QList<QString> headerOrder;
        QByteArray body;
        qint64 receivedMs = 0; // on the receiver's monotonic clock
    };

    struct Packet {
        uint32_t length = 0;
        uint16_t type = 0;
        QByteArray header; // the 128 bytes
        QByteArray payload;
        bool keyFrame = false; // an IDR/IRAP NAL unit in the payload
        // Steady clock (CLOCK_MONOTONIC, ns): the read that brought the
        // packet's first byte, and the one that completed it.
        int64_t firstByteNs = 0;
        int64_t completeNs = 0;
    };

    FakeSessionReceiver();
    ~FakeSessionReceiver();

    bool start(const QHostAddress &address, const Options &options);
    void stop();
    QHostAddress address() const { return m_address; }

    // Snapshots, safe to call from any thread.
    std::vector<Request> requests() const;
    std::vector<Packet> packets() const;
    int decodedFrames() const;
    int decodeErrors() const;
    QImage lastDecodedFrame() const;
    qint64 videoBytes() const;
    bool controlConnected() const;
    bool videoConnected() const;

    // Receiver actions.
    void sendStateText(const QByteArray &text);
    // Closes the session connection once what it answered is out.
    void closeControl();
    void closeVideo();
    void setOptionsReplyJson(const QByteArray &json);
    // Writes `pattern` over and over on the session connection, as fast as
    // the sender takes it, until stopControlFlood() or `limitBytes` went
    // out; the replies go in between.
    void floodControl(const QByteArray &pattern,
                      qint64 limitBytes = std::numeric_limits<qint64>::max());
    void stopControlFlood();
    qint64 controlFloodedBytes() const;

    // Spins nothing: polls pred every 10 ms until true or timeout.
    static bool waitFor(const std::function<bool()> &pred, int timeoutMs);

private:
    QHostAddress m_address;
    QThread m_thread;
    FakeSessionReceiverCore *m_core = nullptr;
};

// libplist helpers for tests: decode a binary plist to a JSON-like QVariant
// (dict -> QVariantMap with "__order" listing the keys as sent, uint ->
// qulonglong, bool -> bool, string -> QString, data -> QByteArray,
// array -> QVariantList).
namespace FakePlist
{
QVariant decode(const QByteArray &binary);
QByteArray setupReply(const QMap<QString, QString> &stringValues);
QByteArray portsReply(int dataPort, int controlPort, int mousePort);
} // namespace FakePlist

// A receiver that takes a 1280 x 720 cast at 15 frames a second with the
// usual features and names no ports of its own.
FakeSessionReceiver::Options liveSessionOptions();
