#pragma once

#include <QImage>
#include <QMetaType>
#include <QSize>

#include <memory>

struct AVFrame;

// One decoded picture: a shared reference to an FFmpeg frame, cheap to copy
// and safe to hand from the decoder's thread to any other (the pixels are
// never written after the frame was made). A default-made frame is empty.
class VideoFrame
{
public:
    VideoFrame() = default;
    // Takes a new reference to the frame's buffers; the caller keeps its own.
    static VideoFrame fromAvFrame(const AVFrame *frame);

    bool isValid() const;
    int width() const;
    int height() const;
    QSize size() const { return QSize(width(), height()); }
    // An FFmpeg AVPixelFormat value; -1 (AV_PIX_FMT_NONE) when empty.
    int pixelFormat() const;
    int planeCount() const;
    const uint8_t *constBits(int plane) const;
    int bytesPerLine(int plane) const;

    // The picture converted by swscale (fast bilinear) to the format and size
    // given; an empty frame when this one is empty, the size is empty or the
    // conversion cannot be made.
    VideoFrame to(int pixelFormat, const QSize &size) const;
    // A QImage over the pixels of a BGRA frame (QImage::Format_RGB32 on little
    // endian machines), sharing them; a null image for any other format.
    QImage toImage() const;

private:
    std::shared_ptr<AVFrame> m_frame;
};

Q_DECLARE_METATYPE(VideoFrame)
