/*
 * Captures the virtual monitor, encodes it on its own thread and queues the packets for the
 * caller's thread to send. The extend thread paces itself, grabs, encodes and adds groups to a
 * queue under a mutex; drainExtendQueue takes the whole queue and sends it. Atomic flags carry
 * requests for parameter sets and key frames to the extend thread, and an overflowing queue raises
 * them too. Setting up the encoder stops the thread and only initExtendCapture starts it again, so
 * the capture has to be set up after the encoder.
 */
#include "session/extendstream.h"

#include "capture/iscreengrabber.h"
#include "capture/virtualmonitor.h"
#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/loghub.h"
#include "core/settingsfilewatch.h"
#include "core/threadname.h"
#include "core/tickclock.h"
#include "encoder/ffencoder.h"
#include "encoder/iscreenencoder.h"
#include "session/mirrorpacket.h"

#include <QMutexLocker>
#include <QString>

#include <chrono>

namespace
{

constexpr int kHeaderBufferBytes = 4096;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

ExtendStream::ExtendStream(IMirrorExtendHost *host, GrabberFactory grabbers,
                           EncoderFactory encoders, WaitCanceller cancelWait)
    : m_host(host), m_grabbers(std::move(grabbers)), m_encoders(std::move(encoders)),
      m_cancelWait(std::move(cancelWait)), m_outBuffer(size_t(kEncoderOutputCapacity)),
      m_statStartMs(TickClock::now())
{
    if (!m_encoders) {
        m_encoders = [] { return std::make_unique<FFEncoder>(); };
    }
}

// The thread uses the encoder, so it is joined before the encoder is closed. Groups still queued
// are dropped unsent.
ExtendStream::~ExtendStream()
{
    stopExtendThread();
    if (m_encoder) {
        m_encoder->close();
    }
}

void ExtendStream::initExtendEncoder(int frameRate, int bitrate, int targetWidth, int targetHeight)
{
    // What an earlier encoder left behind cannot be sent from here: the
    // worker closes the stream (and sends its queue) before it rebuilds.
    stopExtendThread();
    m_waitKeyFrame.store(0);
    {
        QMutexLocker lock(&m_queueMutex);
        m_queue.clear();
    }
    if (m_encoder) {
        m_encoder->close();
        m_encoder.reset();
    }
    // Stays 0x0 unless init succeeds, so each early return below leaves no encoder and no stale
    // size behind.
    m_sourceWidth = m_sourceHeight = 0;

    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    getVirtualMonitorRect(width, height, x, y);
    if (width <= 0 || height <= 0) {
        LOG_WARN() << "Dual screen extend encoder: invalid extend resolution";
        return;
    }
    std::unique_ptr<IScreenEncoder> encoder = m_encoders();
    if (!encoder ||
        encoder->init(width, height, 0, frameRate, bitrate, targetWidth, targetHeight, 0) != 0) {
        LOG_ERROR() << "Dual screen extend encoder: FFEncoder init failed";
        if (encoder) {
            encoder->close();
        }
        return;
    }
    m_encoder = std::move(encoder);
    // The size of the monitor, not the target size: the extend thread compares it with the live
    // monitor on each pass and encodes only while they match.
    m_sourceWidth = width;
    m_sourceHeight = height;
    LOG_INFO() << "Dual screen extend encoder: FFEncoder (software H.264)"
               << QStringLiteral("%1x%2@%3fps").arg(width).arg(height).arg(frameRate);
    {
        QMutexLocker lock(&m_frameMutex);
        // Four bytes per pixel, so 1920x1080 takes 8294400 bytes. The extend thread copies into
        // this buffer without resizing it, relying on the size check against m_sourceWidth and
        // m_sourceHeight.
        m_frame.resize(width * height * 4);
    }
    // A new encoder has new parameter sets: this forces its first frame and puts the sets in front
    // of it.
    m_headerPending.store(1);
    m_waitKeyFrame.store(0);
}

void ExtendStream::closeExtendEncoder(bool connected, const PacketSender &send)
{
    stopExtendThread();
    m_waitKeyFrame.store(0);
    // The thread has been joined, so no group can arrive behind this last drain. Without a
    // connection the groups have nowhere to go and are discarded.
    if (connected) {
        drainExtendQueue(send);
    } else {
        QMutexLocker lock(&m_queueMutex);
        m_queue.clear();
    }
    if (m_encoder) {
        m_encoder->close();
        m_encoder.reset();
    }
    m_sourceWidth = m_sourceHeight = 0;
}

void ExtendStream::initExtendCapture()
{
    stopExtendThread();
    m_grabber = m_grabbers ? m_grabbers() : nullptr;
    if (!m_grabber) {
        LOG_WARN() << "Dual screen: no virtual monitor handle, extend stream unavailable";
        return;
    }
    m_grabber->setDrawCursor(m_host->drawsCursor());
    LOG_INFO() << "Dual screen: extend capture via IDD";
    startExtendThread();
}

void ExtendStream::releaseExtendCapture()
{
    stopExtendThread();
    m_grabber.reset();
}

void ExtendStream::startExtendThread()
{
    // Returning here leaves the grabber in place but no thread running; a later initExtendCapture
    // is needed to start one.
    if (!m_grabber || CastSettings::isDualScreenMirrorEnabled() == 0) {
        return;
    }
    stopExtendThread();
    {
        QMutexLocker lock(&m_queueMutex);
        m_queue.clear();
    }
    // Both flags are set before the thread exists. With m_stop still 1 the loop would end at once,
    // and with m_workerDone still true a stop would skip cancelling the wait and could block in
    // join.
    m_stop.store(0);
    m_workerDone.store(false);
    m_thread = std::thread([this] {
        nameCurrentThread("kv-extend");
        extendWorker();
        m_workerDone.store(true);
    });
    LOG_INFO() << "Extend screen capture+encode thread started";
}

void ExtendStream::stopExtendThread()
{
    // Raised before any wait is cancelled, so that a thread released from its grab finds it at the
    // next loop test.
    m_stop.store(1);
    if (!m_thread.joinable()) {
        return;
    }
    // The thread may be waiting for the virtual monitor's next frame, which a
    // driver may send only when the picture changes: cancel the wait until
    // the thread has left it (a cancel before the wait began would be lost).
    while (!m_workerDone.load()) {
        if (m_cancelWait) {
            m_cancelWait();
        }
        sleepMs(5);
    }
    m_thread.join();
}

void ExtendStream::extendWorker()
{
    LOG_INFO() << "Extend capture+encode worker running";
    uint32_t paceStart = TickClock::now();
    // Milliseconds of the current one-second schedule already used up by queued frames.
    uint32_t paceOffset = 0;
    uint8_t header[kHeaderBufferBytes];
    // The dual-screen switch, parsed again only once settings.ini changed.
    SettingsFileWatch settingsFile(settingsIniPath());
    int dualScreen = 0;
    while (m_stop.load() == 0) {
        if (settingsFile.changed()) {
            dualScreen = CastSettings::isDualScreenMirrorEnabled();
        }
        // A rate of 0 or less counts as 1, which keeps the division below valid.
        const int fps = m_host->frameRate() > 0 ? m_host->frameRate() : 1;
        const uint32_t interval = uint32_t(1000 / fps);
        uint32_t now = TickClock::now();
        if (now - paceStart >= 1000) {
            paceStart = now;
            paceOffset = 0;
        }
        // At 25 fps the interval is 40 ms: with 80 ms used and 95 ms passed, elapsed is 15 and the
        // loop sleeps 25 ms. The offset grows by one interval per queued group, so after a late
        // frame the next ones wait less until the schedule is caught up or the second ends.
        const uint32_t elapsed = now - paceStart - paceOffset;
        if (elapsed < interval) {
            sleepMs(int(interval - elapsed));
        }
        if (!m_grabber) {
            sleepMs(5);
            continue;
        }
        if (dualScreen == 0 || !m_encoder || m_host->isPaused()) {
            sleepMs(10);
            continue;
        }
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        getVirtualMonitorRect(width, height, x, y);
        if (width < 1 || height < 1 || width != m_sourceWidth || height != m_sourceHeight) {
            // The worker sees the new size and rebuilds us.
            sleepMs(5);
            continue;
        }
        m_grabber->setDrawCursor(m_host->drawsCursor());
        const uint8_t *frame = m_grabber->grab();
        // The monitor can change size between the query above and the grab. The copy below reads
        // exactly width * height * 4 bytes, so a buffer of another size must not reach it.
        if (!frame || m_grabber->bufferSize() != width * height * 4) {
            sleepMs(1);
            continue;
        }
        int length = 0;
        // Pending parameter sets also force a key frame, because the receiver can only start
        // decoding from one.
        const bool force = m_idrRequested.load() != 0 || m_headerPending.load() != 0;
        const uint32_t encodeStart = TickClock::now();
        int result = 0;
        {
            QMutexLocker lock(&m_frameMutex);
            memcpy(m_frame.data(), frame, size_t(width) * size_t(height) * 4);
            result = m_encoder->encode(reinterpret_cast<uint8_t *>(m_frame.data()),
                                       m_outBuffer.data(), &length, force ? 1 : 0);
        }
        const int encodeMs = int(TickClock::now() - encodeStart);
        if (result < 0) {
            LOG_ERROR() << "Dual screen extend EncodeFrame failed, ret=" << result;
            sleepMs(5);
            continue;
        }
        // No error but no output either: nothing is queued, the slot stays unused and the request
        // flags stay raised.
        if (length <= 0) {
            sleepMs(1);
            continue;
        }
        // Cleared only once there is output, so a forced encode that failed or gave nothing is
        // forced again on the next pass.
        if (force) {
            m_idrRequested.store(0);
        }
        ExtendPacketGroup group;
        group.encodeMs = encodeMs;
        group.width = width;
        group.height = height;
        const char *out = reinterpret_cast<const char *>(m_outBuffer.data());
        if (m_headerPending.load() != 0) {
            int headerLength = 0;
            m_encoder->header(header, &headerLength);
            group.packets.emplace_back(
                uint16_t(ExtendConfig),
                QByteArray(reinterpret_cast<const char *>(header), headerLength));
            // Bytes ahead of the first four-byte start code are cut off, since isKeyFrame examines
            // only the front of a packet. A code at index 6 of 1000 bytes leaves a payload of 994.
            const int start = AnnexB::findStartCode(m_outBuffer.data(), length);
            if (start < 0) {
                LOG_WARN() << "Extend first frame: no H.264 start code, skipped";
                sleepMs(1);
                continue;
            }
            group.packets.emplace_back(uint16_t(ExtendFrame),
                                       QByteArray(out + start, length - start));
            // The flag falls only when the group really entered the queue; a refused group leaves
            // it up, and the next frame carries the parameter sets again.
            if (enqueueExtendGroup(std::move(group))) {
                m_headerPending.store(0);
                LOG_INFO() << "Dual screen extend first frame queued (SPS/PPS + IDR)";
                paceOffset += interval;
            }
        } else {
            group.packets.emplace_back(uint16_t(ExtendFrame), QByteArray(out, length));
            if (enqueueExtendGroup(std::move(group))) {
                paceOffset += interval;
            }
        }
    }
    LOG_INFO() << "Extend capture+encode worker exit";
}

// Scans the packets before taking the lock, then decides under it. With eight groups waiting, the
// ninth call empties the queue, and its own group enters only if it holds a key frame, plus the
// parameter sets if the flush lost them.
bool ExtendStream::enqueueExtendGroup(ExtendPacketGroup group)
{
    bool hasKeyFrame = false;
    bool hasConfig = false;
    for (const auto &packet : group.packets) {
        hasConfig = hasConfig || packet.first == ExtendConfig;
        if ((packet.first == ExtendFrame || packet.first == ExtendFrameSafe) &&
            AnnexB::isKeyFrame(reinterpret_cast<const uint8_t *>(packet.second.constData()),
                               packet.second.size())) {
            hasKeyFrame = true;
        }
    }
    QMutexLocker lock(&m_queueMutex);
    if (int(m_queue.size()) >= kMaxQueuedGroups) {
        // A flushed group may hold the parameter sets that were never sent:
        // the receiver cannot decode anything without them, so send them again
        // with the next key frame.
        for (const ExtendPacketGroup &flushed : m_queue) {
            for (const auto &packet : flushed.packets) {
                if (packet.first == ExtendConfig) {
                    m_headerPending.store(1);
                    m_configLost = true;
                }
            }
        }
        m_queue.clear();
        m_idrRequested.store(1);
        m_waitKeyFrame.store(1);
        LOG_WARN() << "Extend send queue congested, flushed pending and requested IDR";
    }
    if (m_configLost && !hasConfig) {
        // The parameter sets must lead the stream: until they go out again,
        // only the group that carries them may enter.
        return false;
    }
    // After a flush, ordinary frames would refer to pictures the receiver never got, so they are
    // refused until a key frame arrives and ends the wait.
    if (m_waitKeyFrame.load() == 0 || hasKeyFrame) {
        m_waitKeyFrame.store(0);
        m_configLost = false;
        m_queue.push_back(std::move(group));
        return true;
    }
    return false;
}

int ExtendStream::queuedGroups()
{
    QMutexLocker lock(&m_queueMutex);
    return int(m_queue.size());
}

bool ExtendStream::drainExtendQueue(const PacketSender &send)
{
    // The lock is held only for the swap, so the extend thread can go on queueing while a slow
    // network holds up the sends below.
    std::deque<ExtendPacketGroup> groups;
    {
        QMutexLocker lock(&m_queueMutex);
        groups.swap(m_queue);
    }
    if (!send) {
        // Without a sender the groups taken are discarded; the result is true only if there were
        // none.
        return groups.empty();
    }
    for (const ExtendPacketGroup &group : groups) {
        const uint32_t start = TickClock::now();
        int bytes = 0;
        for (const auto &packet : group.packets) {
            if (send(reinterpret_cast<const uint8_t *>(packet.second.constData()),
                     packet.second.size(), packet.first) != 0) {
                return false; // the rest is dropped; the worker ends with 259
            }
            bytes += packet.second.size();
        }
        // Only a group whose packets were all sent is counted; the time covers all of its sends.
        reportExtendStats(bytes, group.width, group.height, group.encodeMs,
                          int(TickClock::now() - start));
    }
    return true;
}

void ExtendStream::resetStats()
{
    m_statFrames = 0;
    m_statBytes = 0;
    m_statSendMs = 0;
    m_statStartMs = TickClock::now();
}

void ExtendStream::reportExtendStats(int bytes, int width, int height, int encodeMs, int sendMs)
{
    if (CastSettings::isDualScreenMirrorEnabled() == 0) {
        return;
    }
    m_statBytes += bytes;
    ++m_statFrames;
    m_statSendMs += sendMs;
    // The window closes with the first group sent more than 1000 ms after it began. The encode
    // time printed is that of this last group, while the send time is an average: 60 ms over 25
    // frames prints 2.
    if (TickClock::now() - m_statStartMs > 1000) {
        const int averageSendMs = m_statFrames > 0 ? m_statSendMs / m_statFrames : 0;
        LOG_INFO() << QStringLiteral(
                          "[Stats][Extend] target:%1x%2|bitrate:%3 KB/s|cap:async|enc:%4ms|"
                          "send:%5ms|fps:%6/%7")
                          .arg(width)
                          .arg(height)
                          .arg(m_statBytes / 1024)
                          .arg(encodeMs)
                          .arg(averageSendMs)
                          .arg(m_statFrames)
                          .arg(m_host->frameRate());
        resetStats();
    }
}
