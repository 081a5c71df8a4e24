/*
 * Gives tests a loopback UDP listener, a hub that sends its sound there, and solid-coloured
 * frames. testHub asks the listener for its port while filling the options, so the socket is bound
 * before the hub is requested. Listener and hub are both set up on first use, and later calls
 * return the same ones.
 */
#include "tests/receiverview/returnhubtesthelpers.h"

#include "tests/support/testhub.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

SoundListener &SoundListener::instance()
{
    // Allocated and not deleted, so no destructor runs at exit while other static objects might
    // still use the listener.
    static SoundListener *listener = new SoundListener;
    return *listener;
}

SoundListener::SoundListener()
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel pick a free one at bind; getsockname then reads
    // back which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Room for a few seconds of sound, so a burst is not lost.
    const int bytes = 4 << 20;
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

QByteArray SoundListener::receive(int timeoutMs)
{
    pollfd ready{m_socket, POLLIN, 0};
    // A timeout and a poll error both give an empty array; a negative timeout waits without limit.
    if (::poll(&ready, 1, timeoutMs) <= 0) {
        return QByteArray();
    }
    // Larger than any IPv4 UDP payload, so a datagram is not cut short.
    char buffer[65536];
    const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

VideoPreviewServer *testHub()
{
    static VideoPreviewServer *hub = [] {
        VideoPreviewServerOptions options;
        options.soundAddress = QHostAddress(QHostAddress::LocalHost);
        options.soundPort = SoundListener::instance().port();
        options.dizuPollMs = 50;
        options.cameraWatchdogMs = 20;
        TestHub::useLoopbackHub(options);
        return VideoPreviewServer::instance();
    }();
    return hub;
}

VideoFrame solidYuvFrame(int width, int height, QColor colour)
{
    const double r = colour.red(), g = colour.green(), b = colour.blue();
    const auto clamp = [](double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); };
    // The casts drop the fraction: pure red (255, 0, 0) gives y 81.5, u 90.3 and v 239.9, stored
    // as 81, 90 and 239.
    const uint8_t y = clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    const uint8_t u = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    const uint8_t v = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 32);
    for (int row = 0; row < height; ++row) {
        std::memset(frame->data[0] + row * frame->linesize[0], y, size_t(width));
    }
    // Rounded up so that odd sizes have chroma for their last row and column.
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::memset(frame->data[1] + row * frame->linesize[1], u, size_t((width + 1) / 2));
        std::memset(frame->data[2] + row * frame->linesize[2], v, size_t((width + 1) / 2));
    }
    VideoFrame result = VideoFrame::fromAvFrame(frame);
    av_frame_free(&frame);
    return result;
}
