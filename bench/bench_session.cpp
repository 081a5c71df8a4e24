// One 1920x1080 casting session for a fixed time into a loopback receiver
// that discards what it gets: achieved frames per second against the
// requested rate, milliseconds per frame for grab, encode and send, and the
// processor time used; beside it ffmpeg's own x11grab + libx264 with the same
// settings into a null output, as a ratio.
//
//   bench_session [seconds]      (needs DISPLAY, an X screen of 1920x1080)

#include "capture/grabberfactory.h"
#include "capture/iscreengrabber.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "encoder/ffencoder.h"
#include "session/desktop_rtsp.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kFrameRate = 25;

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment::setUpPrivateHome();
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_session: needs DISPLAY\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
    SettingsFiles::writeSetting("HardwareEncode", "0");

    // Per-stage cost outside the session: grab and encode the same frames.
    {
        std::unique_ptr<IScreenGrabber> grabber =
            GrabberFactory::createDesktopGrabber(GrabberFactory::desktopWindow());
        FFEncoder encoder;
        encoder.init(1920, 1080, 0, kFrameRate, 0, 1920, 1080, 0);
        std::vector<uint8_t> out(static_cast<size_t>(kEncoderOutputCapacity));
        double grabMs = 0;
        double encodeMs = 0;
        const int frames = 50;
        for (int i = 0; i < frames; ++i) {
            QElapsedTimer t;
            t.start();
            uint8_t *frame = grabber->grab();
            grabMs += double(t.nsecsElapsed()) / 1e6;
            if (frame == nullptr) {
                continue;
            }
            int length = 0;
            t.restart();
            encoder.encode(frame, out.data(), &length, i == 0);
            encodeMs += double(t.nsecsElapsed()) / 1e6;
        }
        encoder.close();
        std::printf("grab_ms_per_frame    %.2f\nencode_ms_per_frame  %.2f\n", grabMs / frames,
                    encodeMs / frames);
    }

    FakeSessionReceiver receiver;
    FakeSessionReceiver::Options options;
    options.decode = false;
    options.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1920"},
                                                    {"casting_win_height", "1080"},
                                                    {"Framerate", QString::number(kFrameRate)},
                                                    {"feature", "1"}});
    options.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    if (!receiver.start(QHostAddress("127.0.0.150"), options)) {
        std::fprintf(stderr, "bench_session: cannot listen on 127.0.0.150\n");
        return 1;
    }
    QMutex mutex;
    int statFrames = 0;
    int statWindows = 0;
    long sendMsSum = 0;
    desktop_rtsp session("127.0.0.150", 0, false, false);
    QObject::connect(
        &session, &desktop_rtsp::signalMirrorStats, &session,
        [&](int frames, int, int avgSend, int) {
            QMutexLocker lock(&mutex);
            statFrames += frames;
            sendMsSum += long(avgSend) * frames;
            ++statWindows;
        },
        Qt::DirectConnection);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    session.startSession();
    QThread::sleep(unsigned(seconds));
    session.stopSession();
    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    int frames = 0;
    for (const auto &p : receiver.packets()) {
        frames += p.type == 257 ? 1 : 0;
    }
    std::printf("requested_fps        %d\nachieved_fps         %.1f\n", kFrameRate,
                double(frames) / wallSeconds);
    {
        QMutexLocker lock(&mutex);
        std::printf("send_ms_per_frame    %.2f\n",
                    statFrames > 0 ? double(sendMsSum) / statFrames : 0.0);
    }
    std::printf("session_cpu_s        %.2f (%.0f%% of one core)\n", ourCpu,
                100.0 * ourCpu / wallSeconds);

    // The reference: ffmpeg's own capture and libx264 at the same settings.
    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel",
                            "error",
                            "-f",
                            "x11grab",
                            "-video_size",
                            "1920x1080",
                            "-framerate",
                            QString::number(kFrameRate),
                            "-i",
                            QString::fromLocal8Bit(qgetenv("DISPLAY")),
                            "-t",
                            QString::number(seconds),
                            "-c:v",
                            "libx264",
                            "-preset",
                            "superfast",
                            "-tune",
                            "zerolatency",
                            "-f",
                            "null",
                            "-"});
    if (!ffmpeg.waitForStarted(5000) || !ffmpeg.waitForFinished(seconds * 1000 + 30000)) {
        std::printf("ffmpeg_cpu_s         unavailable\n");
        return 0;
    }
    const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - childBefore;
    std::printf("ffmpeg_cpu_s         %.2f\ncpu_ratio_session_to_ffmpeg %.2f\n", ffmpegCpu,
                ffmpegCpu > 0 ? ourCpu / ffmpegCpu : 0.0);
    return 0;
}
