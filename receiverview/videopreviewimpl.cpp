/*
 * Carries decoded frames to the output widget and derives the loading, size and orientation
 * reports from them. setTvMirror arms the loading state and its timer; the first RenderFrame after
 * that ends the state and queues the timer's stop to the GUI thread. Because that stop can arrive
 * after another switch, each switch and each first frame moves a generation counter, and a stop or
 * time-out acts only if its generation still fits. Signals go out after m_stateMutex is released.
 */
#include "receiverview/videopreviewimpl.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "receiverview/videooutput.h"
#include "receiverview/videopreviewserver.h"

#include <QMetaObject>
#include <QMutexLocker>

extern "C" {
#include <libavutil/pixfmt.h>
}

VideoPreviewImpl::VideoPreviewImpl(QWidget *outputParent) : m_output(new VideoOutput(outputParent))
{
    qRegisterMetaType<VideoFrame>("VideoFrame");
    m_loadingTimer.setSingleShot(true);
    connect(&m_loadingTimer, &QTimer::timeout, this, &VideoPreviewImpl::VideoLoadingTimeout);
    connect(this, &VideoPreviewImpl::signalRenderFrame, this, &VideoPreviewImpl::RenderFrame,
            Qt::DirectConnection);
}

VideoPreviewImpl::~VideoPreviewImpl()
{
    VideoPreviewServer::forgetView(this);
}

quint32 VideoPreviewImpl::peerAddress(const QString &receiver)
{
    const std::optional<QHostAddress> address = parseIpv4(receiver);
    // 0 stands for no address, which allowsPeer refuses, so text that does not parse lets no
    // receiver in.
    return address ? address->toIPv4Address() : 0;
}

void VideoPreviewImpl::RenderFrame(VideoFrame frame)
{
    const int w = frame.width();
    const int h = frame.height();
    const bool portrait = w < h;
    bool loaded = false;
    bool sizeChanged = false;
    bool orientationChanged = false;
    uint64_t generation = 0;
    {
        QMutexLocker lock(&m_stateMutex);
        if (m_loading) {
            m_loading = false;
            generation = ++m_generation;
            loaded = true;
        }
        // Orientation is looked at only when the size changed, and a square counts as landscape.
        // The empty frame from setTvMirror resets the size to 0 x 0, so the next real frame
        // reports its size even if it equals the old one.
        if (w != m_lastWidth || h != m_lastHeight) {
            sizeChanged = true;
            if (portrait != m_lastPortrait) {
                m_lastPortrait = portrait;
                orientationChanged = true;
            }
            m_lastWidth = w;
            m_lastHeight = h;
        }
    }
    if (loaded) {
        emit VideoLoadingStatus(VideoLoadingLoaded);
        // The timer lives on the GUI thread: it is stopped there.
        QMetaObject::invokeMethod(
            this, [this, generation] { cancelStaleTimeout(generation); }, Qt::QueuedConnection);
    }
    if (sizeChanged) {
        emit frameInfoChanged(w, h, portrait);
        if (orientationChanged) {
            emit frameOrientationChanged(portrait);
        }
    }
    if (!frame.isValid()) {
        return;
    }
    if (VideoOutput::canDraw(frame.pixelFormat())) {
        m_output->receive(frame);
        return;
    }
    // A frame that cannot be converted is skipped without a message.
    const VideoFrame converted = frame.to(AV_PIX_FMT_BGRA, m_output->drawableSize());
    if (converted.isValid()) {
        m_output->receive(converted);
    }
}

void VideoPreviewImpl::cancelStaleTimeout(uint64_t generation)
{
    QMutexLocker lock(&m_stateMutex);
    // The first switch-on gives generation 1 and its first frame 2, so 1 < 2 stops the timer. If a
    // second switch has set both counters to 3 meanwhile, 3 < 2 fails and the new timer runs on.
    if (m_timerGeneration < generation) {
        m_loadingTimer.stop();
    }
}

void VideoPreviewImpl::VideoLoadingTimeout()
{
    bool report = false;
    {
        QMutexLocker lock(&m_stateMutex);
        report = m_loading && m_timerGeneration == m_generation;
    }
    if (!report) {
        return;
    }
    LOG_ERROR() << "Video Loading Timeout.";
    emit VideoLoadingStatus(VideoLoadingTimedOut);
}

void VideoPreviewImpl::setTvMirror(bool on)
{
    m_screenPathOn = on;
    // An empty frame ends a pending loading state and forgets the size.
    RenderFrame(VideoFrame());
    {
        QMutexLocker lock(&m_stateMutex);
        m_loading = on;
        m_timerGeneration = ++m_generation;
        m_loadingTimer.stop();
    }
    if (on) {
        emit VideoLoadingStatus(VideoLoadingWaiting);
        m_loadingTimer.start(m_loadingTimeoutMs);
    } else {
        emit VideoLoadingStatus(VideoLoadingOff);
    }
}
