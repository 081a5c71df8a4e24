#pragma once

#include "core/desktop_thread.h"
#include "platform/posixhandles.h"
#include "platform/pulsemonitorrecorder.h"
#include "session/sessionseams.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <optional>

class AudioRecorder;
class QThread;
class desktop_audio;

// The first 12 bytes of every audio datagram (the fixed RTP header):
//
//   0      1      2             4                         8             12
//   +------+------+-------------+-------------------------+-------------+-----
//   | 0x80 | 0x60 | sequence BE | tick count (ms) BE      | 01 00 00 00 | one AAC-ELD
//   +------+------+-------------+-------------------------+-------------+ access unit
//   version 2, payload type 96; the sequence starts at 0 and wraps at 65535.
struct AudioPacketHeader {
    static constexpr int kSize = 12;
    static constexpr int kDatagramBytes = 2048;
    static constexpr int kMaxPayload = kDatagramBytes - kSize;
    static void write(uint8_t *out, uint16_t sequence, uint32_t tickMs);
};

// Encodes the captured samples and sends them, on a thread of its own.
class desktop_audio_encoder : public desktop_thread
{
    Q_OBJECT
public:
    explicit desktop_audio_encoder(desktop_audio *owner);

    // Called by the capture thread.
    void appendSamples(const uint8_t *data, int bytes);
    // While paused, samples are taken from the buffer and dropped.
    void setPaused(bool paused) { m_paused = paused; }

protected:
    void run() override;

private:
    QMutex m_bufferMutex;
    QByteArray m_buffer;
    desktop_audio *m_owner;
    std::atomic<bool> m_paused{false};
};

// The system-sound stream of one casting session: captures the default
// output, encodes it as AAC-ELD and sends each access unit as a datagram to
// the receiver's audio port. Created, started, stopped and destroyed on the
// session's thread; pause()/resume() from any thread.
class desktop_audio : public QObject, public IMirrorAudioSender
{
    Q_OBJECT
public:
    desktop_audio(const QString &receiverIp, int port);
    ~desktop_audio() override;

    // Starts capture and encoding; returns once the capture is under way or
    // after 1000 ms.
    void startRecorder() override;
    // Ends the capture and joins the worker. Idempotent.
    void stopRecorder() override;
    void pause() override;
    void resume() override;

    // Sends one access unit behind the header (payloads above 2036 bytes are
    // dropped and logged). Called by the encoder thread.
    void sendAudioFrame(const uint8_t *payload, int length);

    static int onCapturedData(void *user, const uint8_t *data, int bytes, int sampleRateHz,
                              int channels);
    static void onSpeakerVolume(int kind, float level, void *target);

    bool isSpeakerMuted() const { return m_speakerMuted.load(); }
    bool isRunning() const { return m_running.load() != 0; }
    // The recorder while the capture runs (the encoder thread reads the last
    // packet's shape from it), else null.
    AudioRecorder *recorder() const { return m_recorder.load(); }
    // Marks the encoder as failed: the capture then stops feeding it.
    void encoderFailed();

public slots:
    void doWork();

private:
    std::optional<QHostAddress> m_receiver; // empty: not a dotted quad, nothing is sent
    int m_port;
    UniqueFd m_socket; // made and closed by doWork, used by the encoder thread between
    QMutex m_startMutex;
    QWaitCondition m_startCondition;
    QMutex m_stateMutex; // guards m_recorder's creation against a stop
    std::atomic<AudioRecorder *> m_recorder{nullptr};
    std::atomic<desktop_audio_encoder *> m_encoder{nullptr};
    std::atomic<int> m_running{0};
    std::atomic<int> m_stopping{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_encoderFailed{false};
    std::atomic<bool> m_paused{false};
    std::atomic<uint16_t> m_sequence{0};
    std::atomic<bool> m_speakerMuted{false};
    bool m_watchingSpeaker = false;
    uint8_t m_datagram[AudioPacketHeader::kDatagramBytes];
    std::unique_ptr<QThread> m_workerThread; // last: joined before the rest goes
};
