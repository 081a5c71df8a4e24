#pragma once

#include "core/desktop_thread.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <optional>

class QTcpSocket;

// What the receiver's camera service answers to an availability check. Its
// replies carry no framing: the text is the bytes read up to the first zero
// byte, and late bytes belong to the next read.
namespace CameraAvailabilityReply
{
// The reply text of the bytes read at once.
QString replyText(const QByteArray &bytes);
// True for a text holding "1", false for one holding "0" and no "1", none
// for anything else.
std::optional<bool> availability(const QString &reply);

// The availability that the monitor last reported, moved on by each reply.
// Each call answers the report to emit, if any.
class Tracker
{
public:
    // The check right after the first connection reports whatever it reads.
    bool firstCheck(const QString &reply);
    // Later checks report a change only.
    std::optional<bool> periodicCheck(const QString &reply);

    bool available() const { return m_available; }
    QString lastReply() const { return m_lastReply; }

private:
    bool m_available = false;
    QString m_lastReply;
};
} // namespace CameraAvailabilityReply

// The worker that talks to the receiver's camera service on TCP 8600: it asks
// whether a camera is there (once after connecting, then every 1500 ms) and
// sends the requests that switch the receiver's camera and microphone on and
// off, which the GUI thread queues through the four setters. The connection
// is made and used on the worker's thread only. After five failed connection
// attempts over its whole life the worker ends.
class CameraProMonitor : public desktop_thread
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 8600;

    // Every wait of the worker, so that tests need not sit through them.
    struct Timings {
        int connectTimeoutMs = 6000;
        int replyTimeoutMs = 2000;
        // Once a reply has begun, bytes that follow within this gap join it.
        int replyGapMs = 100;
        int checkIntervalMs = 1500;
        int pollSleepMs = 100;
        int retrySleepMs = 100;
    };

    explicit CameraProMonitor(QString receiverAddress);
    CameraProMonitor(QString receiverAddress, Timings timings, quint16 port = kPort);
    ~CameraProMonitor() override;

    // GUI thread. Each stores a request that the worker serves at its next
    // pass; a second call before that pass replaces the first.
    void setCameraStart(bool request, bool on);
    void setCameraRestart(bool request, bool on);
    void setCrossCameraStart(bool request, bool on);
    void setCrossCameraRestart(bool request, bool on);

signals:
    void report_disconnect_signal();
    void report_camera_support_signal(bool available);
    void report_camera_exit_signal();

protected:
    void run() override;

private:
    struct Request {
        bool pending = false;
        bool on = false;
    };
    enum class RequestKind { Start, Restart, CrossStart, CrossRestart };

    void setRequest(Request &request, bool pending, bool on);
    // Reads and clears a pending request in one step, so that a request set
    // meanwhile is never wiped by the clear.
    std::optional<bool> takeRequest(Request &request);
    void serveRequests(QTcpSocket &socket);
    void sendSwitch(QTcpSocket &socket, RequestKind kind, bool on);
    // Writes a request; the reply text when bytes came back in time.
    std::optional<QString> exchange(QTcpSocket &socket, const QByteArray &request,
                                    const char *sizeLine);
    void restartCameraIfActive();
    // true: the connection was lost and is to be made again.
    bool runConnected(QTcpSocket &socket);

    const QString m_receiverAddress;
    const Timings m_timings;
    const quint16 m_port;

    QMutex m_requestMutex;
    Request m_start;
    Request m_restart;
    Request m_crossStart;
    Request m_crossRestart;

    // Worker thread only.
    bool m_firstCheckPending = true;
    bool m_cameraOn = false;
    int m_connectionFailures = 0;
    // Whether the current run of failed attempts has been logged.
    bool m_failureReported = false;
    CameraAvailabilityReply::Tracker m_availability;
};
