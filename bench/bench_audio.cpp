// System sound: AAC-ELD encode speed as a multiple of real time, and the
// capture-to-datagram latency of the whole sender on a private sound server.
// Run by hand: build/bench/bench_audio

#include "platform/pulsemonitorrecorder.h"
#include "session/audioencoder.h"
#include "session/desktop_audio.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/pulsedaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

QByteArray floatTone(int rate, int frames)
{
    QByteArray out(frames * 2 * 4, '\0');
    auto *s = reinterpret_cast<float *>(out.data());
    for (int i = 0; i < frames; ++i) {
        s[2 * i] = s[2 * i + 1] = float(0.3 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
    }
    return out;
}

// One second of 48 kHz float stereo in 10 ms packets, as the capture hands it.
void BM_EncodeRealTime(benchmark::State &state)
{
    std::unique_ptr<AudioEncoderContext, AudioEncoderContextDeleter> ctx(audioEncoderOpen());
    if (!ctx) {
        state.SkipWithError("encoder did not open");
        return;
    }
    const int rate = int(state.range(0));
    const QByteArray second = floatTone(rate, rate);
    const int packetBytes = rate / 100 * 2 * 4;
    std::vector<uint8_t> out(65536);
    for (auto _ : state) {
        for (int offset = 0; offset + packetBytes <= second.size(); offset += packetBytes) {
            int length = 0;
            audioEncoderEncode(ctx.get(), second.constData() + offset, packetBytes, out.data(),
                               &length, int(out.size()), rate, 2, AudioSampleFormat::Float32);
            benchmark::DoNotOptimize(length);
        }
    }
    // Seconds of sound per second of work.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeRealTime)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// Time from a tone's onset in the sink to the first datagram that carries
// it, less the time the sound server itself takes to show the onset on the
// sink's monitor: what capture, encoding and sending add.
void BM_CaptureToDatagramLatency(benchmark::State &state)
{
    PulseDaemon daemon;
    if (!daemon.start({{"speakers", "Speakers"}})) {
        state.SkipWithError("pulseaudio did not start");
        return;
    }
    FakeAudioReceiver receiver;
    if (!receiver.bind(QStringLiteral("127.0.0.165"))) {
        state.SkipWithError("bind failed");
        return;
    }
    desktop_audio sender(QStringLiteral("127.0.0.165"), receiver.port());
    sender.startRecorder();
    PulseMonitorRecorder probe;
    if (!probe.open(QStringLiteral("speakers"), 10)) {
        state.SkipWithError("monitor did not open");
        return;
    }
    for (auto _ : state) {
        QByteArray scratch;
        probe.readAvailable(scratch);
        receiver.drain();
        // Datagram sizes of silence are steady and small; a tone's are not,
        // so the onset shows as the first datagram clearly larger than quiet
        // ones. Measure quiet sizes first.
        const auto quiet = receiver.receive(10, 1000);
        int quietMax = 0;
        for (const auto &d : quiet) {
            quietMax = std::max(quietMax, d.size);
        }
        QElapsedTimer clock;
        clock.start();
        daemon.playTone(1000.0, 0.5, 300);
        qint64 monitorMs = -1;
        qint64 datagramMs = -1;
        while (clock.elapsed() < 3000 && (monitorMs < 0 || datagramMs < 0)) {
            if (monitorMs < 0) {
                QByteArray chunk;
                if (probe.readAvailable(chunk) > 0) {
                    const auto *s = reinterpret_cast<const int16_t *>(chunk.constData());
                    for (int i = 0; i < chunk.size() / 2; ++i) {
                        if (std::abs(int(s[i])) > 8000) {
                            monitorMs = clock.elapsed();
                            break;
                        }
                    }
                }
            }
            if (datagramMs < 0) {
                for (const auto &d : receiver.receive(1, 2)) {
                    if (d.size > quietMax + 40) {
                        datagramMs = clock.elapsed();
                    }
                }
            } else {
                QThread::msleep(1);
            }
        }
        daemon.stopTones();
        if (monitorMs < 0 || datagramMs < 0) {
            state.SkipWithError("the tone was not seen");
            break;
        }
        state.SetIterationTime(double(std::max<qint64>(0, datagramMs - monitorMs)) / 1000.0);
        QThread::msleep(300);
    }
    sender.stopRecorder();
}
BENCHMARK(BM_CaptureToDatagramLatency)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
