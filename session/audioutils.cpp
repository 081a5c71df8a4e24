/*
 * Looks up sound-server sinks, moves the default output on and off the virtual casting device, and
 * loads that device when it is absent. The free functions each connect anew and report a failed
 * connection like a missing device. AudioUtils adds a background wait: startDeaultAudio starts a
 * thread that remembers the default, polls until the virtual device shows up or the tries run out,
 * and then sets the remembered default again.
 */
#include "session/audioutils.h"

#include "core/loghub.h"
#include "core/settingsfiles.h"

#include <QMutex>
#include <QThread>

namespace
{

// Compares the description, not the sink name. It is lower-cased first because the two constants
// are lower case; a part of the description is enough to match.
bool nameIsVirtual(const AudioSinkInfo &device)
{
    const QString name = device.description.toLower();
    return name.contains(QLatin1String(kVirtualAudioName)) ||
           name.contains(QLatin1String(kVirtualAudioAltName));
}

} // namespace

std::optional<AudioSinkInfo> getDefaultRenderDevice()
{
    PulseAudioClient client;
    if (!client.connect()) {
        return std::nullopt;
    }
    const QString name = client.defaultSinkName();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return client.sinkByName(name);
}

// An empty list means either no sinks or no connection.
std::vector<AudioSinkInfo> enumActiveRenderDevices()
{
    PulseAudioClient client;
    if (!client.connect()) {
        return {};
    }
    return client.sinks();
}

bool setDefaultAudioOutput(const QString &deviceId)
{
    LOG_DEBUG() << "set Audio output device name is " << deviceId;
    PulseAudioClient client;
    if (!client.connect()) {
        return false;
    }
    const bool ok = client.setDefaultSink(deviceId);
    if (!ok) {
        LOG_WARN() << "setDefaultAudioOutput failed for" << deviceId;
    }
    return ok;
}

bool restoreDefaultAudioOutput(const AudioSinkInfo &device)
{
    return setDefaultAudioOutput(device.name);
}

bool hasVirtualAudioDevice()
{
    for (const AudioSinkInfo &device : enumActiveRenderDevices()) {
        if (nameIsVirtual(device)) {
            LOG_DEBUG() << "Find virtual audio device " << device.description;
            return true;
        }
    }
    return false;
}

// The main name wins wherever it stands in the list; a sink with the alternative name is used only
// after the whole list was searched. In the first case true means found, in the second that the
// switch worked.
bool switchToVirtualAudio()
{
    // toInt() gives 0 for text that is not a number, so such a value turns the switch off too.
    if (isVirtualAudioEnabled() == 0) {
        return false;
    }
    QString fallback;
    for (const AudioSinkInfo &device : enumActiveRenderDevices()) {
        const QString name = device.description.toLower();
        if (name.contains(QLatin1String(kVirtualAudioName))) {
            // The result is the endpoint found, whatever the switch did.
            setDefaultAudioOutput(device.name);
            return true;
        }
        // Keeps the first alternative match.
        if (name.contains(QLatin1String(kVirtualAudioAltName)) && fallback.isEmpty()) {
            fallback = device.name;
        }
    }
    if (!fallback.isEmpty()) {
        return setDefaultAudioOutput(fallback);
    }
    return false;
}

int isVirtualAudioEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("virtual_audio_enable"), QStringLiteral("1"))
        .toInt();
}

int isSoundEnabled()
{
    return SettingsFiles::readKivrun(QStringLiteral("sound_enable"), QStringLiteral("1")).toInt();
}

// A device that is already there is not loaded a second time.
bool installVirtualAudioDevice()
{
    if (hasVirtualAudioDevice()) {
        return true;
    }
    PulseAudioClient client;
    if (!client.connect()) {
        return false;
    }
    // Quoted twice: once for the module's argument parser, once for the
    // property list it hands on (the name holds a blank).
    const int module = client.loadModule(
        QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=riri_ruzir sink_properties=\"device.description='Riri Ruzir'\""));
    if (module < 0) {
        return false;
    }
    LOG_INFO() << "Virtual audio device loaded, module" << module;
    // Success is judged by the sink list, not by the module number.
    return hasVirtualAudioDevice();
}

// Created on first use under the lock. As a QObject it belongs to the thread that made that first
// call.
AudioUtils *AudioUtils::instance()
{
    static QMutex mutex;
    static AudioUtils *s_instance = nullptr;
    QMutexLocker lock(&mutex);
    if (!s_instance) {
        s_instance = new AudioUtils();
    }
    return s_instance;
}

// Returns how many switches succeeded; 0 also when the default is not virtual.
int AudioUtils::switchToNoOvelaAudio()
{
    const std::optional<AudioSinkInfo> current = getDefaultRenderDevice();
    if (!current) {
        return 0;
    }
    if (!nameIsVirtual(*current)) {
        LOG_DEBUG() << "AudioUtils::switchToNoOvelaAudio"
                    << " current no the virtual audio return";
        return 0;
    }
    int switched = 0;
    for (const AudioSinkInfo &device : enumActiveRenderDevices()) {
        const QString name = device.description.toLower();
        // Wider than nameIsVirtual: the two extra names are ruled out as targets but do not
        // trigger the move.
        if (name.contains(QLatin1String("virtual audio cable")) ||
            name.contains(QLatin1String(kVirtualAudioName)) ||
            name.contains(QLatin1String("screenshare")) ||
            name.contains(QLatin1String(kVirtualAudioAltName))) {
            continue;
        }
        // Every real device in turn: the last one in the server's order stays.
        if (setDefaultAudioOutput(device.name)) {
            ++switched;
        }
    }
    return switched;
}

void AudioUtils::startDeaultAudio()
{
    bool expected = false;
    // Claims the flag in one atomic step, so a second call during a wait returns without starting
    // another thread.
    if (!m_busy.compare_exchange_strong(expected, true)) {
        return;
    }
    LOG_DEBUG() << "AudioUtils::startDeaultAudio";
    QThread *thread = QThread::create([this] { doSetDeaultAudio(); });
    thread->setObjectName(QStringLiteral("kv-audio-dflt"));
    // The thread object deletes itself once its work is done.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Blocks its caller during the wait, which is why startDeaultAudio runs it on a thread.
void AudioUtils::doSetDeaultAudio()
{
    // Already set when coming from startDeaultAudio; a direct call of the slot sets it here.
    m_busy = true;
    LOG_DEBUG() << "AudioUtils::doSetDeaultAudio";
    // Must come before the wait: this is the device put back at the end.
    m_savedDevice = getDefaultRenderDevice();
    for (int i = 1;; ++i) {
        LOG_DEBUG() << "AudioUtils::doSetDeaultAudio" << i;
        // Looks up to 61 times with 60 waits between, about a minute at 1000 ms. The restore below
        // follows in either case.
        if (::hasVirtualAudioDevice() || i > 60) {
            break;
        }
        QThread::msleep(unsigned(m_pollIntervalMs.load()));
    }
    if (m_savedDevice) {
        restoreDefaultAudioOutput(*m_savedDevice);
    }
    LOG_DEBUG() << "AudioUtils::doSetDeaultAudio"
                << " end !";
    // Cleared last, so isBusy() covers the restore as well.
    m_busy = false;
}
