/*
 * Connects to the sound server, picks one output device by name or list position, and passes its
 * volume changes to a single registered callback. Both ways of picking drop the previous watch,
 * open a new client and finish in watch(), so a held client means an active watch. Changes come
 * back through onNotify(), which shares the callback and target with their setters under one
 * mutex.
 */
#include "session/audiodevicemonitor.h"

#include "core/loghub.h"

namespace AudioDevMonitorSpace
{

AudioDeviceMonitor *AudioDeviceMonitor::instance()
{
    // Created on first use, never destroyed while the process runs.
    static AudioDeviceMonitor *s_instance = new AudioDeviceMonitor();
    return s_instance;
}

AudioDeviceMonitor::~AudioDeviceMonitor()
{
    unwatchRenderDevice();
}

void AudioDeviceMonitor::setVolumeCallback(VolumeCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = std::move(callback);
}

void AudioDeviceMonitor::setTarget(void *target)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_target = target;
}

bool AudioDeviceMonitor::watchCaptureDeviceAt(int)
{
    return false;
}

bool AudioDeviceMonitor::unwatchCaptureDevice()
{
    return true;
}

bool AudioDeviceMonitor::watch(const AudioSinkInfo &device)
{
    // Needs a connected client in m_render, which both callers set up; a refused watch discards it
    // again.
    if (!m_render->watchSink(device.index,
                             [this](const AudioSinkInfo &changed) { onNotify(changed); })) {
        m_render.reset();
        return false;
    }
    m_renderName = device.name;
    return true;
}

bool AudioDeviceMonitor::watchRenderDevice(const QString &name)
{
    unwatchRenderDevice();
    m_render = std::make_unique<PulseAudioClient>();
    if (!m_render->connect()) {
        m_render.reset();
        return false;
    }
    const QString wanted = name.toLower();
    for (const AudioSinkInfo &device : m_render->sinks()) {
        // An empty name matches the first device listed, since every string contains the empty
        // one.
        if (device.description.toLower().contains(wanted)) {
            return watch(device);
        }
    }
    m_render.reset();
    return false;
}

bool AudioDeviceMonitor::watchRenderDeviceAt(int index)
{
    unwatchRenderDevice();
    m_render = std::make_unique<PulseAudioClient>();
    if (!m_render->connect()) {
        m_render.reset();
        return false;
    }
    const std::vector<AudioSinkInfo> devices = m_render->sinks();
    // The index is a position in this list, not the device's own index: with three devices, 0 to 2
    // pass.
    if (index < 0 || index >= int(devices.size())) {
        m_render.reset();
        return false;
    }
    return watch(devices[size_t(index)]);
}

bool AudioDeviceMonitor::unwatchRenderDevice()
{
    if (m_render) {
        m_render->watchSink(0, {});
        m_render.reset();
    }
    m_renderName.clear();
    return true;
}

bool AudioDeviceMonitor::isRenderMutedOrSilent()
{
    if (!m_render) {
        return false;
    }
    // Looks the device up afresh by name, so the answer doesn't depend on a notification having
    // arrived.
    const std::optional<AudioSinkInfo> device = m_render->sinkByName(m_renderName);
    if (!device) {
        return false;
    }
    return device->muted || device->level <= 0.0f;
}

void AudioDeviceMonitor::onNotify(const AudioSinkInfo &device)
{
    const float level = device.muted ? -1.0f : device.level;
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_callback) {
        // Runs with the mutex held, so the callback must not call setVolumeCallback() or
        // setTarget(): the mutex isn't recursive.
        m_callback(2, level, m_target);
    }
}

} // namespace AudioDevMonitorSpace
