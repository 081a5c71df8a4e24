/*
 * Turns encoded H.264 or HEVC back into luma planes that tests can compare with their source. The
 * constructor opens a libavcodec decoder, decode feeds it one packet and collects whatever
 * pictures are ready, and flush collects the remainder; both do nothing unless isOpen is true. The
 * free functions at the end make the input pattern and the luma to measure against.
 */
#include "streamdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

struct StreamDecoder::State {
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    // The libav free functions accept null pointers, so a state left half built by a failed
    // constructor is destroyed the same way.
    ~State()
    {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

StreamDecoder::StreamDecoder(Codec codec) : m_state(std::make_unique<State>())
{
    const AVCodec *decoder =
        avcodec_find_decoder(codec == Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (!decoder) {
        return;
    }
    m_state->context = avcodec_alloc_context3(decoder);
    // Low delay and a single thread keep the decoder from holding pictures back for reordering or
    // frame threading.
    m_state->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_state->context->thread_count = 1;
    if (avcodec_open2(m_state->context, decoder, nullptr) < 0) {
        // Also resets the pointer to null, which is what makes isOpen report false.
        avcodec_free_context(&m_state->context);
        return;
    }
    m_state->packet = av_packet_alloc();
    m_state->frame = av_frame_alloc();
}

// Defined here because unique_ptr can delete State only where the type is complete.
StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::isOpen() const
{
    return m_state->context && m_state->packet && m_state->frame;
}

bool StreamDecoder::decode(const uint8_t *data, int size)
{
    // An empty packet would tell libavcodec that the stream has ended, so it is turned away here.
    if (!isOpen() || size <= 0) {
        return false;
    }
    av_packet_unref(m_state->packet);
    // Copying into a new packet supplies the zeroed padding that libavcodec may read past the end
    // of the data.
    if (av_new_packet(m_state->packet, size) < 0) {
        return false;
    }
    std::memcpy(m_state->packet->data, data, size_t(size));
    const int sent = avcodec_send_packet(m_state->context, m_state->packet);
    // Runs even after a rejected packet, to collect pictures already finished. The return value
    // reflects only the send, not errors met while receiving.
    receiveAll();
    return sent >= 0;
}

void StreamDecoder::flush()
{
    if (!isOpen()) {
        return;
    }
    // A null packet starts draining, after which the decoder accepts no more input, so flush comes
    // last.
    avcodec_send_packet(m_state->context, nullptr);
    receiveAll();
}

void StreamDecoder::receiveAll()
{
    // Stops on any negative code, whether more input is needed, the stream has ended or decoding
    // failed.
    while (avcodec_receive_frame(m_state->context, m_state->frame) >= 0) {
        AVFrame *f = m_state->frame;
        Picture picture;
        picture.width = f->width;
        picture.height = f->height;
        picture.isKeyFrame = f->key_frame != 0;
        picture.luma.resize(size_t(f->width) * size_t(f->height));
        // Rows are copied one by one because linesize may exceed the width. One byte per sample is
        // assumed, so this suits 8-bit video.
        for (int y = 0; y < f->height; ++y) {
            std::memcpy(picture.luma.data() + size_t(y) * size_t(f->width),
                        f->data[0] + size_t(y) * size_t(f->linesize[0]), size_t(f->width));
        }
        m_pictures.push_back(std::move(picture));
        av_frame_unref(f);
    }
}

std::vector<uint8_t> makePatternFrame(int width, int height, int index)
{
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    // At 64x48 the box is 9 pixels wide, so boxX wraps at 56 and boxY at 40; index 1 puts it at
    // (7, 5) and index 8 back at (0, 0). The lower bound of 1 avoids a zero divisor when the frame
    // is smaller than the box.
    const int box = std::max(4, std::min(width, height) / 5);
    const int boxX = (index * 7) % std::max(1, width - box + 1);
    const int boxY = (index * 5) % std::max(1, height - box + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = frame.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            const bool inBox = x >= boxX && x < boxX + box && y >= boxY && y < boxY + box;
            p[0] = inBox ? 240 : uint8_t((x * 255) / std::max(1, width - 1));
            p[1] = inBox ? 240 : uint8_t((y * 255) / std::max(1, height - 1));
            // Shifts by 6 per index, so successive frames differ outside the box too.
            p[2] = inBox ? 240 : uint8_t(((x + y + index * 3) * 2) & 0xFF);
            p[3] = 0x5A; // the fourth byte has no meaning
        }
    }
    return frame;
}

std::vector<uint8_t> referenceLuma(const std::vector<uint8_t> &bgra, int sourceWidth,
                                   int sourceHeight, int width, int height)
{
    SwsContext *scaler =
        sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, width, height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> y(size_t(width) * size_t(height));
    // The scaler writes all three planes, so chroma needs room although only luma is returned. Odd
    // sizes round up: a width of 5 needs 3 chroma samples per row.
    std::vector<uint8_t> u(size_t((width + 1) / 2) * size_t((height + 1) / 2));
    std::vector<uint8_t> v(u.size());
    const uint8_t *src[1] = {bgra.data()};
    const int srcStride[1] = {sourceWidth * 4};
    uint8_t *dst[3] = {y.data(), u.data(), v.data()};
    const int dstStride[3] = {width, (width + 1) / 2, (width + 1) / 2};
    sws_scale(scaler, src, srcStride, 0, sourceHeight, dst, dstStride);
    sws_freeContext(scaler);
    return y;
}
