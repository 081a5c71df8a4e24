#include "session/desktop_rtsp.h"

#include "connection/receiverheard.h"
#include "connection/socketporttool.h"
#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/settingsfiles.h"
#include "core/socketchunks.h"
#include "core/socketends.h"
#include "core/socketwaits.h"
#include "core/tickclock.h"
#include "platform/hardinfomanager.h"
#include "platform/netadapters.h"
#include "platform/sleepinhibitor.h"
#include "session/capturechoice.h"
#include "session/castsilencewatch.h"
#include "session/desktop_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpSocket>

#include <chrono>
#include <memory>

namespace
{
constexpr int kConnectTimeoutMs = 3000;
constexpr int kSetupReplyWaitMs = 2000;
constexpr int kOptionsReplyWaitMs = 1000;
constexpr int kTeardownDeliveryMs = 1000;
constexpr int kKeepAliveIntervalMs = 1000;
constexpr int kDeadHeartbeats = 4;
constexpr qint64 kUnaskedBytesLimit = 64 * 1024;
// How long the SETUP waits for the owner's thread to take in what it was
// told before; a busy one costs the SETUP no more than this.
constexpr int kOwnerCatchUpMs = 100;
constexpr int kStartPollMs = 2;
// How long a session waits for the ones before it to end.
constexpr int kPredecessorWaitMs = 5000;
} // namespace

void SessionEndMark::set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

bool SessionEndMark::isSet()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool SessionEndMark::waitFor(int timeoutMs, const std::atomic<int> &stop)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_set && stop.load() == 0) {
        const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        if (m_changed.wait_until(lock, std::min(slice, deadline)) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    return m_set;
}

desktop_rtsp::desktop_rtsp(const QByteArray &receiverIp, HWND targetWindow, bool noCursorSender,
                           bool safeMode)
    : m_receiverIp(QString::fromLatin1(receiverIp)), m_targetWindow(targetWindow),
      m_noCursorSender(noCursorSender), m_safeMode(safeMode),
      m_identity(std::make_unique<HardInfoManager>())
{
    m_rtspPort = socketPortTool::instance()->rtspPort();
    m_heard = std::make_shared<ReceiverHeard>();
    m_replies.setStop(&m_stopRequested);
}

void desktop_rtsp::setReceiverHeard(std::shared_ptr<ReceiverHeard> heard)
{
    if (heard) {
        m_heard = std::move(heard);
    }
}

bool desktop_rtsp::hasEnded() const
{
    return !m_sessionThread || m_endMark->isSet();
}

desktop_rtsp::~desktop_rtsp()
{
    // The owner stops the session first; a forgotten stop must not leave a
    // thread running over a deleted object.
    stopSession();
    LOG_DEBUG() << "desktop_rtsp destroyed";
}

void desktop_rtsp::setSafeMode(bool safeMode)
{
    // A receiver may repeat its report as fast as it writes: only a change
    // is worth a line.
    const bool before = m_safeMode.exchange(safeMode);
    if (m_setupSent && before != safeMode) {
        LOG_INFO() << "Safe mode reported after the SETUP:" << safeMode << "; the session keeps"
                   << m_sessionSafeMode.load();
    }
}

void desktop_rtsp::startSession()
{
    QMutexLocker lock(&m_threadMutex);
    if (m_sessionThread) {
        return; // one session per controller
    }
    LOG_INFO() << "Starting RTSP session";
    m_ownerContext = std::make_unique<QObject>();
    m_sessionThread = std::make_unique<QThread>();
    m_sessionThread->setObjectName(QStringLiteral("kv-session"));
    moveToThread(m_sessionThread.get());
    connect(m_sessionThread.get(), &QThread::started, this, &desktop_rtsp::doWork);
    m_stopRequested = 0;
    m_sessionThread->start(QThread::InheritPriority);
    // Briefly: the owner's thread goes back to its events, where a report
    // that the SETUP should carry may be waiting.
    while (m_running == 0 && !m_sessionThread->isFinished()) {
        QThread::msleep(kStartPollMs);
    }
    LOG_INFO() << "RTSP session started";
}

void desktop_rtsp::stopSession()
{
    QMutexLocker lock(&m_threadMutex);
    if (!m_sessionThread) {
        return;
    }
    LOG_INFO() << "Stopping RTSP session";
    m_stopRequested = 1;
    // The body ends its own thread's loop when it returns; join it.
    m_sessionThread->wait();
    m_sessionThread.reset();
    m_ownerContext.reset();
    LOG_INFO() << "RTSP session stopped";
}

void desktop_rtsp::pauseMirror()
{
    QMutexLocker lock(&m_setupMutex);
    if (m_videoWorker) {
        m_videoWorker->pause();
    }
    if (m_audioSender) {
        m_audioSender->pause();
    }
    if (m_cursorSender) {
        m_cursorSender->pauseSendMouse(true);
    }
    if (m_remoteInput) {
        m_remoteInput->setPaused(true);
    }
}

void desktop_rtsp::resumeMirror()
{
    QMutexLocker lock(&m_setupMutex);
    if (m_videoWorker) {
        m_videoWorker->resume();
    }
    if (m_audioSender) {
        m_audioSender->resume();
    }
    if (m_cursorSender) {
        m_cursorSender->pauseSendMouse(false);
    }
    if (m_remoteInput) {
        m_remoteInput->setPaused(false);
    }
}

bool desktop_rtsp::isMirrorPaused()
{
    QMutexLocker lock(&m_setupMutex);
    return m_videoWorker && m_videoWorker->isPaused();
}

void desktop_rtsp::finished(int code)
{
    LOG_INFO() << "Mirror worker reported status, code=" << code;
    emit notifyStatus(code);
}

void desktop_rtsp::slotFirstTouch()
{
    LOG_INFO() << "First remote control event received from receiver";
    emit signalFirstTouch();
}

int desktop_rtsp::readAspectRatio() const
{
    return SettingsFiles::readKivrun(QStringLiteral("AspectRatio"), 0).toInt();
}

void desktop_rtsp::doWork()
{
    LOG_INFO() << "RTSP worker thread started, connecting to" << m_receiverIp;
    m_running = 1;
    m_aspectRatio = readAspectRatio();
    // The machine stays awake while the session runs.
    SleepInhibitor keepAwake;
    keepAwake.acquire(QStringLiteral("Casting to a receiver"));
    waitForPredecessors();

    auto socket = std::make_unique<QTcpSocket>();
    // A chunk at a time: what the receiver sends unasked waits in the
    // kernel, and each pass of the loop below drops at most a chunk of it.
    SocketChunks::bound(socket.get());
    const std::optional<QHostAddress> address = parseIpv4(m_receiverIp);
    bool connected = false;
    if (address && m_rtspPort >= 1 && m_rtspPort <= 65535) {
        // A stop is heard within a slice: the person's stop, or the window
        // leaving, does not wait for a dead path.
        connected =
            SocketWaits::connectTo(socket.get(), *address, quint16(m_rtspPort), kConnectTimeoutMs,
                                   [this] { return m_stopRequested == 0; });
    }
    if (!connected) {
        QThread::msleep(40);
        if (m_stopRequested == 0) {
            finished(ControlConnectFailed);
        }
    } else {
        setUp(socket.get());
        m_silence = std::make_unique<CastSilenceWatch>(TickClock::now());
        uint32_t lastKeepAlive = 0;
        bool keepAliveDue = true;
        m_heartbeatFailures = 0;
        bool firstFrameReported = false;
        int videoError = 0;
        // The receiver closed the session connection: its own way to end
        // the session, no fault of ours or of the network.
        bool receiverClosed = false;
        while (m_running != 0) {
            QCoreApplication::sendPostedEvents(this);
            if (m_stopRequested != 0) {
                break;
            }
            int error = m_videoWorker ? m_videoWorker->errorCode() : 0;
            if (error == 0 && m_videoWorker && m_videoWorker->videoConnectionClosed()) {
                // Seen here at once, not only when the worker's next frame
                // fails, so that the pointer and the sound end with the video.
                LOG_WARN() << "The receiver closed the video connection, stopping mirror";
                error = ConnectionLost;
            }
            if (error != 0) {
                videoError = error;
                muteSenders();
                finished(error);
                break;
            }
            if (!firstFrameReported && m_videoWorker && m_videoWorker->firstFrameSent()) {
                LOG_INFO() << "First video frame delivered, mirror connection established";
                finished(FirstFrameDelivered);
                firstFrameReported = true;
            }
            QThread::msleep(20);
            const int aspect = readAspectRatio();
            if (aspect != m_aspectRatio) {
                m_aspectRatio = aspect;
                sendSetParameter(socket.get());
            }
            bool keepAliveSent = false;
            if (keepAliveDue ||
                TickClock::now() - lastKeepAlive >= uint32_t(kKeepAliveIntervalMs)) {
                keepAliveDue = false;
                keepAliveSent = true;
                if (sendOptions(socket.get()) < 0) {
                    ++m_heartbeatFailures;
                } else {
                    m_heartbeatFailures = 0;
                }
                lastKeepAlive = TickClock::now();
            }
            if (m_stopRequested != 0) {
                break;
            }
            if (!receiverStillThere(socket.get(), keepAliveSent)) {
                m_endWithReset = true;
                m_heartbeatFailures = qMax(m_heartbeatFailures, kDeadHeartbeats);
                muteSenders();
                finished(ConnectionLost);
                break;
            }
            // A receiver that drops the session closes the connection: seen
            // here at once, not only at the next keep-alive write, so that
            // the pointer and the sound stop with it.
            pollClosed(socket.get());
            if (socket->state() != QAbstractSocket::ConnectedState) {
                receiverClosed = socket->error() == QAbstractSocket::RemoteHostClosedError &&
                                 m_heartbeatFailures == 0;
                m_heartbeatFailures = kDeadHeartbeats;
                finished(ConnectionLost);
                if (receiverClosed) {
                    LOG_INFO() << "The receiver closed the RTSP connection, stopping mirror";
                } else {
                    LOG_WARN() << "RTSP socket disconnected unexpectedly (state="
                               << int(socket->state()) << "), stopping mirror";
                }
                break;
            }
        }
        // Stopping the video can take seconds (a connection still being
        // made, an encoder starting): the receiver's session is over, so the
        // pointer and the sound fall silent before anything else.
        muteSenders();
        const int error = videoError != 0 ? videoError
                          : m_videoWorker ? m_videoWorker->errorCode()
                                          : 0;
        if (m_endWithReset) {
            // The receiver drops the old connections at once when a path
            // is there; the video's last packet is not waited for.
            LOG_WARN() << "RTSP session ended abnormally: the receiver is not there as it was";
            if (m_videoWorker) {
                m_videoWorker->resetAtEnd();
            }
            SocketEnds::reset(socket.get());
            stopSequence();
        } else if (receiverClosed) {
            // Nothing to send a TEARDOWN on; the video ends with it.
            LOG_INFO() << "RTSP session ended by the receiver, video status" << error;
            stopSequence();
        } else if (m_heartbeatFailures >= kDeadHeartbeats || error > 0) {
            LOG_WARN() << "RTSP session ended abnormally: reconnecting="
                       << "false"
                       << "heartbeat_failures=" << m_heartbeatFailures << "error_code=" << error;
            stopSequence();
        } else {
            LOG_INFO() << "Mirror ended normally, sending TEARDOWN to receiver";
            sendTeardown(socket.get());
            stopSequence();
        }
    }
    QCoreApplication::sendPostedEvents(this);
    keepAwake.release();
    socket->abort();
    socket.reset();
    m_running = 0;
    LOG_INFO() << "RTSP worker thread exiting";
    // The session thread has done its one job; the object goes back to the
    // owner's thread so that it can be deleted there.
    moveToThread(QCoreApplication::instance() != nullptr ? QCoreApplication::instance()->thread()
                                                         : nullptr);
    m_endMark->set();
    emit sessionEnded();
    QThread::currentThread()->quit();
}

void desktop_rtsp::waitForPredecessors()
{
    for (const std::shared_ptr<SessionEndMark> &before : m_predecessors) {
        if (before && !before->waitFor(kPredecessorWaitMs, m_stopRequested) &&
            m_stopRequested == 0) {
            LOG_WARN() << "RTSP: the session before did not end within" << kPredecessorWaitMs
                       << "ms; connecting anyway";
        }
    }
    m_predecessors.clear();
}

bool desktop_rtsp::receiverStillThere(QTcpSocket *socket, bool keepAliveSent)
{
    if (keepAliveSent && !NetAdapters::holdsAddress(socket->localAddress())) {
        // A new address (DHCP): the receiver's answers go to one the PC no
        // longer has; a session made again goes from the new one.
        LOG_WARN() << "The PC no longer has the address" << socket->localAddress().toString()
                   << "the session connected from, stopping mirror";
        return false;
    }
    switch (m_silence->look(TickClock::now(), m_heard->lastTick())) {
    case CastSilenceWatch::Verdict::Fine:
        return true;
    case CastSilenceWatch::Verdict::Lost:
        LOG_WARN() << "The receiver has answered on no channel for" << m_silence->silenceMs() / 1000
                   << "s, the cast is lost";
        return false;
    case CastSilenceWatch::Verdict::ReceiverBack:
        LOG_WARN() << "The receiver answers again after" << m_silence->silenceMs() / 1000
                   << "s without a word, the session is made again";
        return false;
    }
    return true;
}

void desktop_rtsp::pollClosed(QTcpSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    socket->waitForReadyRead(0);
    // Bytes nobody asked for are dropped before the next request anyway;
    // dropped now, they cannot pile up.
    if (socket->bytesAvailable() > kUnaskedBytesLimit) {
        m_replies.drainStale(socket);
    }
}

void desktop_rtsp::setUp(QTcpSocket *socket)
{
    QMutexLocker lock(&m_setupMutex);
    sendSetup(socket);

    m_videoWorker = std::make_unique<desktop_manager>(m_receiverIp);
    m_videoWorker->setTargetWindow(m_targetWindow);
    m_videoWorker->setSafeMode(m_sessionSafeMode);
    m_videoWorker->setUseHevc(m_useHevc);
    if ((m_feature & 1) != 0 || CaptureChoice::isExtendScreenEnabled() != 0 ||
        CaptureChoice::isDualScreenMirrorEnabled() != 0) {
        m_videoWorker->setReceiverParams(m_castWidth, m_castHeight, m_frameRate, 0);
    }
    connect(m_videoWorker.get(), &desktop_manager::signalMirrorStats, this,
            &desktop_rtsp::signalMirrorStats, Qt::QueuedConnection);
    m_videoWorker->startWorker();

    sendSetupPorts(socket);
    if (m_dataPort > 0) {
        m_audioSender = MirrorSessionSeams::createAudioSender(m_receiverIp, m_dataPort);
        if (m_audioSender) {
            m_audioSender->startRecorder();
        }
    }
    if (m_noCursorSender) {
        m_mousePort = 0;
    }
    const bool desktop = CaptureChoice::isDesktopWindow(m_targetWindow);
    if (m_mousePort > 0 && CaptureChoice::isExtendScreenEnabled() == 0 && desktop) {
        m_cursorSender = MirrorSessionSeams::createCursorSender(m_receiverIp);
    }
    if (m_cursorSender) {
        m_cursorSender->startSendMouse();
        m_videoWorker->setDrawCursor(false);
        LOG_INFO() << "Mouse mode: dedicated sender (cursor captured separately)";
    } else {
        m_videoWorker->setDrawCursor(true);
        LOG_INFO() << "Mouse mode: embedded in screen capture";
    }
    if (desktop) {
        m_remoteInput = MirrorSessionSeams::createRemoteInput(m_receiverIp, [this]() {
            QMetaObject::invokeMethod(this, "slotFirstTouch", Qt::QueuedConnection);
        });
        if (m_remoteInput) {
            m_remoteInput->setCursorSender(m_cursorSender.get());
        }
    }
}

void desktop_rtsp::muteSenders()
{
    QMutexLocker lock(&m_setupMutex);
    if (m_audioSender) {
        m_audioSender->pause();
    }
    if (m_cursorSender) {
        m_cursorSender->pauseSendMouse(true);
    }
}

void desktop_rtsp::stopSequence()
{
    QMutexLocker lock(&m_setupMutex);
    LOG_INFO() << "Stopping mirror (video/audio/mouse)";
    if (m_videoWorker) {
        m_videoWorker->stopWorker();
        m_videoWorker.reset();
    }
    if (m_audioSender) {
        m_audioSender->stopRecorder();
        m_audioSender.reset();
    }
    if (m_remoteInput) {
        m_remoteInput->setCursorSender(nullptr);
        m_remoteInput.reset();
    }
    if (m_cursorSender) {
        m_cursorSender->stopSendMouse();
        m_cursorSender.reset();
    }
    LOG_INFO() << "Mirror stopped";
}

QByteArray desktop_rtsp::setupBody()
{
    SessionControlRequest::SetupIdentity identity;
    // The platform reports a modern Windows version, which reads 6.2 here.
    const int major = 6;
    const int minor = 2;
    identity.windows8Up = true;
    identity.extendScreen = CaptureChoice::isExtendScreenEnabled() != 0;
    identity.dualScreen = CaptureChoice::isDualScreenMirrorEnabled() != 0;
    const QString clientName = CastSettings::getClientName();
    identity.machineName = clientName.isEmpty() ? m_identity->getDeviceName() : clientName;
    const QString localIp = m_identity->getLocalIp();
    if (!localIp.isEmpty()) {
        m_lastMachineIp = localIp;
    }
    identity.machineIp = m_lastMachineIp;
    identity.machineMac = m_identity->getMacAddress();
    LOG_DEBUG() << "Local device info: IP=" << identity.machineIp
                << "name=" << identity.machineName;
    LOG_DEBUG() << "isWin8Up"
                << " osver.dwMajorVersion " << major << "osver.dwMinorVersion" << minor;
    return SessionControlRequest::firstSetupBody(identity);
}

void desktop_rtsp::catchUpWithOwner()
{
    QObject *owner = m_ownerContext.get();
    if (!owner || owner->thread() == QThread::currentThread()) {
        return;
    }
    // Queued after everything the owner's thread was told before now (the
    // moderator channel's reports among it), so it runs after them.
    // A report already received but waiting for the channel's next pass
    // (a timer, which runs after this event) is handed on by the settle.
    const auto handled = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        owner,
        [handled, settle = m_beforeSetup] {
            if (settle) {
                settle();
            }
            handled->release();
        },
        Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while (!handled->tryAcquire(1, 5)) {
        if (m_stopRequested != 0 || waited.elapsed() >= kOwnerCatchUpMs) {
            LOG_DEBUG() << "SETUP: the owner's thread did not answer within" << kOwnerCatchUpMs
                        << "ms";
            return;
        }
    }
}

int desktop_rtsp::sendSetup(QTcpSocket *socket)
{
    const QByteArray body = setupBody();
    const int cseq = m_cseq++;
    m_replies.drainStale(socket);
    catchUpWithOwner();
    // Safe mode as it stands now: what the receiver reported before it saw
    // the SETUP.
    m_sessionSafeMode = m_safeMode.load();
    m_setupSent = true;
    socket->write(
        SessionControlRequest::firstSetupHeader(m_receiverIp, cseq, m_aspectRatio, body.size()));
    socket->flush();
    const int written = int(socket->write(body));
    socket->flush();

    const SessionReplyReader::Reply reply = m_replies.read(socket, kSetupReplyWaitMs, cseq);
    if (reply.received) {
        m_heard->heard();
    }
    const SessionControlRequest::SetupReply setup =
        SessionControlRequest::parseSetupReply(reply.body);
    if (setup.hasParams) {
        m_castWidth = setup.width;
        m_castHeight = setup.height;
        m_frameRate = setup.frameRate;
        m_feature = setup.feature;
        if (setup.hasFormat) {
            m_useHevc = setup.useHevc;
            LOG_INFO() << "Session params from receiver: codec="
                       << (setup.useHevc ? "HEVC (H.265)" : "H.264") << "target=" << setup.width
                       << "x" << setup.height << "@" << setup.frameRate << "fps"
                       << "feature=0x" + QString::number(setup.feature, 16);
        }
    }
    return written;
}

int desktop_rtsp::sendSetupPorts(QTcpSocket *socket)
{
    const QByteArray body = SessionControlRequest::secondSetupBody();
    const int cseq = m_cseq++;
    m_replies.drainStale(socket);
    socket->write(SessionControlRequest::secondSetupHeader(m_receiverIp, cseq, body.size()));
    socket->flush();
    const int written = int(socket->write(body));
    socket->flush();
    const SessionReplyReader::Reply reply = m_replies.read(socket, kSetupReplyWaitMs, cseq);
    if (reply.received) {
        m_heard->heard();
    }
    const SessionControlRequest::PortsReply ports =
        SessionControlRequest::parsePortsReply(reply.body);
    m_dataPort = ports.dataPort;
    m_controlPort = ports.controlPort;
    if (ports.hasMousePort) {
        m_mousePort = ports.mousePort;
        LOG_INFO() << "Mouse event port assigned:" << ports.mousePort;
    }
    return written;
}

int desktop_rtsp::sendOptions(QTcpSocket *socket)
{
    const int cseq = m_cseq++;
    ++m_optionsCount;
    const int slideShow = CaptureChoice::slideShowWindow() != 0 ? 1 : 0;
    const int windowSharePause = (m_videoWorker && m_videoWorker->windowVisible()) ? 0 : 1;
    m_replies.drainStale(socket);
    const qint64 written = socket->write(
        SessionControlRequest::optionsHeader(m_receiverIp, cseq, slideShow, windowSharePause));
    if (written < 0) {
        LOG_WARN() << "RTSP heartbeat send failed:" << socket->errorString();
        return -1;
    }
    socket->flush();
    // A reply still incomplete at the deadline counts as a reply.
    const SessionReplyReader::Reply reply = m_replies.read(socket, kOptionsReplyWaitMs, cseq);
    if (reply.received) {
        m_heard->heard();
    }
    const SessionControlRequest::OptionsReply options =
        SessionControlRequest::parseOptionsReply(reply.raw);
    if (options.hasParams && (options.feature & 1) != 0 && m_videoWorker) {
        m_videoWorker->setReceiverParams(options.width, options.height, options.frameRate,
                                         options.bitrate);
        if (options.hasIInterval) {
            m_videoWorker->setIInterval(options.iInterval);
        }
        if (options.hasIdrRequest && options.idrRequest > 0) {
            m_videoWorker->requestIdr();
        }
    }
    // The count as it stands after this one.
    LOG_DEBUG() << "RTSP heartbeat #" << m_optionsCount
                << (reply.received ? "ok, consecutive_failures="
                                   : "unanswered, consecutive_failures=")
                << (reply.received ? 0 : m_heartbeatFailures + 1);
    return reply.received ? 0 : -1;
}

int desktop_rtsp::sendSetParameter(QTcpSocket *socket)
{
    const int cseq = m_cseq++;
    m_replies.drainStale(socket);
    const qint64 written =
        socket->write(SessionControlRequest::setParameterHeader(m_receiverIp, cseq, m_aspectRatio));
    if (written < 0) {
        LOG_WARN() << "RTSP SET_PARAMETER failed:" << socket->errorString();
        return -1;
    }
    socket->flush();
    // Read and drop the reply, completed the same way as the others.
    if (m_replies.read(socket, kOptionsReplyWaitMs, cseq).received) {
        m_heard->heard();
    }
    return int(written);
}

int desktop_rtsp::sendTeardown(QTcpSocket *socket)
{
    const QByteArray body = setupBody();
    const int cseq = m_cseq++;
    // One write, so that the body does not wait behind the header for an
    // acknowledgement while the session closes.
    socket->write(SessionControlRequest::teardownHeader(m_receiverIp, cseq, body.size()) + body);
    socket->flush();
    // The socket is closed soon after; a close with the receiver's unread
    // bytes pending resets the connection and drops what the kernel has not
    // sent yet. Give the request its time to be taken by the receiver,
    // whatever the receiver floods meanwhile.
    // A path that takes nothing (the receiver or the network gone) gets a
    // moment only.
    SocketEnds::drain(socket, kTeardownDeliveryMs, SocketEnds::Until::TakenByPeer, [socket] {
        while (!SocketChunks::take(socket).isEmpty()) {
        }
    });
    return 0;
}
