/*
 * Wraps decoded FFmpeg frames in a shared, reference-counted handle and converts them for drawing.
 * A frame comes in through fromAvFrame(), may pass through to() for another format or size, and
 * leaves through toImage() once it is BGRA. Copies of a VideoFrame share one AVFrame, which is
 * freed when the last holder lets go, be that a VideoFrame or a QImage. Failures give an empty
 * result rather than an error code, so callers test isValid() or isNull().
 */
#include "receiverview/videoframe.h"

#include "encoder/ffmpegptr.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace
{
[[maybe_unused]] const int s_metaTypeId = qRegisterMetaType<VideoFrame>("VideoFrame");

// Takes ownership of the frame. av_frame_free() drops the buffer references along with the struct,
// on whichever thread releases the last copy.
std::shared_ptr<AVFrame> shareFrame(AVFrame *frame)
{
    return std::shared_ptr<AVFrame>(frame, [](AVFrame *f) { av_frame_free(&f); });
}
} // namespace

VideoFrame VideoFrame::fromAvFrame(const AVFrame *frame)
{
    VideoFrame result;
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0]) {
        return result;
    }
    AVFrame *copy = av_frame_alloc();
    if (!copy) {
        return result;
    }
    // On failure the new frame has no shared owner yet, so it must be freed by hand.
    if (av_frame_ref(copy, frame) < 0) {
        av_frame_free(&copy);
        return result;
    }
    result.m_frame = shareFrame(copy);
    return result;
}

bool VideoFrame::isValid() const
{
    return m_frame && m_frame->width > 0 && m_frame->height > 0;
}

int VideoFrame::width() const
{
    return m_frame ? m_frame->width : 0;
}

int VideoFrame::height() const
{
    return m_frame ? m_frame->height : 0;
}

int VideoFrame::pixelFormat() const
{
    return m_frame ? m_frame->format : AV_PIX_FMT_NONE;
}

int VideoFrame::planeCount() const
{
    if (!m_frame) {
        return 0;
    }
    // FFmpeg answers an unknown format with a negative error; as 0 it makes constBits() and
    // bytesPerLine() refuse every plane index. YUV420P gives 3, so planes 0 to 2 are accepted.
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(m_frame->format));
    return planes > 0 ? planes : 0;
}

const uint8_t *VideoFrame::constBits(int plane) const
{
    if (plane < 0 || plane >= planeCount()) {
        return nullptr;
    }
    return m_frame->data[plane];
}

int VideoFrame::bytesPerLine(int plane) const
{
    if (plane < 0 || plane >= planeCount()) {
        return 0;
    }
    return m_frame->linesize[plane];
}

VideoFrame VideoFrame::to(int pixelFormat, const QSize &size) const
{
    VideoFrame result;
    if (!isValid() || size.width() <= 0 || size.height() <= 0) {
        return result;
    }
    SwsContextPtr scaler(sws_getContext(width(), height(), AVPixelFormat(m_frame->format),
                                        size.width(), size.height(), AVPixelFormat(pixelFormat),
                                        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        return result;
    }
    AVFrame *target = av_frame_alloc();
    if (!target) {
        return result;
    }
    // Owned before the buffers are requested, so the early returns below free it.
    auto owner = shareFrame(target);
    target->format = pixelFormat;
    target->width = size.width();
    target->height = size.height();
    // 32-byte rows suit swscale's vector code; the frame's own buffer pool
    // adds the padding its last row may be written past.
    if (av_frame_get_buffer(target, 32) < 0) {
        return result;
    }
    // The whole picture goes in as one slice starting at row 0; the result is the number of rows
    // written.
    if (sws_scale(scaler.get(), m_frame->data, m_frame->linesize, 0, height(), target->data,
                  target->linesize) <= 0) {
        return result;
    }
    result.m_frame = std::move(owner);
    return result;
}

QImage VideoFrame::toImage() const
{
    if (!isValid() || m_frame->format != AV_PIX_FMT_BGRA) {
        return QImage();
    }
    // The image shares the frame's pixels and keeps a reference of its own.
    auto *keep = new std::shared_ptr<AVFrame>(m_frame);
    // Qt calls the cleanup function when the last QImage sharing these pixels goes, so the image
    // may outlive this VideoFrame. Painting into the image would change the shared frame.
    return QImage(
        m_frame->data[0], m_frame->width, m_frame->height, m_frame->linesize[0],
        QImage::Format_RGB32,
        [](void *info) { delete static_cast<std::shared_ptr<AVFrame> *>(info); }, keep);
}
