#pragma once

#include "core/unaskedbyteslog.h"
#include "receiverview/blockingqueue.h"
#include "receiverview/h264decoder.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

// Where the camera decoder pushes its 1280 x 720 pictures: (picture, stride,
// width, height, format flag 1 = planar YUV 4:2:0) -> below 0 on refusal.
using CameraPictureSink = std::function<int(const void *, int, int, int, int)>;

// The camera decoder of the return streams. Transports put camera packets
// (kinds 512 and 513 alike) on their own threads; the thread decodes them,
// fits every picture into 1280 x 720 planar YUV 4:2:0 (portrait pictures
// centred between black bars, others stretched) and pushes it into the
// virtual camera. When no picture has decoded for 15 s since restartTimer()
// while packets keep coming, it pushes the no-camera picture and emits
// signal_request_dizu() on its own thread. Times come from TickClock.
// The destructor stops and joins the thread.
class CameraH264Thread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr int kPictureBytes = kWidth * kHeight * 3 / 2; // 1,382,400
    static constexpr uint32_t kNoPictureMs = 15000;

    explicit CameraH264Thread(QObject *parent = nullptr);
    ~CameraH264Thread() override;

    // Before start(): where pictures go (default: the CameraManager) and the
    // no-camera image (default ":res/res/no_camera.png").
    void setPictureSink(CameraPictureSink sink);
    void setNoCameraImagePath(const QString &path);

    // Any thread, several at once. The bytes are copied.
    void putPacket(const char *data, int length, int kind);
    // Any thread: arms the 15 s no-picture check from now.
    void restartTimer();
    // Fills the output picture with the no-camera image at 1280 x 720; leaves
    // it unchanged (and logs "load camera image error") when the image cannot
    // be loaded. The camera thread's own step.
    void showNoCamera();
    // The picture pushed last (kPictureBytes); read it only while the thread
    // is idle.
    const uint8_t *outputPicture() const { return m_output.data(); }
    // Fits a decoded picture into `output` (kPictureBytes, as pushed), with
    // `scratch` (as large) for a portrait picture before it is centred. False,
    // with `output` unchanged, when nothing can be shown (a picture that fits
    // to no column, a failed conversion).
    static bool fitPicture(const VideoFrame &frame, uint8_t *output, uint8_t *scratch);

signals:
    void signal_request_dizu();

protected:
    void run() override;

private:
    void checkNoPicture();
    int push();

    BlockingQueue<AvPacketPtr> m_queue{10, 0};
    H264Decoder m_decoder;
    QMutex m_resetMutex;
    std::atomic<bool> m_resetPending{true};
    std::atomic<bool> m_stop{false};
    // frame seen and the no-picture tick change together.
    QMutex m_timerMutex;
    bool m_frameSeen = false;
    uint32_t m_noPictureTick = 0;
    std::vector<uint8_t> m_output;
    std::vector<uint8_t> m_scratch;
    CameraPictureSink m_sink;
    QString m_noCameraImagePath;
    // A virtual camera that refuses every picture: a few lines a second.
    UnaskedBytesLog m_pushLog{"CameraH264Thread:", LogLevel::Error};
};
