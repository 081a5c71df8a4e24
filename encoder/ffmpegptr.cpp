/*
 * Frees FFmpeg handles on behalf of the smart pointers, and builds the pictures and the scaler
 * that frames are converted with. Both picture allocators share one layout routine and differ in
 * who frees the pixels: a separate owner, or the frame through its reference count. With a
 * separate owner, the buffer has to outlive every use of the frame's planes. A scaler is bound to
 * the sizes it was created for, so scaleBgraFrame() must get the same source size.
 */
#include "encoder/ffmpegptr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

void AvCodecContextDeleter::operator()(AVCodecContext *c) const
{
    // FFmpeg takes the handle's address so that it can null it; here that clears just the local
    // copy.
    avcodec_free_context(&c);
}

void AvFrameDeleter::operator()(AVFrame *f) const
{
    av_frame_free(&f);
}

void AvPacketDeleter::operator()(AVPacket *p) const
{
    av_packet_free(&p);
}

void SwsDeleter::operator()(SwsContext *s) const
{
    sws_freeContext(s);
}

void SwrDeleter::operator()(SwrContext *s) const
{
    swr_free(&s);
}

void AvBufferDeleter::operator()(uint8_t *p) const
{
    // Memory from av_malloc() must go back through av_free(), not delete or free().
    av_free(p);
}

namespace
{

// A zeroed YUV 4:2:0 buffer of av_malloc for a width x height picture, with
// its planes laid over it in picture (format and size set); null on failure.
uint8_t *newYuvPicture(int width, int height, AvFramePtr &picture, size_t *bytes)
{
    picture.reset(av_frame_alloc());
    if (!picture) {
        return nullptr;
    }
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    picture->pts = 0;
    // Alignment 1 packs the rows without gaps: 1920x1080 needs 2,073,600 bytes of luma and twice
    // 518,400 of chroma, 3,110,400 in all. An invalid size gives a negative number.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    if (size <= 0) {
        return nullptr;
    }
    // swscale's vector code writes a few bytes past the last row for some tiny
    // targets (2x4 from a 1920x1080 source, say): the padding takes them.
    *bytes = size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    auto *buffer = static_cast<uint8_t *>(av_mallocz(*bytes));
    if (buffer && av_image_fill_arrays(picture->data, picture->linesize, buffer, AV_PIX_FMT_YUV420P,
                                       width, height, 1) < 0) {
        av_free(buffer);
        return nullptr;
    }
    return buffer;
}

} // namespace

bool allocateYuvPicture(int width, int height, AvFramePtr &picture, AvBufferPtr &buffer)
{
    size_t bytes = 0;
    // The old frame is replaced inside the call, before reset() frees the old buffer, so no frame
    // is left pointing at freed pixels.
    buffer.reset(newYuvPicture(width, height, picture, &bytes));
    return bool(buffer);
}

bool allocateSharedYuvPicture(int width, int height, AvFramePtr &picture)
{
    size_t bytes = 0;
    uint8_t *buffer = newYuvPicture(width, height, picture, &bytes);
    if (!buffer) {
        return false;
    }
    // From here the frame owns the buffer, and the default free callback matches av_mallocz(). If
    // the reference cannot be created, ownership has not passed on and the buffer is freed by
    // hand.
    picture->buf[0] = av_buffer_create(buffer, bytes, av_buffer_default_free, nullptr, 0);
    if (!picture->buf[0]) {
        av_free(buffer);
        return false;
    }
    return true;
}

SwsContextPtr createBgraToYuvScaler(int sourceWidth, int sourceHeight, int targetWidth,
                                    int targetHeight)
{
    return SwsContextPtr(sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, targetWidth,
                                        targetHeight, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR,
                                        nullptr, nullptr, nullptr));
}

void scaleBgraFrame(SwsContext *scaler, const uint8_t *frame, int sourceWidth, int sourceHeight,
                    uint8_t *const planes[], const int strides[])
{
    const uint8_t *sourcePlanes[1] = {frame};
    const int sourceStrides[1] = {sourceWidth * 4};
    // Passes the whole frame as one slice, from row 0 to sourceHeight.
    sws_scale(scaler, sourcePlanes, sourceStrides, 0, sourceHeight, planes, strides);
}
