// One 1920x1080 casting session at 30 frames a second for a fixed time into
// a loopback receiver (a process of its own) that discards what it gets,
// for each of two moving pictures on the X screen: a detailed desktop
// picture that a child process pans at the same rate, and ffmpeg's testsrc2
// pattern that ffplay plays full screen (left out when ffplay is not
// installed). Printed for each: the achieved frame rate (from the first to
// the last frame the receiver got), processor milliseconds per frame for
// grab and encode alone, the send time, and the session's processor time
// per frame; beside it ffmpeg's own x11grab + libx264 (superfast,
// zerolatency, 4 Mbit/s) on the same moving screen, and the ratio of the two
// per-frame costs. The last line sums both pictures up against the goal: a
// ratio of at most 0.75 at 29.5 frames a second or more.
//
//   bench_session [seconds]      (default 10 a picture; needs DISPLAY, an X
//                                 screen of 1920x1080)

#include "bench/panningdesktop.h"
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
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using PanningDesktop::kFrameRate;
using PanningDesktop::kHeight;
using PanningDesktop::kWidth;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Grab and encode alone, outside the session: processor milliseconds a frame.
void measureStages()
{
    std::unique_ptr<IScreenGrabber> grabber =
        GrabberFactory::createDesktopGrabber(GrabberFactory::desktopWindow());
    FFEncoder encoder;
    encoder.init(kWidth, kHeight, 0, kFrameRate, 0, kWidth, kHeight, 0);
    std::vector<uint8_t> out(static_cast<size_t>(kEncoderOutputCapacity));
    double grabMs = 0;
    double encodeMs = 0;
    int encoded = 0;
    for (int i = 0; i < 60; ++i) {
        // Waiting for the next change of the screen costs no processor time.
        double before = processCpuMs();
        uint8_t *frame = grabber->grab();
        grabMs += processCpuMs() - before;
        if (frame == nullptr) {
            continue;
        }
        int length = 0;
        before = processCpuMs();
        encoder.encode(frame, out.data(), &length, encoded == 0);
        encodeMs += processCpuMs() - before;
        ++encoded;
    }
    encoder.close();
    if (encoded > 0) {
        std::printf("grab_cpu_ms_per_frame    %.2f\nencode_cpu_ms_per_frame  %.2f\n",
                    grabMs / encoded, encodeMs / encoded);
    }
}

// The reference: ffmpeg's own capture and libx264 on the same screen.
// Returns false when ffmpeg cannot run; frames receives what it encoded.
bool runFfmpeg(int seconds, double *cpuSecondsUsed, int *frames)
{
    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin",
                            "-loglevel",
                            "error",
                            "-nostats",
                            "-progress",
                            "pipe:1",
                            "-f",
                            "x11grab",
                            "-video_size",
                            QString("%1x%2").arg(kWidth).arg(kHeight),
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
                            "-b:v",
                            "4M",
                            "-f",
                            "null",
                            "-"});
    if (!ffmpeg.waitForStarted(5000) || !ffmpeg.waitForFinished(seconds * 1000 + 30000) ||
        ffmpeg.exitCode() != 0) {
        return false;
    }
    *cpuSecondsUsed = cpuSeconds(RUSAGE_CHILDREN) - childBefore;
    *frames = 0;
    for (const QByteArray &line : ffmpeg.readAllStandardOutput().split('\n')) {
        if (line.startsWith("frame=")) {
            *frames = line.mid(6).trimmed().toInt();
        }
    }
    return *frames > 0;
}

// ffmpeg's testsrc2 pattern, full screen at the frame rate: no border, at
// 0,0. False when ffplay is missing or did not show its window.
bool startTestPattern(QProcess &player)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("SDL_VIDEODRIVER", "x11");
    player.setProcessEnvironment(environment);
    player.start("ffplay",
                 {"-loglevel", "error", "-nostats", "-an", "-noborder", "-left", "0", "-top", "0",
                  "-f", "lavfi", "-i",
                  QString("testsrc2=size=%1x%2:rate=%3").arg(kWidth).arg(kHeight).arg(kFrameRate)});
    if (!player.waitForStarted(5000)) {
        return false;
    }
    // The window is up once the root is covered by it; a second is plenty.
    return !player.waitForFinished(2000);
}

struct PictureResult {
    bool ran = false;
    double fps = 0;
    double ratio = 0;
};

void endChild(QProcess &child)
{
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(5000);
    }
}

// The receiver's process: a discarding loopback receiver until "stop" comes
// on standard input; then prints the frames it got.
int receive(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeSessionReceiver receiver;
    FakeSessionReceiver::Options options;
    options.decode = false;
    options.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1920"},
                                                    {"casting_win_height", "1080"},
                                                    {"Framerate", QString::number(kFrameRate)},
                                                    {"feature", "1"}});
    options.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    if (!receiver.start(QHostAddress("127.0.0.150"), options)) {
        std::fprintf(stderr, "bench_session --receive: cannot listen on 127.0.0.150\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof(line), stdin) != nullptr && std::strncmp(line, "stop", 4) != 0) {
    }
    int frames = 0;
    int64_t first = 0;
    int64_t last = 0;
    for (const auto &p : receiver.packets()) {
        if (p.type == 257) {
            first = frames == 0 ? p.completeNs : first;
            last = p.completeNs;
            ++frames;
        }
    }
    receiver.stop();
    std::printf("frames %d span_ms %.1f\n", frames, double(last - first) / 1e6);
    std::fflush(stdout);
    return 0;
}

// One session and one ffmpeg run on the picture that is on the screen now.
PictureResult measurePicture(const char *name, int seconds)
{
    std::printf("== picture %s\n", name);
    measureStages();

    PictureResult result;
    // The receiver is a process of its own: its reading is not the caster's.
    QProcess receiver;
    receiver.start(QCoreApplication::applicationFilePath(), {"--receive"});
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(10000) ||
        receiver.readLine().trimmed() != "ready") {
        std::fprintf(stderr, "bench_session: the receiver did not start\n");
        endChild(receiver);
        return result;
    }
    QMutex mutex;
    int statFrames = 0;
    long sendMsSum = 0;
    double ourCpu = 0;
    double wallSeconds = 0;
    {
        desktop_rtsp session("127.0.0.150", 0, false, false);
        QObject::connect(
            &session, &desktop_rtsp::signalMirrorStats, &session,
            [&](int frames, int, int avgSend, int) {
                QMutexLocker lock(&mutex);
                statFrames += frames;
                sendMsSum += long(avgSend) * frames;
            },
            Qt::DirectConnection);
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        session.startSession();
        QThread::sleep(unsigned(seconds));
        session.stopSession();
        wallSeconds = double(wall.elapsed()) / 1000.0;
        ourCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    }
    receiver.write("stop\n");
    receiver.closeWriteChannel();
    receiver.waitForFinished(10000);
    int frames = 0;
    double spanMs = 0;
    for (const QByteArray &line : receiver.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 4 && words[0] == "frames") {
            frames = words[1].toInt();
            spanMs = words[3].toDouble();
        }
    }
    const double ourMsPerFrame = frames > 0 ? 1000.0 * ourCpu / frames : 0.0;
    // The rate while frames flow, from the first to the last that arrived:
    // the session's start and end are not streaming time.
    result.fps = frames > 1 && spanMs > 0 ? 1000.0 * double(frames - 1) / spanMs : 0.0;
    std::printf("requested_fps            %d\nachieved_fps             %.1f\n", kFrameRate,
                result.fps);
    {
        QMutexLocker lock(&mutex);
        std::printf("send_ms_per_frame        %.2f\n",
                    statFrames > 0 ? double(sendMsSum) / statFrames : 0.0);
    }
    std::printf("session_cpu_s            %.2f (%.0f%% of one core)\n", ourCpu,
                100.0 * ourCpu / wallSeconds);
    std::printf("session_cpu_ms_per_frame %.2f\n", ourMsPerFrame);

    double ffmpegCpu = 0;
    int ffmpegFrames = 0;
    if (!runFfmpeg(seconds, &ffmpegCpu, &ffmpegFrames)) {
        std::printf("ffmpeg                   unavailable\n");
        return result;
    }
    const double ffmpegMsPerFrame = 1000.0 * ffmpegCpu / ffmpegFrames;
    result.ratio = ffmpegMsPerFrame > 0 ? ourMsPerFrame / ffmpegMsPerFrame : 0.0;
    result.ran = true;
    std::printf("ffmpeg_fps               %.1f\nffmpeg_cpu_ms_per_frame  %.2f\n",
                double(ffmpegFrames) / seconds, ffmpegMsPerFrame);
    std::printf("cpu_ratio_session_to_ffmpeg %.2f\n", result.ratio);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], PanningDesktop::kChildOption) == 0) {
        return PanningDesktop::runChild(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--receive") == 0) {
        return receive(argc, argv);
    }
    TestEnvironment::setUpPrivateHome();
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_session: needs DISPLAY\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    ScreenMetrics::setOverride(QRect(0, 0, kWidth, kHeight));
    SettingsFiles::writeSetting("HardwareEncode", "0");

    // Each picture is drawn by a process of its own, so that drawing counts
    // neither to the session's time nor to ffmpeg's (it is reaped only after
    // both were measured).
    QString summary;
    bool met = true;
    {
        QProcess animator;
        if (!PanningDesktop::start(animator)) {
            std::fprintf(stderr, "bench_session: the moving picture did not start\n");
            return 1;
        }
        const PictureResult pan = measurePicture("pan", seconds);
        endChild(animator);
        summary += QString::asprintf(" pan ratio %.2f at %.1f fps;", pan.ratio, pan.fps);
        met = met && pan.ran && pan.ratio <= 0.75 && pan.fps >= 29.5;
    }
    {
        QProcess player;
        if (!startTestPattern(player)) {
            std::printf("== picture testsrc2: ffplay unavailable\n");
            summary += " testsrc2 not run (no ffplay);";
        } else {
            const PictureResult pattern = measurePicture("testsrc2", seconds);
            endChild(player);
            summary +=
                QString::asprintf(" testsrc2 ratio %.2f at %.1f fps;", pattern.ratio, pattern.fps);
            met = met && pattern.ran && pattern.ratio <= 0.75 && pattern.fps >= 29.5;
        }
    }
    std::printf("summary:%s goal (ratio <= 0.75 at >= 29.5 fps) %s\n", qPrintable(summary),
                met ? "met" : "missed");
    return 0;
}
