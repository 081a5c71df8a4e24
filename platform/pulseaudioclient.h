#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One output device of the sound server: a PulseAudio sink.
struct AudioSinkInfo {
    uint32_t index = 0;
    QString name;          // the device id (sink name)
    QString description;   // the friendly name
    QString monitorSource; // the source that carries what the sink plays
    bool muted = false;
    float level = 0.0f; // master level, 0.0 to 1.0 at 100 % (the loudest channel)
    int channels = 0;
    int sampleRateHz = 0;
};

// A connection to the sound server with a threaded main loop of its own.
// Every blocking call may be made from any thread except the server's
// notification thread (the callbacks of watchSink run there and must not call
// back into this object). connect() logs its failure once; the other calls
// return false/empty when the connection is not up.
class PulseAudioClient
{
public:
    PulseAudioClient();
    ~PulseAudioClient();
    PulseAudioClient(const PulseAudioClient &) = delete;
    PulseAudioClient &operator=(const PulseAudioClient &) = delete;

    // Connects to the server named by PULSE_SERVER (or the user's default).
    bool connect(int timeoutMs = 3000);
    bool isConnected() const;

    std::vector<AudioSinkInfo> sinks();
    std::optional<AudioSinkInfo> sinkByName(const QString &name);
    QString defaultSinkName();
    bool setDefaultSink(const QString &name);
    bool setSinkMute(const QString &name, bool muted);
    // Sets every channel to level (1.0 = 100 %).
    bool setSinkLevel(const QString &name, float level);

    // Loads a module; its index, or -1.
    int loadModule(const QString &name, const QString &arguments);
    bool unloadModule(uint32_t index);

    // Reports every change of the sink's mute state or volume with the
    // sink's new state, on the server's notification thread. One watch at a
    // time; an empty callback ends it.
    using SinkCallback = std::function<void(const AudioSinkInfo &)>;
    bool watchSink(uint32_t sinkIndex, SinkCallback callback);

    struct Private;

private:
    std::unique_ptr<Private> d;
};
