#pragma once

#include "receiverview/videoframe.h"

#include <QMutex>
#include <QSize>
#include <QWidget>

// The widget that shows the return video. Any thread may hand it a frame:
// it keeps only the newest one (a mailbox; older frames not yet painted are
// replaced) and paints it on the GUI thread, stretched over the whole widget.
// It draws BGRA frames; other formats are converted by the caller to
// drawableSize(), the widget's size as last seen by the GUI thread.
class VideoOutput : public QWidget
{
    Q_OBJECT
public:
    explicit VideoOutput(QWidget *parent = nullptr);

    // True for the one pixel format that paintEvent() draws (AV_PIX_FMT_BGRA).
    static bool canDraw(int pixelFormat);
    // Any thread. An empty frame or one of another format is ignored (false).
    bool receive(const VideoFrame &frame);
    // Any thread: the size the widget had at its last resize.
    QSize drawableSize() const;
    // The frame that the next paint shows (empty before the first).
    VideoFrame currentFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    mutable QMutex m_mutex;
    VideoFrame m_frame;
    QSize m_size;
    bool m_updatePosted = false;
};
