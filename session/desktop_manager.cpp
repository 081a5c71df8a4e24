/*
 * Runs the video side of a cast on one worker thread: connect, choose an encoder and a grabber,
 * then repeat pace, follow the target, grab, encode and send until a stop or an error. Other
 * threads mostly leave requests in flags and parameters (new size, key frame, stop), which the
 * next iteration picks up. Changes of size, mode or encoder all end in m_reinitRequested, and
 * reinitialise rebuilds encoder and grabber in one place. m_headerPending ties the parts together:
 * while it is set, the next frame is forced to be a key frame and goes out behind a fresh codec
 * header.
 */
#include "session/desktop_manager.h"

#include "capture/grabberfactory.h"
#include "capture/iscreengrabber.h"
#include "capture/virtualdisplayexports.h"
#include "capture/virtualmonitor.h"
#include "capture/virtualmonitorcontrol.h"
#include "connection/socketporttool.h"
#include "core/framesteps.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/settingsfilescreen.h"
#include "core/socketends.h"
#include "core/socketwaits.h"
#include "core/tickclock.h"
#include "encoder/iscreenencoder.h"
#include "platform/displaytopology.h"
#include "session/capturechoice.h"
#include "session/encoderchoice.h"
#include "session/mirrorpacket.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

#include <poll.h>

namespace
{

// Set when a grab fails without having any buffer, and shared by the process: later workers also
// avoid the duplication grabber until clearGdiCapture is called.
std::atomic<bool> s_useGdiCapture{false};

constexpr int kHeaderBufferSize = 4096;
constexpr int kConnectTimeoutMs = 3000;
constexpr int kLargeFrameBytes = 512000;
// The receiver reads the stream in small pieces; a small send buffer keeps
// the send time following the network.
constexpr int kSendBufferBytes = 800;
constexpr int kMinReceiverSide = 2;
// How long the end of a session waits for its last packet to leave.
constexpr int kFinalWriteMs = 1000;

// Falls back to 25 when the file is not cleared for reading, the key is missing, or the value is
// not a number or is below 1; "0" or "abc" both read as 0 and give 25.
int readConfiguredFps()
{
    // "Ovela.ini" is named relative to the working directory on purpose.
    if (!SettingsFileScreen::clear(QStringLiteral("Ovela.ini"))) {
        return 25;
    }
    QSettings ini(QStringLiteral("Ovela.ini"), QSettings::IniFormat);
    const int fps = ini.value(QStringLiteral("/Video/fps"), 25).toInt();
    return fps < 1 ? 25 : fps;
}

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives
// 32 ms.
uint32_t elapsedSince(uint32_t start)
{
    return TickClock::now() - start;
}

} // namespace

bool useGdiCapture()
{
    return s_useGdiCapture.load();
}

void clearGdiCapture()
{
    s_useGdiCapture = false;
}

desktop_manager::desktop_manager(const QString &receiverIp)
    : m_receiverIp(receiverIp), m_outBuffer(size_t(kEncoderOutputCapacity))
{
    m_frameRate = readConfiguredFps();
    m_videoPort = socketPortTool::instance()->videoPort();
    // Read before the monitor is plugged in below. If the plug-in changes the answer,
    // checkVirtualMonitorMode sees the difference and has the grabber chosen again.
    m_vmPrimaryOrMissing = isVirtualMonitorPrimaryOrMissing();
    if (CaptureChoice::isExtendScreenEnabled() != 0 ||
        CaptureChoice::isDualScreenMirrorEnabled() != 0) {
        // Set before the attempt and whatever its result, so stopWorker always makes the matching
        // plug-out call.
        m_pluggedIn = true;
        if (plugInVirtualMonitor() == 0) {
            if (DisplayTopology *topology = DisplayTopology::instance()) {
                topology->extendDesktop();
            }
        }
        // The receiver's size may not be known yet, so fitting the monitor to it is left to the
        // first initCapture.
        m_fitPending = true;
    }
}

desktop_manager::~desktop_manager()
{
    stopWorker();
}

void desktop_manager::setTargetWindow(HWND window)
{
    // A null handle is stored as the real desktop window, so later comparisons see one value for
    // the desktop.
    m_targetWindow = window == 0 ? CaptureChoice::desktopWindow() : window;
}

void desktop_manager::setSafeMode(bool safeMode)
{
    m_safeMode = safeMode;
    LOG_DEBUG() << "setSafeMode:" << (safeMode ? "true" : "false");
}

// Takes effect at the worker's next iteration, which rebuilds the encoder. Non-positive sizes or
// rates are ignored as a whole, and the previous parameters stay.
void desktop_manager::setReceiverParams(int width, int height, int frameRate, int bitrate)
{
    if (width <= 0 || height <= 0 || frameRate <= 0) {
        return;
    }
    // A one-pixel side would scale the picture to nothing in the encoders.
    width = std::max(width, kMinReceiverSide);
    height = std::max(height, kMinReceiverSide);
    QMutexLocker lock(&m_paramMutex);
    // Compared after the sides were raised to the minimum, so repeating a request for 1x1080
    // matches the stored 2x1080 and does not restart the encoder again. Restarting for equal
    // values would cost a new header and key frame for nothing.
    if (width == m_targetWidth && height == m_targetHeight && frameRate == m_frameRate &&
        float(bitrate) == m_bitrate) {
        return;
    }
    m_targetWidth = width;
    m_targetHeight = height;
    m_frameRate = frameRate;
    m_bitrate = float(bitrate);
    m_reinitRequested = true;
}

// Only leaves a request; takeKeyFrameDecision answers it with the next frame encoded. Several
// requests before that frame result in one key frame.
void desktop_manager::requestIdr()
{
    m_idrRequested = true;
    if (m_extend) {
        m_extend->requestKeyFrame();
    }
}

// Returns once the worker has reported itself running or has already ended. A finished worker
// still occupies m_thread, so a new run needs stopWorker first.
void desktop_manager::startWorker()
{
    QMutexLocker lock(&m_startMutex);
    if (m_thread) {
        return; // one run per worker
    }
    LOG_INFO() << "Starting screen mirror session";
    m_headerPending = true;
    if (m_extend) {
        m_extend->setHeaderPending();
    }
    // Cleared before the thread exists, so a stop asked for from here on is not overwritten.
    m_stopRequested = 0;
    m_thread.reset(QThread::create([this]() { doWork(); }));
    m_thread->setObjectName(QStringLiteral("kv-video"));
    m_thread->start(QThread::InheritPriority);
    LOG_DEBUG() << "Waiting for mirror worker thread to become ready...";
    // isFinished covers a worker that started and ended between two polls: m_running is then back
    // at 0, and waiting for it alone would never end.
    while (m_running == 0 && !m_thread->isFinished()) {
        QThread::msleep(20);
    }
    LOG_INFO() << "Screen mirror session started";
}

void desktop_manager::stopWorker()
{
    QMutexLocker lock(&m_startMutex);
    if (m_thread) {
        LOG_INFO() << "Stopping screen mirror session";
        m_stopRequested = 1;
        // A request followed by a join. A grab of the virtual monitor waits
        // for the driver's next frame, which a driver may send only when the
        // picture changes: the wait is cancelled until the worker has left.
        while (!m_thread->wait(20)) {
            if (CUsbDevice *device = virtualMonitorDevice()) {
                CancelWaitMonitorImage(device);
            }
        }
        m_thread.reset();
        LOG_INFO() << "Screen mirror session stopped";
    }
    // Comes after the join because the worker's grabber may use the monitor until then. The flag
    // makes a second call, such as the destructor's, leave the monitor alone.
    if (m_pluggedIn) {
        m_pluggedIn = false;
        plugOutVirtualMonitor();
    }
}

// The primary frames and the extend stream share the one socket through this function. Both call
// it on the worker's thread, so their packets follow one another and do not mix. The stop flag
// goes along so that a stop can end a send that is waiting.
int desktop_manager::sendPacket(const uint8_t *payload, int length, uint16_t type,
                                bool waitEachPiece)
{
    return sendMirrorPacket(m_videoSocket, payload, length, type, m_safeMode, waitEachPiece,
                            &m_stopRequested);
}

// Body of the worker thread, from connecting to closing. Each way out, a failed connection
// included, passes through the common teardown at the end, so the steps there cope with parts that
// were never made.
void desktop_manager::doWork()
{
    LOG_INFO() << "Mirror worker thread started, connecting to" << m_receiverIp;
    m_firstFrameSent = false;
    // Releases startWorker, which polls this flag; the connection attempt that follows may take
    // seconds.
    m_running = 1;

    // Made inside the thread because a Qt socket belongs to the thread that creates it. It lives
    // on this stack frame, so m_videoSocket is valid only until the end of this function.
    QTcpSocket socket;
    m_videoSocket = &socket;
    const std::optional<QHostAddress> address = parseIpv4(m_receiverIp);
    m_statStart = TickClock::now();
    m_pacer.start(m_statStart);
    m_captureWidth = CaptureChoice::captureWidth(m_targetWindow);
    m_captureHeight = CaptureChoice::captureHeight(m_targetWindow);
    m_lastSizeRead = TickClock::now();

    // A stop is heard within a slice of the wait.
    const bool connected =
        address && m_videoPort >= 1 && m_videoPort <= 65535 &&
        SocketWaits::connectTo(&socket, *address, quint16(m_videoPort), kConnectTimeoutMs,
                               [this] { return m_stopRequested == 0; });
    if (!connected) {
        LOG_ERROR() << "Failed to connect to receiver" << m_receiverIp << "port" << m_videoPort
                    << "(timeout 3s)";
        m_errorCode = VideoConnectFailed;
        QThread::msleep(40);
    } else {
        // Turns off the joining of small writes, which would hold back the end of a frame until
        // earlier data is acknowledged.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Linux may round the size; nothing depends on the exact value.
        socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
        // Kept so that videoConnectionClosed can ask the kernel directly; the worker runs no event
        // loop that would tell the socket object of a close.
        m_videoFd = int(socket.socketDescriptor());
        if (!initEncoder()) {
            m_errorCode = VideoConnectFailed; // already logged
        } else {
            initCapture();
            m_reinitRequested = false;
            while (m_running != 0 && m_stopRequested == 0 && runIteration()) {
            }
        }
        // The extend stream is closed while the socket is still open, since closing its encoder is
        // given a sender and may use it if the connection stands.
        if (m_extend) {
            m_extend->closeExtendEncoder(socket.state() == QAbstractSocket::ConnectedState,
                                         extendSender());
            m_extend->releaseExtendCapture();
        }
    }

    releaseEncoder();
    m_grabber.reset();
    m_extend.reset();
    // Forgotten before the socket closes, because the system may give the same number to another
    // descriptor afterwards.
    m_videoFd = -1;
    if (m_resetAtEnd) {
        SocketEnds::reset(&socket);
    } else {
        finishWrites(&socket);
        socket.abort();
    }
    // Cleared before the local socket is destroyed; isVideoConnected then answers false instead of
    // reading a dead object.
    m_videoSocket = nullptr;
    m_running = 0;
    m_stopRequested = 0;
    LOG_INFO() << "Mirror worker thread exiting, connection closed";
}

void desktop_manager::finishWrites(QTcpSocket *socket)
{
    // The last packet may still sit in the socket's buffer (a stop skips the
    // piece waits): give it a bounded moment to go out whole, a short one on
    // a path that takes nothing.
    SocketEnds::drain(socket, kFinalWriteMs, SocketEnds::Until::HandedToKernel);
}

// The returned function holds a plain pointer to this object and sends on its socket, so it is for
// use during the call it is passed to, on the worker's thread.
IMirrorExtendStream::PacketSender desktop_manager::extendSender()
{
    return [this](const uint8_t *payload, int length, uint16_t type) {
        return sendPacket(payload, length, type, true);
    };
}

bool desktop_manager::videoConnectionClosed() const
{
    const int fd = m_videoFd;
    if (fd < 0) {
        return false;
    }
    // The zero timeout makes this a look, not a wait. POLLRDHUP reports that the receiver has shut
    // its side; POLLHUP and POLLERR are reported without being asked for. Readable data is not
    // requested, so unread bytes do not count as a close.
    pollfd state{fd, POLLRDHUP, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool desktop_manager::isVideoConnected() const
{
    return m_videoSocket != nullptr && m_videoSocket->state() == QAbstractSocket::ConnectedState;
}

// One pass of the worker's loop; false ends the loop, with m_errorCode set unless a stop was the
// reason. The gate is the time at which the pass was let through. Paths that call slotUsed give up
// this frame's time slot and wait for the next one, while paths that return true without it leave
// the slot open for another try soon.
bool desktop_manager::runIteration()
{
    FrameSteps::mark(FrameSteps::IterationStart);
    const uint32_t gate = paceIteration();
    FrameSteps::mark(FrameSteps::Paced);
    ++m_iterations;
    if (videoConnectionClosed()) {
        // Seen before a frame is spent on it: the next send would fail.
        LOG_WARN() << "The receiver closed the video connection";
        m_errorCode = ConnectionLost;
        return false;
    }
    checkVirtualMonitorMode();

    if (!CaptureChoice::isDesktopWindow(m_targetWindow)) {
        // False has two meanings, told apart by m_errorCode: the window is gone and the cast ends,
        // or just this frame is skipped.
        if (!followWindow()) {
            if (m_errorCode != 0) {
                return false;
            }
            // Skipped on purpose: the next iteration waits for its due time.
            m_pacer.slotUsed(gate);
            return true;
        }
    } else if (!m_windowVisible) {
        m_windowVisible = true;
    }

    // The slot is not used up here, so the sleep is what keeps the loop from spinning while no
    // size can be read.
    if (!readCaptureSize()) {
        QThread::msleep(50);
        return true;
    }
    // Runs ahead of the test below, so a size change is handled in the same pass and the frame is
    // grabbed for an encoder of its own size.
    detectSizeChanges();
    if (m_reinitRequested || !m_encoder || !m_grabber) {
        if (!reinitialise()) {
            m_errorCode = VideoConnectFailed; // already logged
            return false;
        }
    }

    int grabMs = 0;
    uint8_t *frame = grabFrame(&grabMs);
    if (frame == nullptr) {
        // Nothing to send (a minimised window that is not mapped, a window
        // that cannot be read now): the next try waits for its due time
        // rather than spinning on a grab that keeps failing.
        m_pacer.slotUsed(gate);
        return true;
    }
    if (m_stopRequested != 0) {
        return false; // the stop may have come during a blocking grab
    }
    // A picture resized between the size reading and the grab would be read by the encoder with
    // the wrong dimensions. The next pass reads the size again.
    if (!hasCaptureSize()) {
        return true;
    }
    // Follows the size check because it writes a full picture of the expected size into the
    // grabbed buffer.
    replaceFirstFrameThroughGdi(frame);

    if (m_paused) {
        // Grabbing and following go on; nothing is encoded or sent, and the
        // loop waits for the next due time.
        m_pacer.slotUsed(gate);
        return drainExtendStream();
    }
    // Asked after the pause test, so a key frame requested during a pause stays pending and is
    // made when the cast resumes.
    const bool forceKey = takeKeyFrameDecision();
    int encodeMs = 0;
    const int length = encodeFrame(frame, forceKey, &encodeMs);
    if (length < 0) {
        return true; // falls back to software at the re-initialisation
    }
    // A length of 0 means that the encoder gave no output for this picture. Nothing is sent and
    // the slot stays open, so the next picture follows promptly.
    if (length > 0) {
        int sendMs = 0;
        switch (sendEncodedFrame(length, &sendMs)) {
        case SendOutcome::FrameWritten:
            FrameSteps::mark(FrameSteps::Sent);
            m_firstFrameSent = true;
            reportStats(length, grabMs, encodeMs, sendMs);
            m_pacer.slotUsed(gate);
            break;
        // The header went out but no frame start was found behind it. m_headerPending is still
        // set, so the next pass tries again with a forced key frame.
        case SendOutcome::NothingWritten:
            break;
        case SendOutcome::Stopped:
            return false;
        case SendOutcome::Failed:
            m_errorCode = ConnectionLost;
            return false;
        }
    }
    return drainExtendStream();
}

uint32_t desktop_manager::paceIteration()
{
    const uint32_t wait = m_pacer.waitBeforeIteration(m_frameRate, TickClock::now());
    if (wait > 0) {
        QThread::msleep(wait);
    }
    // Read after the sleep, so the pacer counts from when the pass really began, including any
    // oversleep.
    return TickClock::now();
}

// The choice of grabber depends on whether the virtual monitor is there and is not the primary
// one, and the user can change that during a cast. Only a change against the remembered answer
// asks for a rebuild.
void desktop_manager::checkVirtualMonitorMode()
{
    if (CaptureChoice::isExtendScreenEnabled() == 0 &&
        CaptureChoice::isDualScreenMirrorEnabled() == 0) {
        return;
    }
    const bool vm = isVirtualMonitorPrimaryOrMissing();
    if (vm != m_vmPrimaryOrMissing) {
        m_vmPrimaryOrMissing = vm;
        m_reinitRequested = true;
        LOG_DEBUG() << "Extend screen mode changed!!!" << vm;
    }
}

bool desktop_manager::readCaptureSize()
{
    const bool extendOn = CaptureChoice::isExtendScreenEnabled() != 0;
    // In a plain cast the size is read at each pass. With the extended screen it is read at most
    // once a second, so at 25 frames per second about 25 passes share a reading, except that a
    // pending header always gets a fresh one.
    if (!extendOn || m_headerPending || elapsedSince(m_lastSizeRead) >= 1000) {
        const QSize size = CaptureChoice::captureSize(m_targetWindow);
        m_captureWidth = size.width();
        m_captureHeight = size.height();
        m_lastSizeRead = TickClock::now();
    }
    return m_captureWidth != 0 && m_captureHeight != 0;
}

void desktop_manager::detectSizeChanges()
{
    // Compared with what the encoder was built for and not with the previous reading, so a missed
    // change is still noticed at the next pass.
    if (m_encoder && (m_captureWidth != m_encoder->sourceWidth() ||
                      m_captureHeight != m_encoder->sourceHeight())) {
        m_reinitRequested = true;
    }
    if (m_extend && m_extend->hasEncoder() && CaptureChoice::isDualScreenMirrorEnabled() != 0) {
        int w = 0;
        int h = 0;
        int x = 0;
        int y = 0;
        getVirtualMonitorRect(w, h, x, y);
        // A virtual monitor that is not found reports 0x0, which must not trigger a rebuild at
        // each pass.
        if (w > 0 && h > 0 &&
            (w != m_extend->encoderSourceWidth() || h != m_extend->encoderSourceHeight())) {
            m_reinitRequested = true;
        }
    }
}

// Returns the grabber's own buffer, which the caller may write to but does not own, or null when
// there is no picture.
uint8_t *desktop_manager::grabFrame(int *grabMs)
{
    QElapsedTimer timer;
    timer.start();
    FrameSteps::mark(FrameSteps::GrabStart);
    m_grabber->setDrawCursor(m_drawCursor);
    uint8_t *frame = m_grabber->grab();
    FrameSteps::mark(FrameSteps::GrabDone);
    *grabMs = int(timer.elapsed());
    // No picture and no buffer means that the grabber does not work at all: duplication is given
    // up and the grabber rebuilt at the next pass. With a buffer present, the failure is taken as
    // passing and only this frame is lost.
    if (frame == nullptr && m_grabber->bufferSize() == 0) {
        s_useGdiCapture = true;
        m_reinitRequested = true;
    }
    return frame;
}

// Four bytes per pixel without padding: 1920x1080 must give exactly 8294400 bytes.
bool desktop_manager::hasCaptureSize()
{
    const int expected = m_captureWidth * m_captureHeight * 4;
    if (m_grabber->bufferSize() == expected) {
        return true;
    }
    LOG_INFO() << "Screen resolution changed, skipping frame: captured=" << m_grabber->bufferSize()
               << " bytes, expected=" << expected << " bytes (" << m_captureWidth << "x"
               << m_captureHeight << ")";
    return false;
}

// Applies to the first frame after a start or rebuild with the duplication grabber. It overwrites
// the grabbed picture with one from a short-lived screen-copy grabber; when that fails or has
// another size, the original stays. Ordinary key frames normally do not come here, since
// takeKeyFrameDecision sets the header flag only after this step and the send clears it.
void desktop_manager::replaceFirstFrameThroughGdi(uint8_t *frame)
{
    if (!m_headerPending || !m_isDxgiGrabber) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<IScreenGrabber> gdi = CaptureChoice::grabbers().screenCopy(m_targetWindow);
    gdi->setDrawCursor(m_drawCursor);
    const uint8_t *gdiFrame = gdi->grab();
    const int expected = m_captureWidth * m_captureHeight * 4;
    // Only a frame of the same size replaces the first one.
    if (gdiFrame != nullptr && gdi->bufferSize() == expected) {
        std::memcpy(frame, gdiFrame, size_t(expected));
    }
    LOG_DEBUG() << "Screen capture first frame." << timer.elapsed();
}

// A key frame is due for a request, a pending header or the periodic interval. With an interval of
// 5000 ms and the last key frame at tick 12000, the first pass at 17000 or later makes one; an
// interval below 1000 turns the periodic ones off.
bool desktop_manager::takeKeyFrameDecision()
{
    const int iInterval = m_iIntervalMs;
    const bool periodic =
        iInterval >= 1000 && elapsedSince(m_lastKeyFrameTime) >= uint32_t(iInterval);
    if (!m_idrRequested && !m_headerPending && !periodic) {
        return false;
    }
    m_idrRequested = false;
    m_lastKeyFrameTime = TickClock::now();
    // Each forced key frame travels with a new header, so a receiver can start decoding from it
    // alone.
    m_headerPending = true;
    LOG_DEBUG() << "IDR Request";
    if (m_extend && CaptureChoice::isDualScreenMirrorEnabled() != 0) {
        // The second picture gets its key frame at the same time, so both can be decoded again
        // together.
        m_extend->requestKeyFrame();
    }
    return true;
}

int desktop_manager::encodeFrame(uint8_t *frame, bool forceKey, int *encodeMs)
{
    QElapsedTimer timer;
    timer.start();
    int length = 0;
    const int result = m_encoder->encode(frame, m_outBuffer.data(), &length, forceKey ? 1 : 0);
    FrameSteps::mark(FrameSteps::Encoded);
    *encodeMs = int(timer.elapsed());
    // A failed encoder is not tried again. m_softwareOnly stays set for the later calls of
    // initEncoder too, and the rebuild at the next pass moves on to a software encoder.
    if (result < 0) {
        m_softwareOnly = true;
        m_reinitRequested = true;
        LOG_ERROR() << "EncodeFrame error (ret=" << result
                    << "), reinitializing with FFEncoder as fallback";
        return -1;
    }
    const uint8_t *out = m_outBuffer.data();
    if (length > 0 && AnnexB::isKeyFrame(out, length)) {
        LOG_DEBUG() << "IDR keyframe encoded, size=" << length << " bytes";
    }
    if (length >= kLargeFrameBytes) {
        LOG_WARN() << "Encoded frame is unusually large: " << length
                   << " bytes (may affect latency)";
    }
    return length;
}

// With a header pending, two packets go out: the codec header, then the encoded output from its
// frame start on, because the parameter sets in front were just sent. With a frame start at byte
// 40 of 10000, the second packet carries 9960 bytes.
desktop_manager::SendOutcome desktop_manager::sendEncodedFrame(int length, int *sendMs)
{
    QElapsedTimer timer;
    timer.start();
    const uint8_t *out = m_outBuffer.data();
    int result = MirrorPacketWritten;
    bool frameWritten = false;
    if (m_headerPending) {
        LOG_INFO() << "Sending SPS/PPS + first keyframe, size=" << length << " bytes";
        uint8_t header[kHeaderBufferSize];
        int headerLength = 0;
        m_encoder->header(header, &headerLength);
        headerLength = qBound(0, headerLength, kHeaderBufferSize);
        result = sendPacket(header, headerLength, VideoConfig, true);
        // Where no 4-byte start code exists the frame starts at the first
        // 3-byte one, so a key frame is never dropped.
        const int start = AnnexB::frameStartAfterHeader(out, length);
        if (result == MirrorPacketWritten && start >= 0) {
            result = sendPacket(out + start, length - start, VideoFrame, true);
            frameWritten = result == MirrorPacketWritten;
        }
        // Cleared only once the frame itself went out; otherwise the receiver would hold a header
        // without the key frame that belongs to it.
        if (frameWritten) {
            m_headerPending = false;
        }
    } else {
        result = sendPacket(out, length, VideoFrame, true);
        frameWritten = result == MirrorPacketWritten;
    }
    *sendMs = int(timer.elapsed());
    // Kept apart from a failure, so that ending a cast is not reported as a lost connection.
    if (result == MirrorPacketStopped) {
        return SendOutcome::Stopped; // nothing of the packet went out
    }
    // A write can succeed into the socket's buffer although the connection has gone, so the state
    // is checked as well.
    if (result != MirrorPacketWritten || !isVideoConnected()) {
        return SendOutcome::Failed;
    }
    return frameWritten ? SendOutcome::FrameWritten : SendOutcome::NothingWritten;
}

// Sends what the extend stream has queued, after the primary frame and on the same thread. Without
// a running second stream it reports success, so the main loop goes on.
bool desktop_manager::drainExtendStream()
{
    if (!m_extend || !m_extend->hasEncoder() || CaptureChoice::isDualScreenMirrorEnabled() == 0) {
        return true;
    }
    if (m_extend->drainExtendQueue(extendSender())) {
        return true;
    }
    if (m_stopRequested != 0) {
        return false; // held back by the stop, not lost
    }
    m_errorCode = ConnectionLost;
    m_stopRequested = 1;
    return false;
}

// Answers whether this pass may grab the target window. m_hiddenCounter smooths both changes of
// visibility: it counts up from -60 after the window is hidden and from 0 to 8 after it is shown
// again.
bool desktop_manager::followWindow()
{
    if (CaptureChoice::isPresentationProgram(m_processName)) {
        const HWND slideShow = CaptureChoice::slideShowWindow();
        if (slideShow != 0 && slideShow != m_targetWindow) {
            // The original window is remembered so that the cast can return to it when the
            // slideshow ends. Either switch skips this pass, and the next one rebuilds for the new
            // target.
            m_savedWindow = m_targetWindow;
            m_targetWindow = slideShow;
            m_reinitRequested = true;
            return false;
        }
        if (slideShow == 0 && m_savedWindow != 0) {
            m_targetWindow = m_savedWindow;
            m_savedWindow = 0;
            m_reinitRequested = true;
            return false;
        }
    }
    if (!CaptureChoice::windowExists(m_targetWindow)) {
        LOG_WARN() << "Target window no longer exists, stopping mirror";
        m_errorCode = CastWindowClosed;
        m_stopRequested = 1;
        return false;
    }
    const bool visible = CaptureChoice::isWindowVisible(m_targetWindow);
    if (!m_windowVisible && visible) {
        if (m_hiddenCounter < 0) {
            m_hiddenCounter = 0;
        }
        // Passes with the counter at 0 to 7 are skipped, so a window that reappears is captured
        // from the ninth pass on, once it has had time to be drawn.
        if (m_hiddenCounter <= 7) {
            ++m_hiddenCounter;
            return false;
        }
        m_windowVisible = true;
        return true;
    }
    if (m_windowVisible && !visible) {
        LOG_INFO() << "Window mirror target minimized or hidden, hwnd="
                   << qulonglong(m_targetWindow) << "process=" << m_processName;
        // The next 60 passes are skipped while the window stays hidden, about 2.4 seconds at 25
        // frames per second. After that grabbing is tried at each pass, and a grab without a
        // picture is simply skipped.
        m_hiddenCounter = -60;
        m_windowVisible = CaptureChoice::isWindowVisible(m_targetWindow);
        return false;
    }
    if (!m_windowVisible && !visible) {
        if (m_hiddenCounter < 0) {
            ++m_hiddenCounter;
            return false;
        }
        m_hiddenCounter = 0;
        return true;
    }
    m_hiddenCounter = 0;
    return true;
}

// Rebuilds the encoder first and the grabber second, so a failure to get any encoder ends the cast
// before a new capture is opened. Each old part is released before its successor is made.
bool desktop_manager::reinitialise()
{
    LOG_INFO() << "Reinitializing encoder and capture (resolution/param change)";
    if (m_extend) {
        // Closed first, while its packets can still be sent over the connection, if there is one.
        m_extend->closeExtendEncoder(isVideoConnected(), extendSender());
    }
    releaseEncoder();
    if (!initEncoder()) {
        return false;
    }
    if (m_extend) {
        m_extend->releaseExtendCapture();
    }
    m_grabber.reset();
    initCapture();
    // A new encoder has new parameter sets, and the receiver cannot decode its frames without
    // them.
    m_headerPending = true;
    if (m_extend) {
        m_extend->setHeaderPending();
        m_extend->resetStats();
    }
    m_reinitRequested = false;
    LOG_INFO() << "Encoder and capture reinitialized";
    return true;
}

void desktop_manager::releaseEncoder()
{
    if (m_encoder) {
        m_encoder->close();
        m_encoder.reset();
    }
}

// Chooses and creates the grabber for the present target and modes. The caller has dropped the old
// grabber and run initEncoder before.
void desktop_manager::initCapture()
{
    const HWND target = m_targetWindow;
    const bool desktop = CaptureChoice::isDesktopWindow(target);
    m_isDxgiGrabber = false;
    if (m_fitPending) {
        int width = 1920;
        int height = 1080;
        {
            QMutexLocker lock(&m_paramMutex);
            // The limit is 1920 times 1080. A receiver of 1280x720 gets a monitor of that size,
            // while 2560x1440 has 3686400 pixels and leaves it at 1920x1080.
            if (qint64(m_targetWidth) * m_targetHeight <= 2073600) {
                width = m_targetWidth;
                height = m_targetHeight;
            }
        }
        LOG_DEBUG() << "Virtual monitor fit request" << width << "x" << height;
        // Done before the grabber is chosen and opened, so that capture starts on the monitor's
        // fitted mode.
        fitMonitorResolution(width, height);
        m_fitPending = false;
    }

    CaptureChoice::CaptureFacts facts;
    facts.dualScreen = CaptureChoice::isDualScreenMirrorEnabled() != 0;
    facts.extendScreen = CaptureChoice::isExtendScreenEnabled() != 0;
    facts.virtualMonitorPrimaryOrMissing = m_vmPrimaryOrMissing;
    CUsbDevice *device = virtualMonitorDevice();
    facts.virtualMonitorExists = device != nullptr;
    facts.wholeDesktop = desktop;
    // When screen copy has been forced, the duplication back end is not probed at all.
    facts.duplicationUsable = !s_useGdiCapture && CaptureChoice::isDxgiAvailable();
    const CaptureChoice::GrabberChoice choice = CaptureChoice::choosePrimaryGrabber(facts);

    // initEncoder has usually made the stream already; this is a second try for the case that it
    // got none.
    if (facts.dualScreen && !m_extend) {
        m_extend = MirrorSessionSeams::createExtendStream(this);
        if (!m_extend) {
            LOG_WARN() << "Dual screen: no virtual monitor handle, extend stream unavailable";
        }
    }
    const CaptureChoice::Grabbers grabbers = CaptureChoice::grabbers();
    switch (choice.kind) {
    case CaptureChoice::GrabberKind::ScreenCopy:
        m_grabber = grabbers.screenCopy(target);
        break;
    case CaptureChoice::GrabberKind::Duplication:
        m_grabber = grabbers.duplication(target);
        // Only this kind has its first picture replaced in replaceFirstFrameThroughGdi.
        m_isDxgiGrabber = true;
        break;
    case CaptureChoice::GrabberKind::Window:
        m_grabber = grabbers.window(target);
        m_processName = CaptureChoice::windowProcessName(target);
        break;
    case CaptureChoice::GrabberKind::VirtualMonitor:
        // The virtual monitor's frames come from the driver, without a pointer.
        m_grabber = grabbers.virtualMonitor(device);
        break;
    }
    if (choice.logLine != nullptr) {
        if (choice.kind == CaptureChoice::GrabberKind::Window) {
            LOG_INFO() << choice.logLine << m_processName;
        } else {
            LOG_INFO() << choice.logLine;
        }
    }
    m_grabber->setDrawCursor(m_drawCursor);
    if (facts.dualScreen && m_extend) {
        m_extend->initExtendCapture();
    }
}

// Tries encoders from the preferred to the last resort: the hardware ones in the order given for
// the processor's vendor, X265 when HEVC is wanted, then FFEncoder. The first whose init returns 0
// is kept. The last step uses H.264 even when HEVC was asked for. False means that none was left.
bool desktop_manager::initEncoder()
{
    int width = CaptureChoice::captureWidth(m_targetWindow);
    int height = CaptureChoice::captureHeight(m_targetWindow);
    // A target without a usable size still gets an encoder, for the primary screen's size.
    // detectSizeChanges has it rebuilt once the real size differs.
    if (width == 0 || height == 0) {
        const QSize primary = CaptureChoice::primaryScreenSize();
        width = primary.width();
        height = primary.height();
    }
    int targetWidth = 0;
    int targetHeight = 0;
    int bitrate = 0;
    {
        // Copied so that the lock is not held during the slow encoder set-up, which would block
        // setReceiverParams.
        QMutexLocker lock(&m_paramMutex);
        targetWidth = m_targetWidth;
        targetHeight = m_targetHeight;
        bitrate = int(m_bitrate);
    }
    const int fps = m_frameRate;
    const bool hardware = EncoderChoice::isHardwareAllowed(
        m_softwareOnly, CaptureChoice::isHardwareEncodeEnabled(), height);
    const int codec = m_useHevc ? 1 : 0;
    const QString codecText = m_useHevc ? QStringLiteral("HEVC") : QStringLiteral("H.264");
    const QString sourceText =
        QStringLiteral("source %1x%2, encode %3x%4")
            .arg(QString::number(width), QString::number(height), QString::number(targetWidth),
                 QString::number(targetHeight));

    const EncoderChoice::Encoders encoders = EncoderChoice::encoders();
    bool chosen = false;
    if (hardware) {
        for (const EncoderChoice::HardwareAttempt &attempt :
             EncoderChoice::hardwareAttempts(encoders.vendor())) {
            const bool qsv = attempt.encoder == EncoderChoice::HardwareEncoder::Qsv;
            if (!(qsv ? encoders.qsvUsable() : encoders.amfUsable())) {
                continue;
            }
            std::unique_ptr<IScreenEncoder> encoder = qsv ? encoders.qsv() : encoders.amf();
            LOG_DEBUG() << attempt.trying << codecText << ") " << sourceText;
            if (encoder->init(width, height, 0, fps, bitrate, targetWidth, targetHeight, codec) ==
                0) {
                m_encoder = std::move(encoder);
                LOG_INFO() << attempt.ready << codecText << ") " << sourceText << " @" << fps
                           << "fps";
                chosen = true;
                break;
            }
            // An encoder that failed to start is closed before the next is tried, so that what it
            // had already opened does not stay behind.
            encoder->close();
            LOG_WARN() << attempt.failure;
        }
    }
    if (!chosen && m_useHevc) {
        std::unique_ptr<IScreenEncoder> x265 = encoders.x265();
        if (x265) {
            if (x265->init(width, height, 0, fps, bitrate, targetWidth, targetHeight, 1) == 0) {
                m_encoder = std::move(x265);
                chosen = true;
                LOG_INFO() << "Encoder ready: X265Encoder (CPU software, HEVC) "
                           << " @" << fps << "fps";
            } else {
                x265->close();
                LOG_WARN() << "X265Encoder init failed, falling back to FFEncoder H.264";
            }
        }
    }
    if (!chosen) {
        std::unique_ptr<IScreenEncoder> software = encoders.ff();
        if (!software ||
            software->init(width, height, 0, fps, bitrate, targetWidth, targetHeight, 0) != 0) {
            // The last encoder there is: without it no picture can go out.
            LOG_ERROR() << "FFEncoder init failed, no encoder left:" << sourceText;
            if (software) {
                software->close();
            }
            return false;
        }
        m_encoder = std::move(software);
        LOG_INFO() << "Encoder ready: FFEncoder (CPU software, H.264) "
                   << " @" << fps << "fps";
    }
    if (CaptureChoice::isDualScreenMirrorEnabled() != 0) {
        // The extend stream exists from the first encoder choice on, so that
        // its encoder is made here and its capture in initCapture.
        if (!m_extend) {
            m_extend = MirrorSessionSeams::createExtendStream(this);
        }
        // The stream may be unavailable, and the cast then goes on with the primary picture alone.
        if (m_extend) {
            m_extend->initExtendEncoder(fps, bitrate, targetWidth, targetHeight);
        }
    }
    return true;
}

// Called only for frames that were written. It sums up and reports after more than a second, or at
// once when a send took over 150 ms, so that a stall shows in the log when it happens.
void desktop_manager::reportStats(int bytes, int grabMs, int encodeMs, int sendMs)
{
    m_statBytes += bytes;
    m_statFrames += 1;
    m_statSendMs += sendMs;
    if (elapsedSince(m_statStart) > 1000 || sendMs > 150) {
        // Integer average over the frames since the last report: 40 ms for 3 frames gives 13. The
        // grab and encode times in the line are those of the latest frame only.
        const int avgSend = m_statFrames > 0 ? m_statSendMs / m_statFrames : 0;
        const bool extendOnly = CaptureChoice::isExtendScreenEnabled() != 0 &&
                                CaptureChoice::isDualScreenMirrorEnabled() == 0;
        int targetWidth = 0;
        int targetHeight = 0;
        {
            QMutexLocker lock(&m_paramMutex);
            targetWidth = m_targetWidth;
            targetHeight = m_targetHeight;
        }
        const int kilobytes = int(m_statBytes / 1024);
        LOG_INFO() << QStringLiteral(
                          "%1 target:%2x%3|bitrate:%4 KB/s|cap:%5ms|enc:%6ms|send:%7ms|fps:%8/%9")
                          .arg(extendOnly ? QStringLiteral("[Stats][Extend]")
                                          : QStringLiteral("[Stats][Primay]"))
                          .arg(targetWidth)
                          .arg(targetHeight)
                          .arg(kilobytes)
                          .arg(grabMs)
                          .arg(encodeMs)
                          .arg(avgSend)
                          .arg(m_statFrames)
                          .arg(int(m_frameRate));
        emit signalMirrorStats(m_statFrames, m_frameRate, avgSend, kilobytes);
        // Starting again from zero makes each report cover only the time since the one before.
        m_statBytes = 0;
        m_statFrames = 0;
        m_statSendMs = 0;
        m_statStart = TickClock::now();
    }
}
