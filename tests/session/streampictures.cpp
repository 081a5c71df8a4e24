/*
 * Turns the packets a fake receiver collected into a few numbers that a test can compare.
 * decodeStream feeds the H.264 frames of one stream through libavcodec, converts each decoded
 * picture to 32-bit RGB with swscale and hands it to meanColour, so only sizes and average colours
 * are kept, not the pictures. Packets must be in arrival order, since later frames build on
 * earlier ones. nearColour then compares such averages with a tolerance, because lossy video does
 * not give colours back exactly.
 */
#include "tests/session/streampictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>

uint32_t meanColour(const QImage &image, const QRect &area)
{
    qint64 r = 0;
    qint64 g = 0;
    qint64 b = 0;
    qint64 n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    // Integer division rounds each channel down. An area without pixels gives 0, which a caller
    // cannot tell from black.
    return n == 0 ? 0 : uint32_t((r / n) << 16 | (g / n) << 8 | (b / n));
}

bool nearColour(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0}) {
        // The channels become int before the subtraction, so the difference can be negative: 0x10
        // against 0x20 gives -16, not a huge unsigned number.
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) {
            return false;
        }
    }
    return true;
}

int packetCount(const std::vector<FakeSessionReceiver::Packet> &packets, uint16_t type)
{
    int count = 0;
    for (const FakeSessionReceiver::Packet &packet : packets) {
        count += packet.type == type ? 1 : 0;
    }
    return count;
}

std::vector<StreamPicture> decodeStream(const std::vector<FakeSessionReceiver::Packet> &packets,
                                        uint16_t configType, uint16_t frameType)
{
    std::vector<StreamPicture> pictures;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (context == nullptr || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return pictures;
    }
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *sws = nullptr;
    QByteArray pending;
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // Room to spare: swscale writes past the end of a row.
            QImage padded(frame->width + 64, frame->height + 2, QImage::Format_RGB32);
            sws = sws_getCachedContext(sws, frame->width, frame->height,
                                       AVPixelFormat(frame->format), frame->width, frame->height,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t *dst[4] = {padded.bits(), nullptr, nullptr, nullptr};
            int stride[4] = {int(padded.bytesPerLine()), 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            // Cutting the padding off here keeps its unset pixels out of both averages.
            const QImage image = padded.copy(0, 0, frame->width, frame->height);
            StreamPicture picture;
            picture.size = image.size();
            picture.mean = meanColour(image, image.rect());
            // For a 1920x1080 picture this is a strip 96 wide starting at x 1824, over rows 270 to
            // 809.
            picture.rightEdge = meanColour(image, QRect(image.width() * 19 / 20, image.height() / 4,
                                                        image.width() / 20, image.height() / 2));
            pictures.push_back(picture);
        }
    };
    for (const FakeSessionReceiver::Packet &p : packets) {
        if (p.type == configType) {
            // Parameter sets wait here and go in front of the next frame, so that the decoder gets
            // both in one packet. A second set before any frame replaces the first.
            pending = p.payload;
            continue;
        }
        if (p.type != frameType) {
            continue;
        }
        const QByteArray data = pending + p.payload;
        pending.clear();
        av_new_packet(packet, data.size());
        std::memcpy(packet->data, data.constData(), size_t(data.size()));
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        receive();
    }
    // A null packet tells the decoder that the stream has ended, so it releases the pictures it
    // still holds back; without it the last ones could be missing.
    avcodec_send_packet(context, nullptr);
    receive();
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pictures;
}
