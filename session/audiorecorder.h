#pragma once

#include "platform/pulseaudioclient.h"
#include "platform/pulsemonitorrecorder.h"

#include <atomic>
#include <optional>

// Captures what the PC plays on its default output (the sink's monitor) and
// hands every packet (about 10 ms) to the data callback, on the thread that
// calls run(). Around the capture it makes the virtual casting audio device
// the default output when it exists and is allowed, and puts the default back
// afterwards. A recorder is used once.
class AudioRecorder
{
public:
    // Returns a negative value to end the capture.
    using DataCallback = int (*)(void *user, const uint8_t *data, int bytes, int sampleRateHz,
                                 int channels);

    AudioRecorder() = default;
    AudioRecorder(const AudioRecorder &) = delete;
    AudioRecorder &operator=(const AudioRecorder &) = delete;

    void setDataCallback(void *user, DataCallback callback);
    // Blocks until stop() or a failure: 0 after a stop, negative when the
    // capture could not start or failed (logged), 1 without any output device.
    int run();
    // Any thread; also before run(), which then returns at once.
    void stop() { m_stop = 1; }

    // The last packet handed on, read by the encoder thread.
    int lastPacketBytes() const { return m_lastPacketBytes.load(); }
    int sampleRate() const { return m_sampleRate.load(); }
    int channels() const { return m_channels.load(); }
    AudioSampleFormat sampleFormat() const { return m_format.load(); }

    // Mutes or unmutes the previous device when its state differs.
    void setMute(bool muted);

private:
    int capture();

    std::atomic<int> m_stop{0};
    DataCallback m_callback = nullptr;
    void *m_user = nullptr;
    std::optional<AudioSinkInfo> m_previousDevice;
    std::optional<bool> m_savedMute;
    std::atomic<int> m_lastPacketBytes{0};
    std::atomic<int> m_sampleRate{0};
    std::atomic<int> m_channels{0};
    std::atomic<AudioSampleFormat> m_format{AudioSampleFormat::Float32};
    int m_soundEnabled = -1;
};
