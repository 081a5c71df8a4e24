/*
 * Decodes camera packets on a thread of its own and hands each picture, fitted to 1280 x 720
 * planar YUV, to a sink. putPacket() copies the bytes into a queue from the transport threads;
 * run() takes them out, decodes them, fits every frame into m_output and pushes that buffer. The
 * no-picture check runs only after a packet was taken, so without packets it does nothing.
 * m_timerMutex guards the frame flag and tick shared with restartTimer(), and m_resetMutex guards
 * the one opening of the decoder.
 */
#include "receiverview/camerah264thread.h"

#include "core/loghub.h"
#include "core/tickclock.h"
#include "encoder/ffmpegptr.h"
#include "receiverview/cameramanager.h"
#include "receiverview/yuv420picture.h"

#include <QImage>
#include <QMutexLocker>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstring>

// Outside any namespace, as Q_INIT_RESOURCE needs: the library is static, so
// its resources are registered by hand.
static void initReturnVideoResources()
{
    Q_INIT_RESOURCE(returnvideo);
}

namespace
{
// 2,764,800 bytes, twice the 1,382,400 that a planar 4:2:0 picture takes.
constexpr int kBufferBytes = CameraH264Thread::kWidth * CameraH264Thread::kHeight * 3;

// Copies the three planes of a YUV 4:2:0 frame, rows without their padding,
// packed one after the other.
void packPlanes(const VideoFrame &frame, uint8_t *target)
{
    const int w = frame.width();
    const int h = frame.height();
    // Chroma has half the rows and half the columns: a 360 x 720 frame packs to 259,200 bytes of
    // luma and twice 64,800 of chroma, 388,800 in all.
    const int rows[3] = {h, h / 2, h / 2};
    const int columns[3] = {w, w / 2, w / 2};
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t *source = frame.constBits(plane);
        for (int r = 0; r < rows[plane]; ++r) {
            std::memcpy(target, source + r * frame.bytesPerLine(plane), size_t(columns[plane]));
            target += columns[plane];
        }
    }
}
} // namespace

CameraH264Thread::CameraH264Thread(QObject *parent)
    : QThread(parent), m_noPictureTick(TickClock::now()), m_output(kBufferBytes),
      m_scratch(kBufferBytes), m_noCameraImagePath(QStringLiteral(":res/res/no_camera.png"))
{
    initReturnVideoResources();
    setObjectName(QStringLiteral("kv-camera-dec"));
    // While the camera is closed the manager drops the picture and answers 0, so that case is not
    // logged as a push error.
    m_sink = [](const void *picture, int stride, int width, int height, int format) {
        return CameraManager::instance().setBuffer(picture, stride, width, height, format);
    };
}

CameraH264Thread::~CameraH264Thread()
{
    m_stop = true;
    m_queue.stop();
    // The worker uses the queue, the decoder and the buffers, so it must have ended before the
    // members are destroyed.
    wait();
}

void CameraH264Thread::setPictureSink(CameraPictureSink sink)
{
    m_sink = std::move(sink);
}

void CameraH264Thread::setNoCameraImagePath(const QString &path)
{
    m_noCameraImagePath = path;
}

void CameraH264Thread::putPacket(const char *data, int length, int kind)
{
    (void)kind;
    if (length < 0 || (length > 0 && !data)) {
        return;
    }
    {
        // Opened once, before the first packet: the camera's parameter sets
        // are decoded in band like every other packet.
        QMutexLocker lock(&m_resetMutex);
        // The lock is held through open(), so a second transport thread cannot queue a packet
        // before the decoder has been opened.
        if (m_resetPending) {
            m_queue.clear();
            m_decoder.open(nullptr, 0);
            m_resetPending = false;
        }
    }
    AvPacketPtr packet = H264Decoder::makePacket(data, length);
    if (packet) {
        m_queue.put(std::move(packet));
    }
}

void CameraH264Thread::restartTimer()
{
    {
        QMutexLocker lock(&m_timerMutex);
        // Both values start afresh together: a frame seen earlier would otherwise keep the
        // no-camera picture away after the restart.
        m_frameSeen = false;
        m_noPictureTick = TickClock::now();
    }
    LOG_DEBUG() << "update CameraH264Thread Timer";
}

void CameraH264Thread::run()
{
    while (!m_stop) {
        AvPacketPtr packet;
        if (!m_queue.take(packet)) {
            break;
        }
        const bool decoded = m_decoder.decode(packet.get());
        // Called for packets that decoded to nothing too, since those are the case it watches for.
        checkNoPicture();
        if (!decoded) {
            continue;
        }
        {
            QMutexLocker lock(&m_timerMutex);
            m_frameSeen = true;
        }
        for (const VideoFrame &frame : m_decoder.frames()) {
            if (fitPicture(frame, m_output.data(), m_scratch.data()) && push() < 0) {
                m_pushLog.note(QByteArrayLiteral("Camera input data error!!!"));
            }
        }
    }
}

void CameraH264Thread::checkNoPicture()
{
    bool showNone = false;
    {
        QMutexLocker lock(&m_timerMutex);
        const uint32_t now = TickClock::now();
        // Unsigned subtraction stays right when the tick wraps: from 4,294,960,000 to 8,000 gives
        // 15,296 ms.
        if (now - m_noPictureTick < kNoPictureMs) {
            return;
        }
        // The flag is not cleared here: after one decoded frame nothing is shown until
        // restartTimer(), while without a frame the no-camera picture returns every 15 s.
        showNone = !m_frameSeen;
        m_noPictureTick = now;
    }
    if (!showNone) {
        return;
    }
    showNoCamera();
    if (push() < 0) {
        LOG_ERROR() << "Camera input no_camera error!!!";
    }
    // The timer lock is already released, so a directly connected slot may call restartTimer()
    // without a deadlock.
    emit signal_request_dizu();
}

bool CameraH264Thread::fitPicture(const VideoFrame &frame, uint8_t *output, uint8_t *scratch)
{
    const int w = frame.width();
    const int h = frame.height();
    if (w <= 0 || h <= 0) {
        return false;
    }
    if (w < h) {
        // A picture narrower than 2 : 1280 fits to no column at all: there is
        // nothing to show, and swscale would refuse the size.
        const int fittedWidth = int(qint64(w) * kHeight / h);
        // A 1080 x 2160 picture becomes 360 columns wide at 720 rows. The 64-bit product cannot
        // overflow.
        if (fittedWidth <= 0) {
            return false;
        }
        const VideoFrame fitted = frame.to(AV_PIX_FMT_YUV420P, QSize(fittedWidth, kHeight));
        if (!fitted.isValid()) {
            return false;
        }
        // Drawn only after the conversion succeeded, which keeps the old output on failure, and
        // for each portrait picture, as the buffer still holds the one before.
        fillBlackYuv420p(output, kWidth, kHeight);
        packPlanes(fitted, scratch);
        centreYuv420p(scratch, fitted.width(), fitted.height(), output, kWidth, kHeight);
        return true;
    }
    const VideoFrame fitted = frame.to(AV_PIX_FMT_YUV420P, QSize(kWidth, kHeight));
    if (!fitted.isValid()) {
        return false;
    }
    packPlanes(fitted, output);
    return true;
}

int CameraH264Thread::push()
{
    return m_sink ? m_sink(m_output.data(), kWidth * 3, kWidth, kHeight, 1) : 0;
}

void CameraH264Thread::showNoCamera()
{
    QImage image(m_noCameraImagePath);
    if (image.isNull()) {
        LOG_ERROR() << "load camera image error";
        return;
    }
    // Ignoring the aspect ratio gives exactly 1280 x 720, which the fixed-size copy at the end
    // relies on.
    image = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    SwsContextPtr scaler = createBgraToYuvScaler(w, h, w, h);
    if (!scaler) {
        return;
    }
    // A little room behind the planes for swscale's vector stores.
    std::vector<uint8_t> converted((size_t(w) * size_t(h) * 3 + 1) / 2 + 64);
    // At 1280 x 720 the chroma planes start at bytes 921,600 and 1,152,000, the packed layout that
    // the sink gets.
    uint8_t *planes[3] = {converted.data(), converted.data() + w * h,
                          converted.data() + w * h + (w / 2) * (h / 2)};
    const int strides[3] = {w, w / 2, w / 2};
    // The image's rows are packed (width x 4 bytes): scaleBgraFrame reads them so.
    scaleBgraFrame(scaler.get(), image.constBits(), w, h, planes, strides);
    std::memcpy(m_output.data(), converted.data(), size_t(kPictureBytes));
}
