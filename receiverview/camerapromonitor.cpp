/*
 * Holds a TCP connection to the receiver's camera service and makes one request and reply at a
 * time on it. The setters only store requests in slots guarded by m_requestMutex; on the worker
 * thread run() connects, and runConnected() serves the slots and asks for the availability at a
 * fixed interval, both through exchange(). Changes go out as signals. When the connection is lost,
 * run() queues a restart if the camera was on and connects again with a new socket.
 */
#include "receiverview/camerapromonitor.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "core/socketchunks.h"
#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace
{

// Bytes of one reply read at most at once; the rest waits for the next read.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

// Filled by position in the two functions below, so the order of the fields must match their
// lists.
struct SwitchTexts {
    QByteArray cameraOn;
    QByteArray microphoneOn;
    QByteArray cameraOff;
    QByteArray microphoneOff;
};

const SwitchTexts &sameNetworkTexts()
{
    static const SwitchTexts texts{"CameraStart\n1280x720", "MicrophoneStart", "CameraStop\r\n",
                                   "MicrophoneStop"};
    return texts;
}

const SwitchTexts &crossNetworkTexts()
{
    static const SwitchTexts texts{"CameraV2Start\n1280x720", "MicrophoneV2Start",
                                   "CameraV2Stop\r\n", "MicrophoneV2Stop"};
    return texts;
}

const QByteArray kAvailabilityCheck = QByteArrayLiteral("CameraAvailabilityCheck");

// A reply as the log shows it: its start, so that a receiver's long replies
// cannot grow the log by more than a short line for each request.
QString shown(const QString &reply)
{
    return reply.size() > UnaskedBytesLog::kShownBytes
               ? reply.left(UnaskedBytesLog::kShownBytes) +
                     QStringLiteral("... (%1 characters)").arg(reply.size())
               : reply;
}

} // namespace

namespace CameraAvailabilityReply
{

QString replyText(const QByteArray &bytes)
{
    // Bytes without a zero are taken whole, and a zero in first place gives an empty text.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

std::optional<bool> availability(const QString &reply)
{
    // The "1" is looked for first and wins: "10" gives true, "0" gives false, and an empty text
    // gives none.
    if (reply.contains(QLatin1Char('1'))) {
        return true;
    }
    if (reply.contains(QLatin1Char('0'))) {
        return false;
    }
    return std::nullopt;
}

bool Tracker::firstCheck(const QString &reply)
{
    // A reply with neither digit counts as not available here, whereas the later checks ignore
    // such a reply.
    m_available = reply.contains(QLatin1Char('1'));
    return m_available;
}

std::optional<bool> Tracker::periodicCheck(const QString &reply)
{
    // The same reply comes back at every check, so it is logged here only when its text changes.
    if (reply != m_lastReply) {
        LOG_DEBUG() << "CameraAvailability xxxxxxxxxx:" << shown(reply);
        m_lastReply = reply;
    }
    const std::optional<bool> available = availability(reply);
    if (!available) {
        LOG_DEBUG() << "Camera availability receive:" << shown(reply);
        return std::nullopt;
    }
    // With true as the last state, "1" reports nothing, the first "0" reports false and a second
    // "0" nothing again.
    if (*available == m_available) {
        return std::nullopt;
    }
    m_available = *available;
    LOG_DEBUG() << "cameraAvailability change to:" << (m_available ? 1 : 0);
    return m_available;
}

} // namespace CameraAvailabilityReply

CameraProMonitor::CameraProMonitor(QString receiverAddress)
    : CameraProMonitor(std::move(receiverAddress), Timings())
{
}

CameraProMonitor::CameraProMonitor(QString receiverAddress, Timings timings, quint16 port)
    : m_receiverAddress(std::move(receiverAddress)), m_timings(timings), m_port(port)
{
    setThreadName(QStringLiteral("kv-cameramon"));
}

CameraProMonitor::~CameraProMonitor() = default;

// Setting pending to false withdraws a request that the worker has not taken yet.
void CameraProMonitor::setRequest(Request &request, bool pending, bool on)
{
    QMutexLocker lock(&m_requestMutex);
    request.pending = pending;
    request.on = on;
}

std::optional<bool> CameraProMonitor::takeRequest(Request &request)
{
    QMutexLocker lock(&m_requestMutex);
    if (!request.pending) {
        return std::nullopt;
    }
    request.pending = false;
    return request.on;
}

void CameraProMonitor::setCameraStart(bool request, bool on)
{
    setRequest(m_start, request, on);
}

void CameraProMonitor::setCameraRestart(bool request, bool on)
{
    setRequest(m_restart, request, on);
}

void CameraProMonitor::setCrossCameraStart(bool request, bool on)
{
    setRequest(m_crossStart, request, on);
}

void CameraProMonitor::setCrossCameraRestart(bool request, bool on)
{
    setRequest(m_crossRestart, request, on);
}

// Only fills a slot: the restart is sent by runConnected() once a connection stands. Repeated
// calls during failed attempts overwrite the same slot, so they lead to one restart. The network
// setting is read at each call, so the form follows its current value.
void CameraProMonitor::restartCameraIfActive()
{
    if (!m_cameraOn) {
        return;
    }
    if (MainWindowSettings::getComplexNetworkSupport()) {
        setCrossCameraRestart(true, true);
    } else {
        setCameraRestart(true, true);
    }
}

std::optional<QString> CameraProMonitor::exchange(QTcpSocket &socket, const QByteArray &request,
                                                  const char *sizeLine)
{
    const qint64 written = socket.write(request);
    socket.flush();
    if (sizeLine) {
        LOG_DEBUG() << sizeLine << written;
    }
    QElapsedTimer waited;
    waited.start();
    // Bytes already buffered count as the reply without any wait. None is returned when nothing
    // arrives in time or the wait fails, for example on a closed connection.
    if (socket.bytesAvailable() <= 0 && !socket.waitForReadyRead(m_timings.replyTimeoutMs)) {
        return std::nullopt;
    }
    // A reply may come in more than one segment: what follows closely joins
    // it, within the request's time-out.
    QByteArray bytes = socket.read(kMaxReplyBytes);
    // A zero byte ends the reply at once; without one the loop waits up to one more gap for
    // further bytes. With the default timings a reply that begins after 1,950 ms gets only the
    // remaining 50 ms, not the full gap of 100.
    while (bytes.size() < kMaxReplyBytes && !bytes.contains('\0')) {
        const qint64 left = m_timings.replyTimeoutMs - waited.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(qMin<qint64>(left, m_timings.replyGapMs)))) {
            break;
        }
        bytes += socket.read(kMaxReplyBytes - bytes.size());
    }
    return CameraAvailabilityReply::replyText(bytes);
}

void CameraProMonitor::sendSwitch(QTcpSocket &socket, RequestKind kind, bool on)
{
    const bool cross = kind == RequestKind::CrossStart || kind == RequestKind::CrossRestart;
    const bool restart = kind == RequestKind::Restart || kind == RequestKind::CrossRestart;
    const SwitchTexts &texts = cross ? crossNetworkTexts() : sameNetworkTexts();
    // The log's words: "start", "stop", "restart", "restop", each with
    // "cross " in front for the cross-network form.
    const QByteArray word = QByteArray(cross ? "cross " : "") +
                            (restart ? (on ? "restart" : "restop") : (on ? "start" : "stop"));
    const QByteArray cameraSize = "send " + word + " camera size: ";
    const QByteArray cameraResult = word + " camera result: ";
    const QByteArray micSize = "send " + word + " microphone size: ";
    const QByteArray micResult = word + " microphone result: ";

    if (const auto reply =
            exchange(socket, on ? texts.cameraOn : texts.cameraOff, cameraSize.constData())) {
        LOG_DEBUG() << cameraResult.constData() << shown(*reply);
    }
    // Sent even when the camera request got no reply; the two switches do not depend on each
    // other.
    if (const auto reply =
            exchange(socket, on ? texts.microphoneOn : texts.microphoneOff, micSize.constData())) {
        LOG_DEBUG() << micResult.constData() << shown(*reply);
    }
    // Records what was asked for, not what the receiver answered, so a camera switched on without
    // a reply is still restarted after a reconnect.
    m_cameraOn = on;
    // Only a plain stop is reported; the stop form of a restart request stays silent.
    if (!on && !restart) {
        emit report_disconnect_signal();
    }
}

// The slots are independent, so one pass may send several switches, in this fixed order. Each
// makes two exchanges and can hold the worker for about 4 s with the default timings when no reply
// comes.
void CameraProMonitor::serveRequests(QTcpSocket &socket)
{
    if (const auto on = takeRequest(m_start)) {
        sendSwitch(socket, RequestKind::Start, *on);
    }
    if (const auto on = takeRequest(m_restart)) {
        sendSwitch(socket, RequestKind::Restart, *on);
    }
    if (const auto on = takeRequest(m_crossStart)) {
        sendSwitch(socket, RequestKind::CrossStart, *on);
    }
    if (const auto on = takeRequest(m_crossRestart)) {
        sendSwitch(socket, RequestKind::CrossRestart, *on);
    }
}

bool CameraProMonitor::runConnected(QTcpSocket &socket)
{
    uint32_t lastCheck = TickClock::now();
    for (;;) {
        // The flag belongs to the object, not the connection, so a reconnect does not repeat the
        // first check. It is cleared even without a reply; a later "1" then still counts as a
        // change from the initial false.
        if (m_firstCheckPending) {
            if (const auto reply = exchange(socket, kAvailabilityCheck, nullptr)) {
                LOG_DEBUG() << "CameraAvailability first check result:" << shown(*reply);
                emit report_camera_support_signal(m_availability.firstCheck(*reply));
            }
            m_firstCheckPending = false;
        }
        serveRequests(socket);
        // Between checks the loop only serves requests and sleeps. The exit flag and the socket's
        // state are looked at once per interval, so ending the thread can take about 1.5 s plus
        // any exchange under way.
        if (TickClock::now() - lastCheck < uint32_t(m_timings.checkIntervalMs)) {
            QThread::msleep(m_timings.pollSleepMs);
            continue;
        }
        if (!isThreadRunning()) {
            return false;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            LOG_ERROR() << "camera sokcet is disconnect, begin connect....";
            return true;
        }
        if (const auto reply = exchange(socket, kAvailabilityCheck, nullptr)) {
            if (const auto change = m_availability.periodicCheck(*reply)) {
                emit report_camera_support_signal(*change);
            }
        }
        // Counted from the end of the exchange, so a slow reply does not make the next check
        // follow at once.
        lastCheck = TickClock::now();
    }
}

void CameraProMonitor::run()
{
    const std::optional<QHostAddress> address = parseIpv4(m_receiverAddress);
    while (isThreadRunning()) {
        // A new socket for each attempt leaves behind the unread bytes and the error state of the
        // last one.
        auto socket = std::make_unique<QTcpSocket>();
        // What the receiver sends beyond a reply's bound waits in the kernel:
        // each request reads at most one reply's worth, and nothing piles up
        // between the checks.
        SocketChunks::bound(socket.get());
        if (address) {
            socket->connectToHost(*address, m_port);
        }
        // A text that is no IPv4 address takes the same path as a refused connection, with the
        // same retries and the same limit.
        if (!address || !socket->waitForConnected(m_timings.connectTimeoutMs)) {
            // A receiver without the camera service refuses every attempt:
            // said once, not at each of the retries.
            if (!m_failureReported) {
                LOG_ERROR() << "camera monitor socket connect error"
                            << (address ? socket->errorString() : QStringLiteral("not an address"))
                            << m_connectionFailures;
                m_failureReported = true;
            }
            // Tested before the increment: the first four failures find 0 to 3 and go on, the
            // fifth finds 4 and ends the worker. A successful connection does not reset the count.
            if (m_connectionFailures > 3) {
                break;
            }
            ++m_connectionFailures;
            restartCameraIfActive();
            QThread::msleep(m_timings.retrySleepMs);
            continue;
        }
        // Lets the next run of failures be logged once again.
        m_failureReported = false;
        if (!runConnected(*socket)) {
            LOG_DEBUG() << "camera monitor ready to exit";
            break;
        }
        LOG_DEBUG() << "camera monitor reconnect";
        restartCameraIfActive();
    }
    // Reached on every way out of the loop, also when the thread was told to stop before the first
    // attempt.
    emit report_camera_exit_signal();
    LOG_DEBUG() << "camera monitor has been exit.......";
}
