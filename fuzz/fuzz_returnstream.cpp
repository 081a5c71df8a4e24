// What a receiver sends back to the PC: screen and camera packets through
// the H.264 decoder and both conversions (the screen at a size, the camera
// fitted into 1280 x 720), and sound blocks of any length through the hub's
// audio entry.
//
//   byte 0     what to do: 0 screen, 1 camera, 2 sound (modulo 3)
//   bytes 1-2  the screen's conversion size (1 + byte % 256 each)
//   then       records: a 2-byte little-endian length, then that many bytes
//              (cut short by the input's end). For the screen the first
//              record is the parameter sets.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/camerah264thread.h"
#include "receiverview/h264decoder.h"
#include "receiverview/videopreviewimpl.h"
#include "receiverview/videopreviewserver.h"

#include <QHostAddress>
#include <QWidget>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace
{
VideoPreviewServer *s_hub = nullptr;

QList<QByteArray> records(const uint8_t *data, size_t size)
{
    QList<QByteArray> out;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        const size_t available = std::min(length, size - at);
        out << QByteArray(reinterpret_cast<const char *>(data + at), int(available));
        at += available;
    }
    return out;
}

void screen(const QList<QByteArray> &packets, QSize size)
{
    H264Decoder decoder;
    const QByteArray sets = packets.value(0);
    decoder.open(sets.constData(), sets.size());
    for (int i = 1; i < packets.size(); ++i) {
        AvPacketPtr packet = H264Decoder::makePacket(packets[i].constData(), packets[i].size());
        if (!decoder.decode(packet.get())) {
            continue;
        }
        for (const VideoFrame &frame : decoder.frames()) {
            FUZZ_CHECK(frame.width() > 0 && frame.height() > 0, "an empty picture came out");
            const VideoFrame converted = frame.to(AV_PIX_FMT_BGRA, size);
            FUZZ_CHECK(!converted.isValid() || converted.size() == size,
                       "a conversion of another size");
            const QImage image = converted.toImage();
            FUZZ_CHECK(image.isNull() || image.size() == size, "an image of another size");
        }
    }
}

void camera(const QList<QByteArray> &packets)
{
    H264Decoder decoder;
    decoder.open(nullptr, 0);
    static std::vector<uint8_t> output(CameraH264Thread::kWidth * CameraH264Thread::kHeight * 3);
    static std::vector<uint8_t> scratch(output.size());
    for (const QByteArray &bytes : packets) {
        AvPacketPtr packet = H264Decoder::makePacket(bytes.constData(), bytes.size());
        if (!decoder.decode(packet.get())) {
            continue;
        }
        for (const VideoFrame &frame : decoder.frames()) {
            CameraH264Thread::fitPicture(frame, output.data(), scratch.data());
        }
    }
}

// The local consumer of the sound: a socket of ours on loopback, never read.
quint16 soundSinkPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp(FuzzEnvironment::Application::Gui);
    // The decoder's complaints about broken packets are the expected case.
    av_log_set_level(AV_LOG_QUIET);
    VideoPreviewServerOptions options;
    options.soundAddress = QHostAddress(QHostAddress::LocalHost);
    options.soundPort = soundSinkPort();
    // The built-in receiver stays on loopback and ports the system picks.
    options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    options.sessionPort = 0;
    options.streamPort = 0;
    VideoPreviewServer::setOptions(options);
    s_hub = VideoPreviewServer::instance();
    // One render path with its camera path on, so the sound is played.
    static QWidget *parent = new QWidget;
    static VideoPreviewImpl *path = new VideoPreviewImpl(parent);
    path->setCameraPathOn(true);
    s_hub->registerView(path);
    s_hub->setHost(QStringLiteral("127.0.0.1"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const int mode = data[0] % 3;
    const QSize screenSize(1 + data[1], 1 + data[2]);
    const QList<QByteArray> parts = records(data + 3, size - 3);
    switch (mode) {
    case 0:
        screen(parts, screenSize);
        break;
    case 1:
        camera(parts);
        break;
    default:
        for (const QByteArray &block : parts) {
            s_hub->onAudioData(QStringLiteral("127.0.0.1"), block.constData(), block.size(), 4);
        }
        break;
    }
    return 0;
}
