#pragma once

#include "platform/pulseaudioclient.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

// Output-device operations of the casting client. On this platform an output
// device is a sound-server sink: its id is the sink name, its friendly name
// the sink's description. Each operation opens a connection of its own, so
// any thread may call them; they share no state. Without a sound server they
// do nothing and return false / none.

// Names that mark the virtual casting audio device (lower-cased match).
inline constexpr const char *kVirtualAudioName = "riri ruzir";
inline constexpr const char *kVirtualAudioAltName = "ovela audio";

std::optional<AudioSinkInfo> getDefaultRenderDevice();
std::vector<AudioSinkInfo> enumActiveRenderDevices();
// Makes the device with this id the default output; true on success.
bool setDefaultAudioOutput(const QString &deviceId);
bool restoreDefaultAudioOutput(const AudioSinkInfo &device);
bool hasVirtualAudioDevice();
bool switchToVirtualAudio();
// "virtual_audio_enable" of settings.ini (default "1"), read at every call.
int isVirtualAudioEnabled();
// "sound_enable" of Kivrun.ini (default "1"), read at every call.
int isSoundEnabled();

// The Linux form of the virtual audio device's installer: loads a null sink
// whose description is the device's name. The main window calls it where the
// installer would be started; the device lasts while the sound server runs.
// True when the device exists afterwards.
bool installVirtualAudioDevice();

// The process-wide audio helper of the main window.
class AudioUtils : public QObject
{
    Q_OBJECT
public:
    static AudioUtils *instance();

    static bool hasVirtualAudioDevice() { return ::hasVirtualAudioDevice(); }
    // Moves the default output off the virtual device when it is the default.
    int switchToNoOvelaAudio();
    // Called right after the virtual device's install: waits (on a thread of
    // its own) for the device and then puts the previous default back.
    void startDeaultAudio();
    bool isBusy() const { return m_busy.load(); }

    // The wait between two looks for the device (1000 ms); tests shorten it.
    void setPollIntervalMs(int ms) { m_pollIntervalMs = ms; }

public slots:
    void doSetDeaultAudio();

private:
    AudioUtils() = default;

    std::optional<AudioSinkInfo> m_savedDevice;
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_pollIntervalMs{1000};
};
