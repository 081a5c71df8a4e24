#pragma once

#include "receiverview/videoframe.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>

class VideoOutput;
class QWidget;

// The values of VideoLoadingStatus(int).
enum VideoLoadingStatusCode {
    VideoLoadingTimedOut = 0, // no frame within the loading time-out
    VideoLoadingWaiting = 1,  // screen path switched on, waiting for the first frame
    VideoLoadingLoaded = 2,   // the first frame after switching on arrived
    VideoLoadingOff = 3,      // screen path switched off
    VideoLoadingTornDown = 4, // the receiver tore down its stream
};

// The render path of a video view: the output widget, the loading state with
// its time-out and the frame-size tracking. Made on the GUI thread.
// RenderFrame runs on the screen decoder's thread (the hub hands frames over
// through signalRenderFrame, connected directly); setTvMirror, the time-out
// and the flag setters on the GUI thread. The reports it emits from the
// decoder's thread reach the view queued.
class VideoPreviewImpl : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLoadingTimeoutMs = 10000;

    // The output widget is made with `outputParent` as its parent, which owns it.
    explicit VideoPreviewImpl(QWidget *outputParent);
    // Leaves the hub's list first, so no frame reaches it any more.
    ~VideoPreviewImpl() override;

    VideoOutput *output() const { return m_output; }
    void setTvMirror(bool on);
    bool isScreenPathOn() const { return m_screenPathOn; }
    bool isCameraPathOn() const { return m_cameraPathOn; }
    void setCameraPathOn(bool on) { m_cameraPathOn = on; }
    // The loading time-out for the next setTvMirror(true); tests shorten it.
    void setLoadingTimeoutMs(int timeoutMs) { m_loadingTimeoutMs = timeoutMs; }

    // The receiver that this view lets connect to the built-in receiver: one
    // for its TV mirror and one for its camera path, each from the switch-on
    // to the switch-off; an empty (or invalid) text lets none in. Set on the
    // GUI thread, read by the hub's peer check on the servers' threads.
    void setMirrorPeer(const QString &receiver) { m_mirrorPeer = peerAddress(receiver); }
    void setCameraPeer(const QString &receiver) { m_cameraPeer = peerAddress(receiver); }
    // True when either allowance names `address` (IPv4, host order).
    bool allowsPeer(quint32 address) const
    {
        return address != 0 && (m_mirrorPeer == address || m_cameraPeer == address);
    }

signals:
    void VideoLoadingStatus(int status);
    void signalRenderFrame(VideoFrame frame);
    void frameInfoChanged(int width, int height, bool portrait);
    void frameOrientationChanged(bool portrait);

public slots:
    void RenderFrame(VideoFrame frame);
    void VideoLoadingTimeout();

private:
    static quint32 peerAddress(const QString &receiver);
    void cancelStaleTimeout(uint64_t generation);

    VideoOutput *m_output = nullptr;
    QTimer m_loadingTimer;
    int m_loadingTimeoutMs = kLoadingTimeoutMs;
    std::atomic<bool> m_screenPathOn{true};
    std::atomic<bool> m_cameraPathOn{false};
    std::atomic<quint32> m_mirrorPeer{0}; // 0: none
    std::atomic<quint32> m_cameraPeer{0};
    // The loading flag and the remembered size are written on the GUI thread
    // and the decoder's: one lock over each step that reads and writes them.
    QMutex m_stateMutex;
    bool m_loading = false;
    bool m_lastPortrait = false;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    // Moves on at every switch and at every first frame; the running
    // time-out belongs to m_timerGeneration and reports only while the two
    // are equal, so a time-out that the first frame overtook says nothing.
    uint64_t m_generation = 0;
    uint64_t m_timerGeneration = 0;
};
