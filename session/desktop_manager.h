#pragma once

#include "platform/windowhandle.h"
#include "session/framepacer.h"
#include "session/mirrorstatuscode.h"
#include "session/sessionseams.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class IScreenEncoder;
class IScreenGrabber;
class QTcpSocket;

// The video path of one casting session: connects to the receiver's video
// port, grabs, encodes and sends mirror packets at its frame rate, follows
// the shared window, re-initialises on size or parameter changes, sends the
// parameter sets before every forced key frame and falls back to software
// encoding after an encoding failure.
//
// Thread: configured, started, stopped and polled from the session thread;
// doWork and every socket write run on the worker's own thread. Failures are
// reported only through errorCode() (a MirrorStatusCode: VideoConnectFailed
// when the video port or every encoder fails, ConnectionLost, CastWindowClosed).
// stopWorker() requests the end and joins the thread.
class desktop_manager : public QObject, public IMirrorExtendHost
{
    Q_OBJECT
public:
    explicit desktop_manager(const QString &receiverIp);
    ~desktop_manager() override;

    void setTargetWindow(HWND window);
    void setSafeMode(bool safeMode);
    void setUseHevc(bool useHevc) { m_useHevc = useHevc; }
    void setDrawCursor(bool draw) { m_drawCursor = draw; }
    // Ignored unless width, height and frame rate are above 0; a side below 2
    // counts as 2; an unchanged set does nothing; otherwise the encoder is
    // rebuilt before the next grab.
    void setReceiverParams(int width, int height, int frameRate, int bitrate);
    void setIInterval(int intervalMs) { m_iIntervalMs = intervalMs; }
    void requestIdr();

    void startWorker();
    void stopWorker();
    // The video connection ends with a reset, without waiting for its last
    // packet: the receiver is gone, or back after a silence and to drop this
    // connection at once. Any thread, before stopWorker().
    void resetAtEnd() { m_resetAtEnd = true; }

    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPaused() const override { return m_paused; }
    bool drawsCursor() const override { return m_drawCursor; }
    int frameRate() const override { return m_frameRate; }

    int errorCode() const { return m_errorCode; }
    // Whether the receiver has closed the video connection (or it broke),
    // seen without reading or waiting; any thread. False before the
    // connection is made and after the worker has ended.
    bool videoConnectionClosed() const;
    bool firstFrameSent() const { return m_firstFrameSent; }
    bool windowVisible() const { return m_windowVisible; }

    // Sizes handed to the encoder (tests and statistics).
    int targetWidth() const { return m_targetWidth; }
    int targetHeight() const { return m_targetHeight; }
    // Passes of the worker's loop so far, skipped ones included.
    int iterations() const { return m_iterations; }

    // Writes one packet on the video socket (worker thread only): a
    // MirrorSendResult.
    int sendPacket(const uint8_t *payload, int length, uint16_t type, bool waitEachPiece);

signals:
    void signalMirrorStats(int frames, int fpsTarget, int avgSendMs, int kilobytes);

private:
    enum class SendOutcome { FrameWritten, NothingWritten, Stopped, Failed };

    void doWork();
    // One pass of the loop, in its steps; false: leave the loop.
    bool runIteration();
    uint32_t paceIteration(); // sleeps until due; the time it went on
    void checkVirtualMonitorMode();
    bool followWindow();    // false: skip this iteration
    bool readCaptureSize(); // false: no size yet
    void detectSizeChanges();
    bool reinitialise(); // false: no encoder could be made
    uint8_t *grabFrame(int *grabMs);
    bool hasCaptureSize(); // false: the frame is dropped
    void replaceFirstFrameThroughGdi(uint8_t *frame);
    bool takeKeyFrameDecision();
    int encodeFrame(uint8_t *frame, bool forceKey, int *encodeMs); // -1: failed
    SendOutcome sendEncodedFrame(int length, int *sendMs);
    bool drainExtendStream();
    void reportStats(int bytes, int grabMs, int encodeMs, int sendMs);

    void initCapture();
    bool initEncoder(); // false: every encoder failed (logged)
    void releaseEncoder();
    IMirrorExtendStream::PacketSender extendSender();
    static void finishWrites(QTcpSocket *socket);
    bool isVideoConnected() const;

    QString m_receiverIp;
    int m_videoPort = 51030;
    std::unique_ptr<QThread> m_thread;
    QMutex m_startMutex;
    QTcpSocket *m_videoSocket = nullptr; // owned by the worker thread

    std::atomic<int> m_errorCode{0};
    std::atomic<bool> m_resetAtEnd{false};
    std::atomic<int> m_videoFd{-1}; // the connected video socket's descriptor
    std::atomic<bool> m_firstFrameSent{false};
    std::atomic<bool> m_windowVisible{false};
    std::atomic<int> m_running{0};
    std::atomic<int> m_stopRequested{0};
    std::atomic<int> m_iterations{0};

    std::vector<uint8_t> m_outBuffer;
    std::unique_ptr<IScreenGrabber> m_grabber;
    std::unique_ptr<IScreenEncoder> m_encoder;
    std::unique_ptr<IMirrorExtendStream> m_extend;

    std::atomic<int> m_frameRate{25};
    QMutex m_paramMutex; // the receiver's size limit and bit rate
    int m_targetWidth = 1920;
    int m_targetHeight = 1080;
    float m_bitrate = 0;
    std::atomic<int> m_iIntervalMs{0};
    std::atomic<bool> m_idrRequested{false};
    uint32_t m_lastKeyFrameTime = 0;
    bool m_headerPending = true;
    std::atomic<bool> m_drawCursor{false};
    std::atomic<bool> m_reinitRequested{false};
    std::atomic<bool> m_paused{false};
    std::atomic<HWND> m_targetWindow{0};
    HWND m_savedWindow = 0;
    QString m_processName;
    int m_hiddenCounter = 0;
    bool m_vmPrimaryOrMissing = true;
    bool m_softwareOnly = false;
    std::atomic<bool> m_useHevc{false};
    bool m_fitPending = false;
    // The virtual monitor was plugged in for this worker and is plugged out at its stop.
    bool m_pluggedIn = false;
    std::atomic<bool> m_safeMode{false};
    bool m_isDxgiGrabber = false;
    int m_captureWidth = 0;
    int m_captureHeight = 0;
    uint32_t m_lastSizeRead = 0;
    FramePacer m_pacer;

    // Statistics window.
    int m_statFrames = 0;
    qint64 m_statBytes = 0;
    int m_statSendMs = 0;
    uint32_t m_statStart = 0;
};

// Whether the process has switched to screen-copy capture for good (a grab
// that failed with an empty buffer sets it).
bool useGdiCapture();
// For tests, which share one process: back to the grabber the worker
// chooses by itself.
void clearGdiCapture();
