/*
 * Compresses BGRA frames to H.264 on the processor. init() fixes the sizes, opens the codec and
 * then makes the picture, packet and converter that encode() reuses from frame to frame. Each
 * frame is converted into that one picture and sent to the codec, and the packet that comes back
 * is copied to the caller's buffer. encode() checks that these pieces exist, so a call before
 * init() or after close() gives no output instead of failing.
 */
#include "encoder/ffencoder.h"

#include "core/framesteps.h"
#include "core/loghub.h"
#include "encoder/encodersizerule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>

namespace
{

// Replaces FFmpeg's default callback, which prints to stderr.
void silentLog(void *, int, const char *, va_list) {}

} // namespace

FFEncoder::~FFEncoder()
{
    close();
}

int FFEncoder::init(int srcWidth, int srcHeight, int /*mode*/, int fps, int bitrate, int maxWidth,
                    int maxHeight, int /*codec*/)
{
    // Must come first: the codec, the picture and the converter all take their size from what this
    // stores.
    takeSizes(srcWidth, srcHeight, maxWidth, maxHeight, true);
    m_codecContext = openCodec(srcWidth, srcHeight, encodedWidth(), encodedHeight(), fps, bitrate);
    if (!m_codecContext) {
        return -1;
    }
    // The codec refers to the picture rather than copying it.
    if (!allocateSharedYuvPicture(encodedWidth(), encodedHeight(), m_picture)) {
        return -1;
    }
    m_packet.reset(av_packet_alloc());
    if (!m_packet || !m_converter.open(srcWidth, srcHeight, encodedWidth(), encodedHeight())) {
        return -1;
    }
    return 0;
}

AvCodecContextPtr FFEncoder::openCodec(int srcWidth, int srcHeight, int encodedWidth,
                                       int encodedHeight, int fps, int bitrate)
{
    // A request for 60 becomes 20, and 0 becomes 1, which keeps the time base below from getting a
    // zero denominator.
    fps = std::min(std::max(fps, 1), 20);

    // Process-wide; every encoder sets the same values again.
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(silentLog);

    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        return nullptr;
    }
    AvCodecContextPtr codecContext(avcodec_alloc_context3(codec));
    if (!codecContext) {
        return nullptr;
    }
    AVCodecContext *context = codecContext.get();
    const int64_t bitsPerSecond =
        bitrate > 0 ? bitrate : softwareDefaultBitrate(srcWidth, srcHeight);
    context->width = encodedWidth;
    context->height = encodedHeight;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    context->thread_count = av_cpu_count();
    // Slice threads split one picture between them. Frame threads would work on several pictures
    // at once and delay the output.
    context->thread_type = FF_THREAD_SLICE;
    // The global header flag makes the codec put its parameter sets in extradata, where header()
    // reads them, instead of in the packets.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY | AV_CODEC_FLAG_GLOBAL_HEADER;
    context->bit_rate = bitsPerSecond;
    context->time_base = AVRational{1, fps};
    // At 20 fps this is 864,000 pictures, or 12 hours at the full rate, so in practice a key frame
    // comes from forceKeyFrame.
    context->gop_size = fps * 43200;
    context->keyint_min = fps;
    context->qblur = 0.5f;
    context->qcompress = 0.5f;
    // At 4,000,000 bits per second the peak is 2,800,000 and the buffer 2,000,000 bits, about 0.7
    // seconds of the peak rate.
    context->rc_max_rate = int64_t(double(bitsPerSecond) * 0.7);
    context->rc_buffer_size = int(double(bitsPerSecond) * 0.5);
    // A B-frame refers to a later picture, so the codec would have to wait for that one before
    // giving any output.
    context->max_b_frames = 0;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->refs = 1;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    // x264's scene-cut detection would make key frames of its own on a big
    // change of picture; key frames come only when the caller forces one,
    // since only those get the parameter sets in front of them.
    av_dict_set(&options, "sc_threshold", "0", 0);
    const int opened = avcodec_open2(context, codec, &options);
    // avcodec_open2() leaves the options it did not recognise in the dictionary, so it is freed
    // whether or not the open succeeded.
    av_dict_free(&options);
    if (opened < 0) {
        return nullptr;
    }
    return codecContext;
}

int FFEncoder::header(uint8_t *out, int *outLen)
{
    if (!out || !outLen || !m_codecContext) {
        return 0;
    }
    const int size = m_codecContext->extradata_size;
    // With no parameter sets, or too many bytes for the caller's buffer, *outLen keeps the
    // caller's value.
    if (size > 0 && size <= kEncoderOutputCapacity) {
        std::memcpy(out, m_codecContext->extradata, size_t(size));
        *outLen = size;
    }
    return 0;
}

int FFEncoder::encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame)
{
    if (!m_codecContext || !m_picture || !m_converter.isOpen() || !m_packet || !frame || !out ||
        !outLen) {
        return 0;
    }
    // Only while the codec still held the last picture is this a new buffer.
    if (av_frame_make_writable(m_picture.get()) < 0) {
        return 0;
    }
    m_converter.convert(frame, m_picture->data, m_picture->linesize);
    FrameSteps::mark(FrameSteps::Converted);
    // The picture starts at 0, so the first frame is sent as 1. The codec needs rising timestamps,
    // and the count survives a buffer change because av_frame_make_writable() keeps the frame's
    // properties.
    m_picture->pts += 1;
    // Set on every call because the picture is reused: a forced key frame would otherwise make all
    // later pictures key frames too.
    m_picture->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    const int sent = avcodec_send_frame(m_codecContext.get(), m_picture.get());
    if (sent < 0) {
        LOG_ERROR() << "FFEncoder Encoder Error: " << sent << "success status" << 0;
        return 0;
    }
    // Zero-latency x264 hands back one packet per picture; anything the codec
    // holds back comes out with a later picture.
    const int received = avcodec_receive_packet(m_codecContext.get(), m_packet.get());
    // The codec wants more input before it gives a packet. This is no error, and *outLen stays as
    // the caller set it.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
        return 0;
    }
    if (received < 0) {
        LOG_ERROR() << "FFEncoder Encoder Error: " << received << "success status" << 0;
        return 0;
    }
    if (m_packet->size > kEncoderOutputCapacity) {
        LOG_ERROR() << QString::asprintf("Frame too large for buffer (size: %d needed: %d)\n",
                                         kEncoderOutputCapacity, m_packet->size);
    } else {
        std::memcpy(out, m_packet->data, size_t(m_packet->size));
        *outLen = m_packet->size;
    }
    // Releases the packet's data after both branches, so an oversized picture is not held until
    // the next call.
    av_packet_unref(m_packet.get());
    return 0;
}

int FFEncoder::close()
{
    // Resetting an empty pointer does nothing, so this also cleans up after an init() that stopped
    // halfway, and can run again from the destructor.
    m_converter.close();
    m_codecContext.reset();
    m_picture.reset();
    m_packet.reset();
    return 0;
}
