#pragma once

#include "platform/pulseaudioclient.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace AudioDevMonitorSpace
{

// kind, level (0.0 to 1.0, or -1.0 when muted), target
using VolumeCallback = std::function<void(int, float, void *)>;

class AudioDeviceMonitorBase
{
public:
    virtual ~AudioDeviceMonitorBase() = default;
    virtual void setVolumeCallback(VolumeCallback callback) = 0;
    virtual bool watchCaptureDeviceAt(int index) = 0;
    virtual bool watchRenderDevice(const QString &name) = 0;
    virtual bool watchRenderDeviceAt(int index) = 0;
    virtual bool unwatchCaptureDevice() = 0;
    virtual bool unwatchRenderDevice() = 0;
};

// Watches the mute state and master level of one output device and reports
// each change to the callback (kind 2), on the sound server's notification
// thread, under the callback mutex: setVolumeCallback() therefore waits for a
// running callback. The watch operations are called from the audio sender's
// threads, one sender at a time.
class AudioDeviceMonitor : public AudioDeviceMonitorBase
{
public:
    static AudioDeviceMonitor *instance();

    void setVolumeCallback(VolumeCallback callback) override;
    // Capture devices carry no casting state on this platform: never watched.
    bool watchCaptureDeviceAt(int index) override;
    // The first output device whose friendly name, lower-cased, contains name.
    bool watchRenderDevice(const QString &name) override;
    bool watchRenderDeviceAt(int index) override;
    bool unwatchCaptureDevice() override;
    bool unwatchRenderDevice() override;

    void setTarget(void *target);
    // False without a watch; true when muted or at level 0.
    bool isRenderMutedOrSilent();

    ~AudioDeviceMonitor() override;

private:
    AudioDeviceMonitor() = default;
    bool watch(const AudioSinkInfo &device);
    void onNotify(const AudioSinkInfo &device);

    std::mutex m_callbackMutex;
    VolumeCallback m_callback;
    void *m_target = nullptr;
    std::unique_ptr<PulseAudioClient> m_render;
    QString m_renderName;
};

} // namespace AudioDevMonitorSpace
