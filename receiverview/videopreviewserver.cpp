/*
 * Routes a receiver's video packets to one of two decoders by their kind, fans decoded screen
 * frames out to the registered views, and turns microphone sound into UDP datagrams. Options must
 * be set before the first instance() call, whose constructor starts the decoders before the
 * built-in receiver that feeds them. The ready setters store their flags first and then emit a
 * signal, and the connected slots read the flags back to run the camera watchdog and the
 * cross-network client. Views, host text and sound state each have their own mutex, while flags
 * and clocks are atomics shared between threads.
 */
#include "receiverview/videopreviewserver.h"

#include "core/appdatapaths.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "receiverview/airplay/airplay_raopservice.h"
#include "receiverview/camerah264thread.h"
#include "receiverview/decoderthread.h"
#include "receiverview/ovelamirrorserver.h"
#include "receiverview/videopreviewimpl.h"

#include <QDir>
#include <QMutexLocker>
#include <QTimer>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
constexpr int kSoundKind = 4;
// A multiple of the 4-byte stereo frame (1152 / 4 = 288 frames), so cutting resampled sound at
// this size does not split a frame between datagrams.
constexpr int kDatagramBytes = 1152;
constexpr int kSendWaitMs = 500;
constexpr uint32_t kLogEveryMs = 2000;
constexpr uint32_t kStallMs = 10000;
constexpr int kInRateHz = 22050;
constexpr int kOutRateHz = 44100;

QMutex s_optionsMutex;
VideoPreviewServerOptions s_options;
std::atomic<VideoPreviewServer *> s_hub{nullptr};
} // namespace

bool VideoPreviewServer::setOptions(const VideoPreviewServerOptions &options)
{
    QMutexLocker lock(&s_optionsMutex);
    // Tested under the lock that the constructor holds while it publishes the hub, so options
    // cannot change once the hub has begun to read them.
    if (s_hub.load()) {
        return false;
    }
    s_options = options;
    return true;
}

VideoPreviewServerOptions VideoPreviewServer::options()
{
    QMutexLocker lock(&s_optionsMutex);
    return s_options;
}

VideoPreviewServer *VideoPreviewServer::instance()
{
    // A function-local static: made once, under the language's own lock,
    // and never destroyed (its threads run until the process ends).
    static VideoPreviewServer *hub = new VideoPreviewServer;
    return hub;
}

VideoPreviewServer *VideoPreviewServer::existing()
{
    return s_hub.load();
}

void VideoPreviewServer::forgetView(VideoPreviewImpl *view)
{
    VideoPreviewServer *hub = s_hub.load();
    if (!hub) {
        return;
    }
    QMutexLocker lock(&hub->m_viewsMutex);
    hub->m_views.removeAll(view);
}

VideoPreviewServer::VideoPreviewServer()
{
    {
        // The block ends before options() is called, because options() takes the same
        // non-recursive mutex and would deadlock inside it.
        QMutexLocker lock(&s_optionsMutex);
        s_hub = this;
    }
    const VideoPreviewServerOptions config = options();

    m_screenDecoder = new decoderThread(this);
    m_screenDecoder->start();
    // The direct connection runs RenderFrame on the decoder's thread, so frames do not wait for
    // the GUI event loop.
    connect(m_screenDecoder, &decoderThread::RenderFrame, this, &VideoPreviewServer::RenderFrame,
            Qt::DirectConnection);

    m_cameraDecoder = new CameraH264Thread(this);
    m_cameraDecoder->start();
    connect(m_cameraDecoder, &CameraH264Thread::signal_request_dizu, this,
            &VideoPreviewServer::slot_request_dizu);

    openSoundSocket();

    // The packet log follows its setting from the first packet on, not only
    // from the first poll a few seconds into the session.
    checkDizuLogOutSlot();
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &VideoPreviewServer::checkDizuLogOutSlot);
    m_pollTimer->start(config.dizuPollMs);

    connect(this, &VideoPreviewServer::signal_tvmirror_ready_change, this,
            &VideoPreviewServer::slotTvMirrorReady);
    connect(this, &VideoPreviewServer::signal_camera_ready_change, this,
            &VideoPreviewServer::slotCameraReady);

    m_cameraWatchdog = new QTimer(this);
    connect(m_cameraWatchdog, &QTimer::timeout, this,
            &VideoPreviewServer::slot_check_camera_frame_timeout);

    // The folder that the local consumers of the return streams share.
    QDir().mkpath(appLocalDataLocation() + QStringLiteral("/public/OvelaClient"));

    DadOzerEndpoints endpoints;
    if (config.listenAddress != QHostAddress(QHostAddress::AnyIPv4)) {
        endpoints.listenAddress = config.listenAddress.toString().toStdString();
    }
    endpoints.sessionPort = config.sessionPort;
    endpoints.streamPort = config.streamPort;
    // The hub goes along as a plain pointer, which the two static callbacks cast back to reach the
    // view list.
    m_service = dadozer_init(this, &VideoPreviewServer::onStreamTeardown,
                             &VideoPreviewServer::isAllowedPeer, endpoints);
    dadozer_start(m_service);

    m_streamClient = new OvelaMirrorServer(this);

    // Written after the first read above, so a stored 0 keeps the packet log off until the poll
    // timer reads the setting again.
    SettingsFiles::writeSetting(QStringLiteral("DIZULogOut"), 1);
}

void VideoPreviewServer::startService()
{
    if (m_service) {
        dadozer_start(m_service);
    }
}

void VideoPreviewServer::openSoundSocket()
{
    const VideoPreviewServerOptions config = options();
    m_soundSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The descriptor stays negative on failure, which turns every later send into a no-op; the
    // rest of the hub works without sound.
    if (m_soundSocket < 0) {
        LOG_ERROR() << "VideoPreviewServer: sound socket failed:" << strerror(errno);
        return;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(config.soundPort);
    target.sin_addr.s_addr = htonl(config.soundAddress.toIPv4Address());
    // Connecting a UDP socket only fixes its destination, so the send calls need no address. A
    // failure here is logged and the socket is kept.
    if (::connect(m_soundSocket, reinterpret_cast<const sockaddr *>(&target), sizeof target) < 0) {
        LOG_ERROR() << "VideoPreviewServer: sound socket connect failed:" << strerror(errno)
                    << config.soundAddress.toString() << config.soundPort;
    }
}

void VideoPreviewServer::registerView(VideoPreviewImpl *view)
{
    QMutexLocker lock(&m_viewsMutex);
    // A view listed twice would get each frame and teardown report twice.
    if (view && !m_views.contains(view)) {
        m_views.append(view);
    }
}

void VideoPreviewServer::setTvMirrorReady(QString host, bool on)
{
    // Host and flags are stored before the signal, because slotTvMirrorReady reads them back
    // instead of receiving them as arguments.
    setHostText(host);
    m_tvMirrorOn = on;
    m_tvMirrorCrossNetwork = MainWindowSettings::isTvMirrorCrossNetworkMode();
    emit signal_tvmirror_ready_change();
}

void VideoPreviewServer::setCameraReady(bool on)
{
    m_cameraOn = on;
    m_cameraCrossNetwork = MainWindowSettings::getComplexNetworkSupport();
    emit signal_camera_ready_change();
}

void VideoPreviewServer::setHost(QString host)
{
    setHostText(host);
    m_cameraDecoder->restartTimer();
}

void VideoPreviewServer::setHostText(const QString &host)
{
    QMutexLocker lock(&m_hostMutex);
    m_host = host;
}

QString VideoPreviewServer::host() const
{
    QMutexLocker lock(&m_hostMutex);
    return m_host;
}

// Admits at most one log line per interval and stamps the time when it does. The unsigned
// subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000700 it gives 2048, which
// is over 2000 and is admitted.
bool VideoPreviewServer::LogThrottle::admit(bool isOn)
{
    if (!isOn) {
        return false;
    }
    const uint32_t now = TickClock::now();
    uint32_t last = m_lastTick.load();
    // Two threads may log through one entry: only the one that moves the
    // stamp logs.
    return now - last > kLogEveryMs && m_lastTick.compare_exchange_strong(last, now);
}

void VideoPreviewServer::onVideoData(QString host, const char *payload, int length, int kind)
{
    if (m_videoLog.admit(m_packetLogOn) && logAdmits(LogLevel::Info)) {
        LOG_INFO() << "AVC Decode" << host << length << kind;
    }
    if (kind == 512 || kind == 513) {
        // The stamp feeds the stall check in slot_check_camera_frame_timeout, which runs only
        // while the camera is on.
        if (m_cameraOn) {
            m_cameraClock = TickClock::now();
        }
        m_cameraDecoder->putPacket(payload, length, kind);
        return;
    }
    m_screenDecoder->putPacket(payload, length, kind);
}

bool VideoPreviewServer::anyCameraPathOn()
{
    QMutexLocker lock(&m_viewsMutex);
    return std::any_of(m_views.cbegin(), m_views.cend(),
                       [](VideoPreviewImpl *view) { return view->isCameraPathOn(); });
}

void VideoPreviewServer::onAudioData(QString host, const char *data, int length, int kind)
{
    // Decided once per block, so the lines about one block, down to its datagrams, appear together
    // or not at all.
    const bool logged = m_soundLog.admit(m_packetLogOn) && logAdmits(LogLevel::Info);
    if (logged) {
        LOG_INFO() << "play Audio type and len" << host << kind << length;
    }
    if (kind != kSoundKind || length <= 0 || !data) {
        return;
    }
    // Sound passes only while some view has its camera path on, and only from the current host,
    // compared as text. Both checks release their own locks before m_soundMutex is taken, so these
    // locks are never nested.
    if (!anyCameraPathOn() || host != this->host()) {
        return;
    }
    if (logged) {
        LOG_INFO() << host << "play Audio" << length;
    }
    // Held over resampling and sending, because the next block would overwrite m_resampled while
    // it is still being sent.
    QMutexLocker lock(&m_soundMutex);
    const int frames = resample(data, length);
    if (frames <= 0) {
        return;
    }
    if (logged) {
        LOG_INFO() << host << "play resample Audio" << frames * 4;
    }
    if (m_cameraOn) {
        m_soundClock = TickClock::now();
    }
    sendAudioLocked(m_resampled.data(), frames * 4, logged);
}

// Converts one block of 16-bit mono into m_resampled and returns the number of stereo frames, or 0
// on failure or when nothing came out. The caller must hold m_soundMutex. The resampler is built
// on the first block and then kept, so its filter state carries over from block to block.
int VideoPreviewServer::resample(const char *data, int length)
{
    if (!m_resampler) {
        AVChannelLayout inLayout = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext *swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, kOutRateHz, &inLayout,
                                AV_SAMPLE_FMT_S16, kInRateHz, 0, nullptr) < 0 ||
            !swr) {
            LOG_ERROR() << "swr_alloc_set_opts2 failed: 22050 Hz mono to 44100 Hz stereo";
            return 0;
        }
        // Frees the context on the early return below. m_resampler is set only after swr_init
        // succeeds, so a failed set-up is tried again with the next block.
        SwrContextPtr owner(swr);
        // 16 taps, 2^10 phases, not linear, cutoff 1.0.
        av_opt_set_int(swr, "filter_size", 16, 0);
        av_opt_set_int(swr, "phase_shift", 10, 0);
        av_opt_set_int(swr, "linear_interp", 0, 0);
        av_opt_set_double(swr, "cutoff", 1.0, 0);
        // The one channel goes to both sides at its own level.
        const double both[2] = {1.0, 1.0};
        // The matrix has one row per output and one column per input, hence a stride of 1. Like
        // the options above, it must be set before swr_init.
        swr_set_matrix(swr, both, 1);
        const int ret = swr_init(swr);
        if (ret < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(ret, text, sizeof text);
            LOG_ERROR() << "swr_init failed:" << text << "22050 Hz mono to 44100 Hz stereo";
            return 0;
        }
        m_resampler = std::move(owner);
    }
    // Two bytes make a sample; an odd last byte is dropped, and a block of one byte gives 0.
    const int inSamples = length / 2;
    if (inSamples <= 0) {
        return 0;
    }
    // Sized for each block, so a block of any length is resampled whole.
    const int outSamples = swr_get_out_samples(m_resampler.get(), inSamples);
    if (outSamples <= 0) {
        return 0;
    }
    // The estimate is an upper bound in frames, and a frame takes 4 bytes (two channels of 16
    // bits). A block of 2304 bytes holds 1152 samples and gives about 2304 frames, or 9216 bytes.
    m_resampled.resize(size_t(outSamples) * 4);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(m_resampled.data())};
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(data)};
    const int frames = swr_convert(m_resampler.get(), out, outSamples, in, inSamples);
    return frames > 0 ? frames : 0;
}

void VideoPreviewServer::sendAudio(const char *data, int total)
{
    QMutexLocker lock(&m_soundMutex);
    // onAudioData calls sendAudioLocked directly because it already holds this non-recursive
    // mutex.
    sendAudioLocked(data, total, m_packetLogOn && logAdmits(LogLevel::Info));
}

void VideoPreviewServer::sendAudioLocked(const char *data, int total, bool logged)
{
    if (m_soundSocket < 0 || !data) {
        return;
    }
    int sent = 0;
    while (sent < total) {
        // A total of 2500 bytes goes out as 1152, 1152 and 196; a total of 0 or less sends
        // nothing.
        const int slice = std::min(kDatagramBytes, total - sent);
        pollfd ready{m_soundSocket, POLLOUT, 0};
        // Wait up to 500 ms for room in the socket; the datagram is given
        // to the socket either way and a refusal is only logged.
        ::poll(&ready, 1, kSendWaitMs);
        // MSG_DONTWAIT keeps the call from blocking when the wait above ran out without room.
        const ssize_t written = ::send(m_soundSocket, data + sent, size_t(slice), MSG_DONTWAIT);
        sent += slice;
        if (logged) {
            LOG_INFO() << "audio send len" << slice << sent << int(written);
        }
    }
}

void VideoPreviewServer::onStreamTeardown(void *hub, const char *remoteIp)
{
    (void)remoteIp;
    auto *self = static_cast<VideoPreviewServer *>(hub);
    if (!self) {
        return;
    }
    // The lock is held while the signals go out, so a slot connected directly must not call
    // registerView or forgetView, which take it too. The report goes to every view, whichever
    // receiver ended its stream.
    QMutexLocker lock(&self->m_viewsMutex);
    for (VideoPreviewImpl *view : qAsConst(self->m_views)) {
        emit view->VideoLoadingStatus(VideoLoadingTornDown);
    }
}

bool VideoPreviewServer::isAllowedPeer(void *hub, const char *remoteIp)
{
    auto *self = static_cast<VideoPreviewServer *>(hub);
    if (!self || !remoteIp) {
        return false;
    }
    // Only a receiver that a view running now opened may send back: each
    // view holds its own allowance, which ends with its path or with it.
    const std::optional<QHostAddress> peer = parseIpv4(QString::fromLatin1(remoteIp));
    if (!peer) {
        return false;
    }
    // Host byte order, the same form in which the views keep their allowances.
    const quint32 address = peer->toIPv4Address();
    QMutexLocker lock(&self->m_viewsMutex);
    return std::any_of(self->m_views.cbegin(), self->m_views.cend(),
                       [address](VideoPreviewImpl *view) { return view->allowsPeer(address); });
}

void VideoPreviewServer::RenderFrame(VideoFrame frame)
{
    // The direct connection makes each view convert and deliver the frame inside this loop. A slow
    // view therefore holds up the other views, forgetView and the peer check.
    QMutexLocker lock(&m_viewsMutex);
    for (VideoPreviewImpl *view : qAsConst(m_views)) {
        if (view->isScreenPathOn()) {
            emit view->signalRenderFrame(frame);
        }
    }
}

void VideoPreviewServer::slot_request_dizu()
{
    emit signal_request_dizu();
}

void VideoPreviewServer::checkDizuLogOutSlot()
{
    // A missing setting counts as 1, so the packet log is on by default.
    m_packetLogOn = SettingsFiles::readSetting(QStringLiteral("DIZULogOut"), 1).toInt() == 1;
}

void VideoPreviewServer::slotCameraReady()
{
    const bool on = m_cameraOn;
    if (on) {
        m_cameraWatchdog->start(options().cameraWatchdogMs);
        // Both clocks start afresh, so the first check does not count the time the camera was off.
        // With the default period it comes after about 11000 ms, and if no packet has arrived by
        // then, that exceeds 10000 and asks for a dizu.
        const uint32_t now = TickClock::now();
        m_cameraClock = now;
        m_soundClock = now;
    } else {
        m_cameraWatchdog->stop();
    }
    if (m_cameraCrossNetwork) {
        if (on) {
            m_streamClient->startClient(host());
        } else {
            m_streamClient->stopClient();
        }
    }
}

void VideoPreviewServer::slot_check_camera_frame_timeout()
{
    const uint32_t now = TickClock::now();
    const uint32_t cameraMs = now - m_cameraClock;
    // The request repeats at each check while the stall lasts; a sound stall is only logged.
    if (cameraMs > kStallMs) {
        LOG_DEBUG() << "camera elapsed" << cameraMs;
        emit signal_request_dizu();
    }
    const uint32_t soundMs = now - m_soundClock;
    if (soundMs > kStallMs) {
        LOG_DEBUG() << "mir elapsed" << soundMs;
    }
}

void VideoPreviewServer::slotTvMirrorReady()
{
    // The flag was taken at the last setTvMirrorReady call; without it the client is neither
    // started nor stopped here.
    if (!m_tvMirrorCrossNetwork) {
        return;
    }
    if (m_tvMirrorOn) {
        m_streamClient->startClient(host());
    } else {
        m_streamClient->stopClient();
    }
}
