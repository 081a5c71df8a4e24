#include "receiverview/h264decoder.h"

#include "core/loghub.h"
#include "core/qtmessageroute.h"
#include "platform/cpuinfo.h"

#include <QDebug>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdarg>
#include <cstring>

namespace
{

// FFmpeg's own messages (a damaged packet gives several) through the
// logger's route: left to FFmpeg, they go to standard error and wait there
// while its pipe is full, which would stop the decoder for good.
void ffmpegLog(void *object, int level, const char *format, va_list arguments)
{
    if (level > AV_LOG_VERBOSE) {
        return; // FFmpeg's debugging: never formatted
    }
    const LogLevel ours = level <= AV_LOG_ERROR     ? LogLevel::Error
                          : level <= AV_LOG_WARNING ? LogLevel::Warn
                          : level <= AV_LOG_INFO    ? LogLevel::Info
                                                    : LogLevel::Debug;
    if (!logAdmits(ours)) {
        return;
    }
    // FFmpeg's own line form, with the context's name in front.
    thread_local int printPrefix = 1;
    char line[1024];
    av_log_format_line2(object, level, format, arguments, line, int(sizeof line), &printPrefix);
    QString text = QString::fromUtf8(line);
    while (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        QtMessageRoute::libraryMessage("FFmpeg", ours, text);
    }
}

} // namespace

H264Decoder::H264Decoder(QObject *parent) : QObject(parent), m_picture(av_frame_alloc()) {}

H264Decoder::~H264Decoder() = default;

bool H264Decoder::open(const char *parameterSets, int length)
{
    // Process-wide: set again at every open, as an encoder may have set its
    // own meanwhile.
    av_log_set_callback(ffmpegLog);
    QMutexLocker lock(&m_mutex);
    m_context.reset();
    m_frames.clear();
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AvCodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    bool opened = false;
    if (context) {
        context->codec_type = AVMEDIA_TYPE_VIDEO;
        context->codec_id = AV_CODEC_ID_H264;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->width = 1920;
        context->height = 1080;
        context->flags2 |= AV_CODEC_FLAG2_FAST;
        // Low delay also keeps libavcodec from frame threading, which would
        // hold pictures back by one per thread: slices still run in parallel.
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->thread_count = allowedCoreCount();
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        const int extraLength = parameterSets && length > 0 ? length : 0;
        context->extradata =
            static_cast<uint8_t *>(av_mallocz(size_t(extraLength) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context->extradata) {
            if (extraLength > 0) {
                std::memcpy(context->extradata, parameterSets, size_t(extraLength));
            }
            context->extradata_size = extraLength;
            opened = avcodec_open2(context.get(), codec, nullptr) == 0;
        }
    }
    if (opened) {
        m_context = std::move(context);
        LOG_DEBUG() << "**************Video decoder found";
    } else {
        LOG_ERROR() << "decoder open failed";
    }
    return opened;
}

bool H264Decoder::decode(const AVPacket *packet)
{
    QMutexLocker lock(&m_mutex);
    // An empty packet would put libavcodec into draining for good.
    if (!m_context || !packet || packet->size <= 0 || !m_picture) {
        return false;
    }
    if (avcodec_send_packet(m_context.get(), packet) < 0) {
        // A corrupt or incomplete packet: passed over without a message.
        return false;
    }
    std::vector<VideoFrame> frames;
    while (avcodec_receive_frame(m_context.get(), m_picture.get()) == 0) {
        VideoFrame frame = VideoFrame::fromAvFrame(m_picture.get());
        av_frame_unref(m_picture.get());
        if (frame.isValid()) {
            frames.push_back(std::move(frame));
        }
    }
    if (frames.empty()) {
        return false;
    }
    m_frames = std::move(frames);
    return true;
}

VideoFrame H264Decoder::frame() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames.empty() ? VideoFrame() : m_frames.back();
}

std::vector<VideoFrame> H264Decoder::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

AvPacketPtr H264Decoder::makePacket(const char *data, int length)
{
    if (length < 0 || (length > 0 && !data)) {
        return nullptr;
    }
    AvPacketPtr packet(av_packet_alloc());
    // av_new_packet zeroes the padding behind the payload.
    if (!packet || av_new_packet(packet.get(), length) < 0) {
        return nullptr;
    }
    if (length > 0) {
        std::memcpy(packet->data, data, size_t(length));
    }
    packet->pts = 0;
    packet->dts = 0;
    return packet;
}
