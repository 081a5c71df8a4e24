#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

enum class AudioSampleFormat { Int16, Float32 };

// Records the monitor source of one sink (what the sink plays), in the sink's
// own rate and channel map, in fragments of about fragmentMs. Used from one
// thread; open() logs its failure once.
class PulseMonitorRecorder
{
public:
    PulseMonitorRecorder();
    ~PulseMonitorRecorder();
    PulseMonitorRecorder(const PulseMonitorRecorder &) = delete;
    PulseMonitorRecorder &operator=(const PulseMonitorRecorder &) = delete;

    // The sink's own sample format is kept when it is 16-bit or float;
    // anything else is recorded as float.
    bool open(const QString &sinkName, int fragmentMs = 10, int timeoutMs = 3000);
    void close();

    // Appends every fragment that is ready to out (interleaved samples) and
    // returns the bytes appended; 0 when nothing is ready, -1 when the stream
    // failed.
    int readAvailable(QByteArray &out);
    // Returns once the server has handed over new data since the last call,
    // or after timeoutMs; true for new data.
    bool waitReadable(int timeoutMs);

    AudioSampleFormat sampleFormat() const;
    int sampleRateHz() const;
    int channels() const;
    int bytesPerSample() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
