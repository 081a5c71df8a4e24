/*
 * Passes frames from any thread to the GUI thread through one mutex-guarded slot. receive() stores
 * the frame and queues an update, and paintEvent() later takes whatever is newest. The mutex also
 * guards the size that resizeEvent() records for converting threads.
 */
#include "receiverview/videooutput.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>

extern "C" {
#include <libavutil/pixfmt.h>
}

VideoOutput::VideoOutput(QWidget *parent) : QWidget(parent), m_size(size())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

bool VideoOutput::canDraw(int pixelFormat)
{
    return pixelFormat == AV_PIX_FMT_BGRA;
}

bool VideoOutput::receive(const VideoFrame &frame)
{
    if (!frame.isValid() || !canDraw(frame.pixelFormat())) {
        return false;
    }
    bool post = false;
    {
        QMutexLocker lock(&m_mutex);
        m_frame = frame;
        post = !m_updatePosted;
        m_updatePosted = true;
    }
    // One pending repaint at a time, however fast frames come.
    if (post) {
        // update() may only run on the GUI thread, hence the queued call.
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
    return true;
}

QSize VideoOutput::drawableSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_size;
}

VideoFrame VideoOutput::currentFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_frame;
}

void VideoOutput::paintEvent(QPaintEvent *)
{
    VideoFrame frame;
    {
        // Frame and flag change under one lock. Were the flag cleared later, a frame arriving in
        // between would find it set, post nothing and stay unpainted.
        QMutexLocker lock(&m_mutex);
        frame = m_frame;
        m_updatePosted = false;
    }
    QPainter painter(this);
    const QImage image = frame.toImage();
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), image);
}

void VideoOutput::resizeEvent(QResizeEvent *event)
{
    {
        QMutexLocker lock(&m_mutex);
        m_size = event->size();
    }
    QWidget::resizeEvent(event);
}
