/*
 * Encodes small synthetic YUV 4:2:0 pictures to H.264 in memory and can read a picture's index
 * back from its luma. makeH264Clip draws each picture with clipLuma and fillChroma, sends it to
 * libx264 and has collect move the finished packets into the clip. clipLevel joins the two
 * directions: clipLuma writes its level for an index, and clipIndexOf inverts it. If the encoder
 * is not found or does not open, the clip comes back with its size set and no frames.
 */
#include "tests/receiverview/h264fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
struct ContextDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

// The gradient band covers the top quarter of a Levels picture.
int bandRows(int height)
{
    // Heights 1 to 3 would divide to 0, so the band keeps at least one row.
    return std::max(1, height / 4);
}

void fillChroma(ClipPattern pattern, AVFrame *frame)
{
    const uint8_t cb = pattern == ClipPattern::Flat ? 60 : 128;
    const uint8_t cr = pattern == ClipPattern::Flat ? 200 : 128;
    // Chroma planes are half size rounded up: a height of 5 needs 3 rows, or the last luma row
    // would have no colour.
    const int rows = (frame->height + 1) / 2;
    const int columns = (frame->width + 1) / 2;
    for (int r = 0; r < rows; ++r) {
        std::fill_n(frame->data[1] + r * frame->linesize[1], columns, cb);
        std::fill_n(frame->data[2] + r * frame->linesize[2], columns, cr);
    }
}

void collect(AVCodecContext *context, AVPacket *packet, H264Clip &clip)
{
    // Any non-zero result ends the loop, be it a wish for more input, the end of the stream or an
    // error. QByteArray copies the bytes, so the packet can be unreferenced and reused at once.
    while (avcodec_receive_packet(context, packet) == 0) {
        clip.frames.emplace_back(reinterpret_cast<const char *>(packet->data), packet->size);
        av_packet_unref(packet);
    }
}
} // namespace

int clipLevel(int index)
{
    // Index 1 gives 48 and index 12 gives 246; index 13 gives 264, past the 8 bits that clipLuma
    // casts to.
    return 30 + 18 * index;
}

std::vector<uint8_t> clipLuma(ClipPattern pattern, int width, int height, int index)
{
    std::vector<uint8_t> luma(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t value = 0;
            switch (pattern) {
            case ClipPattern::Levels:
                // Runs from 16 at the left to 235 at the right: a width of 5 gives 16, 70, 125,
                // 180, 235. The max avoids dividing by zero at width 1.
                value = y < bandRows(height) ? uint8_t(16 + (x * 219) / std::max(1, width - 1))
                                             : uint8_t(clipLevel(index));
                break;
            case ClipPattern::Flat:
                value = 180;
                break;
            case ClipPattern::Step:
                value = x < width / 2 ? 235 : 16;
                break;
            }
            luma[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    }
    return luma;
}

int clipIndexOf(const uint8_t *luma, int stride, int width, int height)
{
    int sum = 0;
    int count = 0;
    // From height 2 up, the middle row lies below the band, so only the flat level is averaged.
    for (int y = height / 2; y < height / 2 + 4 && y < height; ++y) {
        for (int x = 0; x < std::min(width, 16); ++x) {
            sum += luma[y * stride + x];
            ++count;
        }
    }
    const int mean = count ? sum / count : 0;
    // Levels lie 18 apart, so a mean up to 8 off still rounds to the right index: 70 gives 40 / 18
    // = 2.2, hence 2.
    return int(std::lround(double(mean - clipLevel(0)) / 18.0));
}

H264Clip makeH264Clip(int width, int height, int frameCount, ClipPattern pattern,
                      bool parameterSetsInBand)
{
    // The encoder's statistics and the decoders' complaints about the broken
    // packets that tests feed on purpose would drown the test output.
    av_log_set_level(AV_LOG_FATAL);
    H264Clip clip;
    clip.width = width;
    clip.height = height;
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        return clip;
    }
    std::unique_ptr<AVCodecContext, ContextDeleter> context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 30};
    context->framerate = AVRational{30, 1};
    context->gop_size = 250;
    // Without B-frames, packets come out in the order the pictures went in.
    context->max_b_frames = 0;
    if (!parameterSetsInBand) {
        // Must be set before the open: it makes the encoder put the parameter sets in extradata
        // rather than in the stream.
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "crf", "18", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return clip;
    }
    if (!parameterSetsInBand) {
        clip.parameterSets =
            QByteArray(reinterpret_cast<const char *>(context->extradata), context->extradata_size);
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 32) < 0) {
        return clip;
    }
    for (int index = 1; index <= frameCount; ++index) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame its own before it is redrawn.
        av_frame_make_writable(frame.get());
        const auto luma = clipLuma(pattern, width, height, index);
        for (int y = 0; y < height; ++y) {
            // Copied by row, since linesize may be padded beyond the width.
            std::copy_n(luma.data() + size_t(y) * size_t(width), width,
                        frame->data[0] + y * frame->linesize[0]);
        }
        fillChroma(pattern, frame.get());
        frame->pts = index;
        if (avcodec_send_frame(context.get(), frame.get()) == 0) {
            collect(context.get(), packet.get(), clip);
        }
    }
    // A null frame starts draining, so the last collect gets whatever the encoder still held.
    avcodec_send_frame(context.get(), nullptr);
    collect(context.get(), packet.get(), clip);
    return clip;
}
