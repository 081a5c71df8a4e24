#pragma once

#include "encoder/ffmpegptr.h"
#include "receiverview/videoframe.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class CameraH264Thread;
class OvelaMirrorServer;
class QTimer;
class VideoPreviewImpl;
class decoderThread;
struct DadOzerService;

// Where the hub listens and sends. The defaults are the product's; tests put
// loopback addresses and ephemeral ports here before the hub is made.
struct VideoPreviewServerOptions {
    // The built-in receiver: its listen address, session and stream ports.
    QHostAddress listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 sessionPort = 51040;
    quint16 streamPort = 51030;
    // The local consumer of the receiver's microphone sound.
    QHostAddress soundAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 soundPort = 51063;
    // How often DIZULogOut is read, and the camera watchdog's period.
    int dizuPollMs = 3000;
    int cameraWatchdogMs = 11000;
};

// The return-stream hub: everything a receiver sends back comes through it.
// Screen packets go to the screen decoder, whose pictures reach every render
// path with its screen path on; camera packets go to the camera decoder; the
// microphone's sound is resampled to 44100 Hz stereo and sent over UDP while
// a render path has its camera path on.
//
// Threads: made on the GUI thread by the first instance() call, which also
// runs the timers and the GUI-side calls (registerView, setTvMirrorReady,
// setCameraReady, setHost). onVideoData and onAudioData run on transport
// threads (onVideoData blocks while a decoder's queue is full);
// onStreamTeardown on the built-in receiver's thread; RenderFrame on the
// screen decoder's thread. The render-path list has one lock that every walk
// and change takes, so a render path that leaves it is never reached again.
// Never destroyed: its decoders, service and socket stay up for the process.
class VideoPreviewServer : public QObject
{
    Q_OBJECT
public:
    // False (and nothing changed) once the hub exists.
    static bool setOptions(const VideoPreviewServerOptions &options);
    static VideoPreviewServerOptions options();
    static VideoPreviewServer *instance();
    // The hub when it has been made, else none; never makes it.
    static VideoPreviewServer *existing();
    // Removes a render path from the list, if the hub exists; returns once no
    // walk of the list can reach it any more.
    static void forgetView(VideoPreviewImpl *view);

    void registerView(VideoPreviewImpl *view);
    void setTvMirrorReady(QString host, bool on);
    void setCameraReady(bool on);
    void setHost(QString host);
    QString host() const;

    void onVideoData(QString host, const char *payload, int length, int kind);
    void onAudioData(QString host, const char *data, int length, int kind);
    // The teardown function handed to the built-in receiver.
    static void onStreamTeardown(void *hub, const char *remoteIp);
    // The built-in receiver's peer check: true only for a receiver that a
    // registered view lets in now (VideoPreviewImpl::allowsPeer, compared as
    // IPv4 addresses); false while no view has a path on. The host text is
    // not used for it.
    static bool isAllowedPeer(void *hub, const char *remoteIp);
    DadOzerService *service() const { return m_service; }
    // Starts whichever of the built-in receiver's servers is not running:
    // the start at construction finds the ports taken while a receiver
    // program still holds them, and the port check that ends it calls this
    // once they are free. GUI thread.
    void startService();
    // Sends sound in datagrams of at most 1152 bytes, in order; a caller
    // waits while another sends.
    void sendAudio(const char *data, int total);

    bool isPacketLogOn() const { return m_packetLogOn; }
    OvelaMirrorServer *streamClient() const { return m_streamClient; }

public slots:
    void RenderFrame(VideoFrame frame);
    void slot_request_dizu();
    void checkDizuLogOutSlot();
    void slotCameraReady();
    void slot_check_camera_frame_timeout();
    void slotTvMirrorReady();

signals:
    void signal_request_dizu();
    void signal_camera_ready_change();
    void signal_tvmirror_ready_change();

private:
    class LogThrottle
    {
    public:
        bool admit(bool isOn);

    private:
        std::atomic<uint32_t> m_lastTick{0};
    };

    VideoPreviewServer();
    void openSoundSocket();
    void setHostText(const QString &host);
    bool anyCameraPathOn();
    void sendAudioLocked(const char *data, int total, bool logged);
    int resample(const char *data, int length);

    decoderThread *m_screenDecoder = nullptr;
    CameraH264Thread *m_cameraDecoder = nullptr;
    DadOzerService *m_service = nullptr;
    OvelaMirrorServer *m_streamClient = nullptr;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_cameraWatchdog = nullptr;

    QMutex m_viewsMutex;
    QList<VideoPreviewImpl *> m_views;

    mutable QMutex m_hostMutex;
    QString m_host;

    // Serialises resampling and sending: one sound block at a time.
    QMutex m_soundMutex;
    SwrContextPtr m_resampler;
    std::vector<char> m_resampled;
    int m_soundSocket = -1;

    std::atomic<bool> m_tvMirrorOn{false};
    std::atomic<bool> m_tvMirrorCrossNetwork{false};
    std::atomic<bool> m_cameraOn{false};
    std::atomic<bool> m_cameraCrossNetwork{false};
    std::atomic<bool> m_packetLogOn{false};
    // Tick stamps of the last camera packet and the last sound block.
    std::atomic<uint32_t> m_cameraClock{0};
    std::atomic<uint32_t> m_soundClock{0};
    LogThrottle m_videoLog;
    LogThrottle m_soundLog;
};
