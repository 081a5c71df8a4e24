#pragma once

#include "session/sessionseams.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class IScreenEncoder;
class IScreenGrabber;

// Encoded frames of the extend stream on their way to the video connection:
// one frame (type 261), or the parameter sets (260) followed by a frame.
struct ExtendPacketGroup {
    std::vector<std::pair<uint16_t, QByteArray>> packets; // type, payload
    int encodeMs = 0;
    int width = 0;
    int height = 0;
};

// The second stream of dual-screen casting: the virtual monitor, grabbed and
// encoded (software H.264) on a thread of its own at the primary stream's
// frame rate, queued (at most 8 groups behind; the ninth throws the backlog
// away and the stream restarts from a key frame), and sent by the video
// worker's thread, so that every write to the video socket stays there.
//
// Thread: every call but requestKeyFrame comes from the video worker's
// thread; the extend thread is always joined before the grabber or the
// encoder is replaced. The host's pause, pointer and frame-rate flags are read
// without a lock.
class ExtendStream : public IMirrorExtendStream
{
public:
    // The virtual monitor's grabber, or null when there is no virtual monitor.
    using GrabberFactory = std::function<std::unique_ptr<IScreenGrabber>()>;
    // The encoder (FFEncoder when empty).
    using EncoderFactory = std::function<std::unique_ptr<IScreenEncoder>()>;
    // Ends a grab that is waiting for the virtual monitor's next frame (any
    // thread); empty when the grabber never blocks.
    using WaitCanceller = std::function<void()>;

    static constexpr int kMaxQueuedGroups = 8;

    ExtendStream(IMirrorExtendHost *host, GrabberFactory grabbers,
                 EncoderFactory encoders = EncoderFactory(),
                 WaitCanceller cancelWait = WaitCanceller());
    ~ExtendStream() override;

    void initExtendEncoder(int frameRate, int bitrate, int targetWidth, int targetHeight) override;
    void closeExtendEncoder(bool connected, const PacketSender &send) override;
    void initExtendCapture() override;
    void releaseExtendCapture() override;
    bool drainExtendQueue(const PacketSender &send) override;
    void requestKeyFrame() override { m_idrRequested.store(1); }
    void setHeaderPending() override { m_headerPending.store(1); }
    void resetStats() override;
    bool hasEncoder() const override { return m_encoder != nullptr; }
    int encoderSourceWidth() const override { return m_sourceWidth; }
    int encoderSourceHeight() const override { return m_sourceHeight; }

    // Queues a group; false when it was dropped while waiting for a key frame.
    bool enqueueExtendGroup(ExtendPacketGroup group);
    int queuedGroups();
    bool isKeyFrameRequested() const { return m_idrRequested.load() != 0; }
    bool isThreadRunning() const { return m_thread.joinable(); }

private:
    void startExtendThread();
    void stopExtendThread();
    void extendWorker();
    void reportExtendStats(int bytes, int width, int height, int encodeMs, int sendMs);

    IMirrorExtendHost *m_host;
    GrabberFactory m_grabbers;
    EncoderFactory m_encoders;
    WaitCanceller m_cancelWait;
    std::unique_ptr<IScreenGrabber> m_grabber;
    std::unique_ptr<IScreenEncoder> m_encoder;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    std::vector<uint8_t> m_outBuffer;
    QByteArray m_frame;
    QMutex m_frameMutex;
    std::atomic<int> m_stop{1};
    std::atomic<bool> m_workerDone{true};
    std::thread m_thread;
    std::deque<ExtendPacketGroup> m_queue;
    QMutex m_queueMutex;
    std::atomic<int> m_idrRequested{0};
    std::atomic<int> m_headerPending{1};
    std::atomic<int> m_waitKeyFrame{0};
    // Set when a flush dropped the parameter sets unsent (guarded by m_queueMutex).
    bool m_configLost = false;
    // Statistics of the current window.
    int m_statFrames = 0;
    int64_t m_statBytes = 0;
    int m_statSendMs = 0;
    uint32_t m_statStartMs = 0;
};
