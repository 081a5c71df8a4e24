/*
 * Streams captured system sound to the receiver over UDP, using two threads. The capture thread
 * runs doWork, which owns the socket, the recorder and the encoder, and feeds samples through
 * onCapturedData into the encoder's buffer. The encoder thread takes packet-sized chunks out,
 * amplifies and encodes them, and calls sendAudioFrame once per access unit. Both sides find each
 * other through the atomic pointers in desktop_audio, so doWork publishes these after construction
 * and stops the encoder thread before it clears them. A muted speaker or a pause drops samples
 * instead of storing them.
 */
#include "session/desktop_audio.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "session/audiodevicemonitor.h"
#include "session/audioencoder.h"
#include "session/audiorecorder.h"
#include "session/audioutils.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

namespace
{
constexpr int kWorkAreaBytes = 64 * 1024;

// The sender's gain before encoding: every sample doubled, saturating.
void doubleSamples(uint8_t *data, int bytes, AudioSampleFormat format)
{
    if (format == AudioSampleFormat::Int16) {
        auto *s = reinterpret_cast<int16_t *>(data);
        for (int i = 0; i < bytes / 2; ++i) {
            s[i] = int16_t(std::clamp(int(s[i]) * 2, -32768, 32767));
        }
    } else {
        auto *s = reinterpret_cast<float *>(data);
        for (int i = 0; i < bytes / 4; ++i) {
            s[i] = std::clamp(s[i] * 2.0f, -1.0f, 1.0f);
        }
    }
}
} // namespace

void AudioPacketHeader::write(uint8_t *out, uint16_t sequence, uint32_t tickMs)
{
    out[0] = 0x80;
    out[1] = 0x60;
    // Shifting out single bytes gives network order on every host: sequence 0x1234 goes out as
    // 0x12, 0x34.
    out[2] = uint8_t(sequence >> 8);
    out[3] = uint8_t(sequence);
    out[4] = uint8_t(tickMs >> 24);
    out[5] = uint8_t(tickMs >> 16);
    out[6] = uint8_t(tickMs >> 8);
    out[7] = uint8_t(tickMs);
    out[8] = 0x01;
    out[9] = 0x00;
    out[10] = 0x00;
    out[11] = 0x00;
}

desktop_audio_encoder::desktop_audio_encoder(desktop_audio *owner) : m_owner(owner)
{
    setThreadName(QStringLiteral("kv-audio-enc"));
}

void desktop_audio_encoder::appendSamples(const uint8_t *data, int bytes)
{
    QMutexLocker lock(&m_bufferMutex);
    // Bounded: a second of float stereo at 192 kHz; older sound is dropped.
    constexpr int kMaxBuffered = 192000 * 2 * 4;
    // The limit is 1536000 bytes. When the new packet would pass it, the whole backlog goes at
    // once, so the sound jumps ahead to the newest packet instead of staying late.
    if (m_buffer.size() + bytes > kMaxBuffered) {
        m_buffer.clear();
    }
    m_buffer.append(reinterpret_cast<const char *>(data), bytes);
}

void desktop_audio_encoder::run()
{
    QThread::currentThread()->setPriority(QThread::HighestPriority);
    // The encoder context is opened, used and released on this thread. If it cannot be opened,
    // encoderFailed makes the next onCapturedData end the capture, since nothing would empty the
    // buffer.
    std::unique_ptr<AudioEncoderContext, AudioEncoderContextDeleter> context(audioEncoderOpen());
    if (!context) {
        LOG_ERROR() << "Failed to create audio encoder!";
        if (m_owner) {
            m_owner->encoderFailed();
        }
        return;
    }
    std::vector<uint8_t> work(kWorkAreaBytes);
    std::vector<uint8_t> out(kWorkAreaBytes);
    std::vector<int> frameSizes;
    while (isThreadRunning()) {
        // The recorder is published after this thread has started, so the first rounds may find
        // none and wait.
        AudioRecorder *recorder = m_owner ? m_owner->recorder() : nullptr;
        if (!recorder) {
            QThread::msleep(20);
            continue;
        }
        // The packet size and sample shape are read once per outer round and hold for each chunk
        // taken in the inner loop.
        const int a = recorder->lastPacketBytes();
        const int rate = recorder->sampleRate();
        const int channels = recorder->channels();
        const AudioSampleFormat format = recorder->sampleFormat();
        int buffered;
        {
            QMutexLocker lock(&m_bufferMutex);
            buffered = m_buffer.size();
        }
        // Nothing is taken until a whole recorder packet is there. With packets of 4096 bytes and
        // 10000 buffered, the inner loop takes two chunks and leaves 1808 bytes for later.
        if (a <= 0 || buffered <= 0 || buffered < a) {
            QThread::msleep(20);
            continue;
        }
        // Packets beyond the work area are handed on in slices of it.
        const int chunk = std::min(a, kWorkAreaBytes);
        bool failed = false;
        while (isThreadRunning()) {
            {
                // The lock covers only the copy and the removal, so the capture thread is not held
                // up while this one encodes and sends.
                QMutexLocker lock(&m_bufferMutex);
                if (m_buffer.size() < chunk) {
                    break;
                }
                std::memcpy(work.data(), m_buffer.constData(), size_t(chunk));
                m_buffer.remove(0, chunk);
            }
            // The chunk has already left the buffer, so a resume starts with current sound and not
            // with what piled up during the pause.
            if (m_paused.load()) {
                continue;
            }
            doubleSamples(work.data(), chunk, format);
            int outLength = 0;
            frameSizes.clear();
            const int r =
                audioEncoderEncode(context.get(), work.data(), chunk, out.data(), &outLength,
                                   int(out.size()), rate, channels, format, &frameSizes);
            if (r < 0) {
                failed = true; // already logged
                break;
            }
            // One datagram per access unit: a raw unit cannot be split by the receiver.
            int offset = 0;
            // The units lie back to back in the output: sizes 300 and 280 mean units at offsets 0
            // and 300. An empty list, when the encoder has no full unit yet, sends nothing.
            for (int size : frameSizes) {
                m_owner->sendAudioFrame(out.data() + offset, size);
                offset += size;
            }
        }
        if (failed) {
            m_owner->encoderFailed();
            break;
        }
    }
}

desktop_audio::desktop_audio(const QString &receiverIp, int port)
    : m_receiver(parseIpv4(receiverIp)), m_port(port)
{
    if (!m_receiver) {
        LOG_ERROR() << "desktop_audio: not an IPv4 address:" << receiverIp;
    }
    // The device monitor is one shared object, so this sender registers itself as the callback's
    // target. The mute state is read once here because the callback reports only later changes.
    auto *monitor = AudioDevMonitorSpace::AudioDeviceMonitor::instance();
    if (monitor->watchRenderDevice(QLatin1String(kVirtualAudioName))) {
        monitor->setTarget(this);
        monitor->setVolumeCallback(&desktop_audio::onSpeakerVolume);
        m_speakerMuted = monitor->isRenderMutedOrSilent();
        m_watchingSpeaker = true;
        LOG_DEBUG() << "Create " << kVirtualAudioName << "speaker monitor succeed!";
    } else {
        LOG_DEBUG() << "Create " << kVirtualAudioName << "speaker monitor failed!";
    }
}

desktop_audio::~desktop_audio()
{
    // The worker is joined before the monitor is detached and the members go, since both threads
    // use this object through plain pointers.
    stopRecorder();
    if (m_watchingSpeaker) {
        auto *monitor = AudioDevMonitorSpace::AudioDeviceMonitor::instance();
        monitor->setTarget(nullptr);
        monitor->setVolumeCallback({});
        monitor->unwatchRenderDevice();
    }
}

void desktop_audio::startRecorder()
{
    // The condition wait below releases this mutex, which lets doWork take it to report its start.
    QMutexLocker lock(&m_startMutex);
    // The thread object stays set after the worker has ended by itself, so a new start needs a
    // stopRecorder first.
    if (m_workerThread) {
        return; // started once per sender
    }
    m_stopping = 0;
    m_running = 1;
    m_started = false;
    m_workerThread.reset(QThread::create([this] { doWork(); }));
    m_workerThread->setObjectName(QStringLiteral("kv-audio-cap"));
    m_workerThread->start(QThread::HighestPriority);
    QElapsedTimer timer;
    timer.start();
    while (!m_started.load() && timer.elapsed() < 1000) {
        m_startCondition.wait(&m_startMutex, 1000 - timer.elapsed());
    }
}

// Body of the capture thread: it sets everything up, stays in the recorder's run until the capture
// ends, then takes everything down in reverse dependency. Without a socket it still reports its
// start, so that startRecorder does not wait out its limit, and goes straight to the teardown.
void desktop_audio::doWork()
{
    m_socket.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!m_socket) {
        LOG_ERROR() << "desktop_audio: socket failed:" << strerror(errno);
    } else {
        const int tos = IPTOS_LOWDELAY;
        ::setsockopt(m_socket.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        // Little queued sound keeps the delay low. Linux doubles the value and applies its own
        // minimum.
        const int sendBuffer = 1024;
        ::setsockopt(m_socket.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // Bounds a blocked send to three seconds, so the encoder thread can get back to its stop
        // check.
        timeval timeout{3, 0};
        ::setsockopt(m_socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }

    auto recorder = std::make_unique<AudioRecorder>();
    auto encoder = std::make_unique<desktop_audio_encoder>(this);
    encoder->setPaused(m_paused.load());
    m_encoder = encoder.get();
    encoder->startThread();
    {
        // stopRecorder sets m_stopping and reads m_recorder under the same mutex. Either it finds
        // the recorder and stops it, or this block finds the flag and does so; a stop during the
        // set-up is not lost.
        QMutexLocker lock(&m_stateMutex);
        m_recorder = recorder.get();
        if (m_stopping.load()) {
            recorder->stop();
        }
    }
    QThread::msleep(50);
    {
        QMutexLocker lock(&m_startMutex);
        m_started = true;
        m_startCondition.wakeAll();
    }

    recorder->setDataCallback(this, &desktop_audio::onCapturedData);
    if (m_socket) {
        recorder->run();
    }

    // The encoder thread reads the recorder and sends through the socket, so it ends before either
    // is taken away.
    encoder->stopThread();
    {
        QMutexLocker lock(&m_stateMutex);
        m_encoder = nullptr;
        m_recorder = nullptr;
    }
    encoder.reset();
    recorder.reset();
    m_socket.reset();
    m_stopping = 0;
    m_running = 0;
}

void desktop_audio::stopRecorder()
{
    QMutexLocker lock(&m_startMutex);
    if (!m_workerThread) {
        return;
    }
    {
        QMutexLocker state(&m_stateMutex);
        m_stopping = 1;
        if (AudioRecorder *recorder = m_recorder.load()) {
            recorder->stop();
        }
    }
    // Unlock while joining: the worker takes the start mutex to report its start.
    lock.unlock();
    m_workerThread->wait();
    lock.relock();
    m_workerThread.reset();
}

void desktop_audio::pause()
{
    m_paused = true;
    if (desktop_audio_encoder *encoder = m_encoder.load()) {
        encoder->setPaused(true);
    }
}

void desktop_audio::resume()
{
    m_paused = false;
    if (desktop_audio_encoder *encoder = m_encoder.load()) {
        encoder->setPaused(false);
    }
}

void desktop_audio::encoderFailed()
{
    m_encoderFailed = true;
}

int desktop_audio::onCapturedData(void *user, const uint8_t *data, int bytes, int, int)
{
    auto *self = static_cast<desktop_audio *>(user);
    if (self->m_encoderFailed.load()) {
        // Nobody drains the buffer any more: end the capture.
        return -1;
    }
    desktop_audio_encoder *encoder = self->m_encoder.load();
    // While the speaker is muted nothing is stored, so no datagrams go out for that time.
    if (encoder && !self->m_speakerMuted.load()) {
        encoder->appendSamples(data, bytes);
    }
    return 0;
}

// A level of zero or less counts as muted. The target is null once the sender has detached itself,
// and the call then does nothing.
void desktop_audio::onSpeakerVolume(int, float level, void *target)
{
    auto *self = static_cast<desktop_audio *>(target);
    if (self && (level <= 0.0f) != self->m_speakerMuted.load()) {
        self->m_speakerMuted = level <= 0.0f;
    }
}

void desktop_audio::sendAudioFrame(const uint8_t *payload, int length)
{
    if (!m_socket || !m_receiver || length <= 0) {
        return;
    }
    // The test comes before the sequence number is drawn, so a dropped unit leaves no gap in the
    // numbering.
    if (length > AudioPacketHeader::kMaxPayload) {
        LOG_WARN() << "desktop_audio: access unit of" << length << "bytes does not fit a datagram";
        return;
    }
    std::memset(m_datagram, 0, sizeof m_datagram);
    // The 16-bit counter wraps from 65535 to 0 by itself. The datagram buffer is a member without
    // a lock, which holds because one thread does the sending.
    AudioPacketHeader::write(m_datagram, m_sequence.fetch_add(1), TickClock::now());
    std::memcpy(m_datagram + AudioPacketHeader::kSize, payload, size_t(length));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(m_port));
    // toIPv4Address gives the address in host order, hence the conversion.
    to.sin_addr.s_addr = htonl(m_receiver->toIPv4Address());
    // Send errors lose the datagram, as a lost UDP datagram would be lost.
    ::sendto(m_socket.get(), m_datagram, size_t(length + AudioPacketHeader::kSize), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr *>(&to), sizeof to);
}
