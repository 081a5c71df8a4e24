#include "session/audiorecorder.h"

#include "core/appdatapaths.h"
#include "core/loghub.h"
#include "core/settingsfilewatch.h"
#include "session/audioutils.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstring>

namespace
{
// The longest wait for sound data: a stop is seen within it.
constexpr int kDataWaitMs = 20;
} // namespace

void AudioRecorder::setDataCallback(void *user, DataCallback callback)
{
    m_user = user;
    m_callback = callback;
}

void AudioRecorder::setMute(bool muted)
{
    if (!m_previousDevice) {
        return;
    }
    PulseAudioClient client;
    if (!client.connect()) {
        return;
    }
    const std::optional<AudioSinkInfo> now = client.sinkByName(m_previousDevice->name);
    if (now && now->muted != muted) {
        client.setSinkMute(m_previousDevice->name, muted);
    }
}

int AudioRecorder::run()
{
    // The stop flag is not cleared here: a stop that arrives before the
    // capture starts must still end it.
    m_previousDevice = getDefaultRenderDevice();
    switchToVirtualAudio();
    // Without the virtual device the previous output is captured as it is:
    // muting a sink silences its monitor too, so it is left unmuted here.
    int result = 1;
    if (m_previousDevice) {
        result = capture();
    } else {
        LOG_WARN() << "AudioRecorder: no default output device, no sound is captured";
    }
    if (m_savedMute && m_previousDevice) {
        setMute(*m_savedMute);
    }
    if (m_previousDevice) {
        restoreDefaultAudioOutput(*m_previousDevice);
    }
    return result;
}

int AudioRecorder::capture()
{
    const std::optional<AudioSinkInfo> device = getDefaultRenderDevice();
    if (!device) {
        LOG_WARN() << "AudioRecorder: default output device vanished before capture";
        return -1;
    }
    PulseMonitorRecorder recorder;
    if (!recorder.open(device->name, 10)) {
        return -1; // already logged
    }
    const int channels = recorder.channels();
    const int bytesPerSample = recorder.bytesPerSample();
    const int reportedChannels = std::min(channels, 2);
    m_format = recorder.sampleFormat();
    LOG_DEBUG() << QString::asprintf(
        "AudioRecorder::nChannels %d, nSamplesPerSec %d , wBitsPerSample %d, nAvgBytesPerSec %d\n",
        channels, recorder.sampleRateHz(), bytesPerSample * 8,
        recorder.sampleRateHz() * channels * bytesPerSample);

    QByteArray packet;
    QByteArray staging;
    // The sound switch is a line of Kivrun.ini: parsed again only once the
    // file changed.
    SettingsFileWatch soundSetting(kivrunIniPath());
    int result = 0;
    while (!m_stop.load()) {
        packet.clear();
        const int bytes = recorder.readAvailable(packet);
        if (bytes < 0) {
            LOG_WARN() << "AudioRecorder: capture stream of" << device->name << "failed";
            result = -1;
            break;
        }
        if (bytes == 0) {
            // Woken by the next fragment; the stop is seen within the wait.
            recorder.waitReadable(kDataWaitMs);
            continue;
        }
        const int frameBytes = channels * bytesPerSample;
        const int frames = bytes / frameBytes;
        const uint8_t *data = reinterpret_cast<const uint8_t *>(packet.constData());
        if (channels > 2) {
            // The first two channels of every frame.
            staging.resize(frames * 2 * bytesPerSample);
            char *dst = staging.data();
            for (int f = 0; f < frames; ++f) {
                std::memcpy(dst + f * 2 * bytesPerSample, packet.constData() + f * frameBytes,
                            size_t(2 * bytesPerSample));
            }
            data = reinterpret_cast<const uint8_t *>(staging.constData());
        }
        if (soundSetting.changed()) {
            m_soundEnabled = isSoundEnabled();
        }
        if (m_callback && frames > 0 && m_soundEnabled) {
            const int handed = frames * reportedChannels * bytesPerSample;
            m_sampleRate = recorder.sampleRateHz();
            m_channels = reportedChannels;
            m_lastPacketBytes = handed;
            if (m_callback(m_user, data, handed, recorder.sampleRateHz(), reportedChannels) < 0) {
                result = -1;
                break;
            }
        }
    }
    recorder.close();
    return result;
}
