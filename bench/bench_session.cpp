// The command-line caster, kivrun-cast, as a user runs it: connected to a
// loopback moderator receiver (a process of its own that discards what it
// gets) with sound playing and the pointer sent apart, at 1920x1080 and 30
// frames a second, for a fixed time, for each of two moving pictures on the
// X screen: a detailed desktop picture that a child process pans at the
// same rate, and ffmpeg's testsrc2 pattern that ffplay plays full screen
// (left out when ffplay is not installed). Counted over the whole caster
// process, every thread, while it casts. Printed for each: grab and encode
// alone, the achieved frame rate and bitrate, the processor time by thread
// and for the whole process, the pointer thread's share against its goal
// (at most 1 % of a core), and ffmpeg's own x11grab + libx264 (superfast,
// zerolatency, at the bitrate the cast used) on the same moving screen with
// the ratio of the two per-frame costs. The last line sums both pictures up
// against the goals: a ratio of at most 0.75 at 29.5 frames a second or
// more, and the pointer thread at 1 % of a core or less.
//
//   bench_session [seconds]      (default 10 a picture; needs DISPLAY, an X
//                                 screen of 1920x1080, and kivrun-cast built)

#include "bench/benchfigures.h"
#include "bench/panningdesktop.h"
#include "capture/grabberfactory.h"
#include "capture/iscreengrabber.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "encoder/ffencoder.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/testenvironment.h"
#include "tests/tools/castfakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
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
bool runFfmpeg(int seconds, int bitrate, double *cpuSecondsUsed, int *frames)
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
                            QString::number(bitrate),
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
    double pointerPercent = 0;
};

constexpr const char *kReceiverIp = "127.0.0.150";

void endChild(QProcess &child)
{
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(5000);
    }
}

// The receiver's process: a discarding loopback receiver as the command-line
// caster meets it (the text, heartbeat and moderator channels of a moderator
// receiver, the session, the sound and the pointer ports), until
// "stop FROM TO" comes on standard input (CLOCK_MONOTONIC nanoseconds);
// then prints what it got between the two.
int receive(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString ip = QString::fromLatin1(kReceiverIp);
    FakeReceiverChannels channels(ip, {true, false});
    channels.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    FakeAudioReceiver sound;
    FakeAudioReceiver pointer;
    if (!channels.start() || !sound.bind(ip) || !pointer.bind(ip, 51050)) {
        std::fprintf(stderr, "bench_session --receive: cannot listen on %s\n", kReceiverIp);
        return 1;
    }
    FakeSessionReceiver receiver;
    FakeSessionReceiver::Options options = BenchFigures::desktopReceiver(kFrameRate);
    options.portsReplyBody = FakePlist::portsReply(sound.port(), 0, 51050);
    if (!receiver.start(QHostAddress(ip), options)) {
        std::fprintf(stderr, "bench_session --receive: cannot listen on %s\n", kReceiverIp);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // The sound and pointer datagrams are counted as they come, so that the
    // sockets' queues never fill.
    std::atomic<bool> reading{true};
    std::atomic<int> soundDatagrams{0};
    std::atomic<int> pointerDatagrams{0};
    std::thread reader([&] {
        while (reading.load()) {
            soundDatagrams += int(sound.receive(64, 10).size());
            pointerDatagrams += int(pointer.receive(64, 10).size());
        }
    });
    char line[128] = {};
    long long from = 0;
    long long to = 0;
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
        if (std::sscanf(line, "stop %lld %lld", &from, &to) == 2) {
            break;
        }
    }
    reading = false;
    reader.join();
    int frames = 0;
    int64_t first = 0;
    int64_t last = 0;
    qint64 bytes = 0;
    for (const auto &p : receiver.packets()) {
        if (p.type == 257 && p.completeNs >= from && p.completeNs <= to) {
            first = frames == 0 ? p.completeNs : first;
            last = p.completeNs;
            bytes += p.length;
            ++frames;
        }
    }
    receiver.stop();
    std::printf("frames %d span_ms %.1f bytes %lld sound %d pointer %d\n", frames,
                double(last - first) / 1e6, static_cast<long long>(bytes), soundDatagrams.load(),
                pointerDatagrams.load());
    std::fflush(stdout);
    return 0;
}

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The processor time of a process, every thread, the ended ones too.
double processCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = file.readAll();
    // The fields after the name, which may hold spaces: utime and stime are
    // the 14th and 15th of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Processor nanoseconds of each living thread of a process, by thread id.
struct ThreadTime {
    QString name;
    qint64 ns = 0;
};
std::map<QString, ThreadTime> threadTimes(qint64 pid)
{
    std::map<QString, ThreadTime> times;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(folder + "/" + tid + "/comm");
        QFile schedstat(folder + "/" + tid + "/schedstat");
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) {
            continue;
        }
        ThreadTime time;
        time.name = QString::fromLocal8Bit(comm.readAll().trimmed());
        time.ns = schedstat.readAll().split(' ').value(0).toLongLong();
        times[tid] = time;
    }
    return times;
}

struct CastResult {
    bool ran = false;
    int frames = 0;
    double fps = 0;
    double cpuSeconds = 0;
    double seconds = 0;
    double bitsPerSecond = 0;
    double pointerPercent = 0;
    int soundDatagrams = 0;
    int pointerDatagrams = 0;
};

// kivrun-cast as a user runs it, into the receiver's process; counted over
// the whole caster process for `seconds` once it casts.
CastResult measureCast(int seconds)
{
    CastResult result;
    QProcess receiver;
    receiver.start(QCoreApplication::applicationFilePath(), {"--receive"});
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(10000) ||
        receiver.readLine().trimmed() != "ready") {
        std::fprintf(stderr, "bench_session: the receiver did not start\n");
        endChild(receiver);
        return result;
    }
    QProcess cast;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    cast.setProcessEnvironment(environment);
    cast.start(QStringLiteral(KIVRUN_CAST_PATH), {QString::fromLatin1(kReceiverIp)});
    bool casting = false;
    QElapsedTimer waiting;
    waiting.start();
    QByteArray said;
    while (!casting && waiting.elapsed() < 30000 && cast.state() != QProcess::NotRunning) {
        cast.waitForReadyRead(200);
        said += cast.readAllStandardError();
        casting = said.contains("kivrun-cast: casting");
    }
    if (!casting) {
        std::fprintf(stderr, "bench_session: kivrun-cast did not cast:\n%s\n", said.constData());
        endChild(cast);
        endChild(receiver);
        return result;
    }
    // The encoder's start and the first frames are not what a cast costs.
    QThread::sleep(1);
    const qint64 pid = cast.processId();
    const std::map<QString, ThreadTime> before = threadTimes(pid);
    const double cpuBefore = processCpuSeconds(pid);
    const int64_t from = monotonicNs();
    QThread::sleep(unsigned(seconds));
    const int64_t to = monotonicNs();
    const double cpuAfter = processCpuSeconds(pid);
    const std::map<QString, ThreadTime> after = threadTimes(pid);
    ::kill(pid_t(pid), SIGINT);
    if (!cast.waitForFinished(30000)) {
        endChild(cast);
    }
    receiver.write(QStringLiteral("stop %1 %2\n").arg(from).arg(to).toLatin1());
    receiver.closeWriteChannel();
    receiver.waitForFinished(10000);
    double spanMs = 0;
    qint64 bytes = 0;
    for (const QByteArray &line : receiver.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 10 && words[0] == "frames") {
            result.frames = words[1].toInt();
            spanMs = words[3].toDouble();
            bytes = words[5].toLongLong();
            result.soundDatagrams = words[7].toInt();
            result.pointerDatagrams = words[9].toInt();
        }
    }
    result.seconds = double(to - from) / 1e9;
    result.cpuSeconds = cpuAfter - cpuBefore;
    result.fps =
        result.frames > 1 && spanMs > 0 ? 1000.0 * double(result.frames - 1) / spanMs : 0.0;
    result.bitsPerSecond = 8.0 * double(bytes) / result.seconds;
    result.ran = result.frames > 0;

    // The split by thread, threads of one name together.
    std::map<QString, std::pair<int, qint64>> byName;
    qint64 threadsNs = 0;
    for (const auto &[tid, time] : after) {
        const auto earlier = before.find(tid);
        const qint64 ns = time.ns - (earlier != before.end() ? earlier->second.ns : 0);
        byName[time.name].first += 1;
        byName[time.name].second += ns;
        threadsNs += ns;
    }
    std::vector<std::pair<QString, std::pair<int, qint64>>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.second.second > b.second.second; });
    std::printf("caster threads (%% of one core, ms a frame):\n");
    for (const auto &[name, entry] : sorted) {
        const double percent = 100.0 * double(entry.second) / 1e9 / result.seconds;
        std::printf("  %-18s x%-3d %6.2f%% %7.2f\n", qPrintable(name), entry.first, percent,
                    result.frames > 0 ? double(entry.second) / 1e6 / result.frames : 0.0);
        if (name == QLatin1String("kv-pointer")) {
            result.pointerPercent = percent;
        }
    }
    std::printf("  %-18s      %6.2f%% (whole process: %.2f%%)\n", "threads alive at the end",
                100.0 * double(threadsNs) / 1e9 / result.seconds,
                100.0 * result.cpuSeconds / result.seconds);
    return result;
}

// One cast and one ffmpeg run on the picture that is on the screen now.
PictureResult measurePicture(const char *name, int seconds)
{
    std::printf("== picture %s\n", name);
    measureStages();

    PictureResult result;
    const CastResult cast = measureCast(seconds);
    if (!cast.ran) {
        std::printf("cast                     no frame arrived\n");
        return result;
    }
    result.fps = cast.fps;
    const double ourMsPerFrame = 1000.0 * cast.cpuSeconds / cast.frames;
    std::printf("requested_fps            %d\nachieved_fps             %.1f\n", kFrameRate,
                result.fps);
    std::printf("bitrate_mbit_s           %.2f\n", cast.bitsPerSecond / 1e6);
    std::printf("sound_datagrams          %d\npointer_datagrams        %d\n", cast.soundDatagrams,
                cast.pointerDatagrams);
    std::printf("caster_cpu_s             %.2f (%.0f%% of one core)\n", cast.cpuSeconds,
                100.0 * cast.cpuSeconds / cast.seconds);
    std::printf("caster_cpu_ms_per_frame  %.2f\n", ourMsPerFrame);
    result.pointerPercent = cast.pointerPercent;
    std::printf("pointer_thread_cpu       %.2f%% of one core; goal (<= 1%%) %s\n",
                cast.pointerPercent,
                cast.pointerDatagrams > 0 && cast.pointerPercent <= 1.0 ? "met" : "missed");

    double ffmpegCpu = 0;
    int ffmpegFrames = 0;
    // At the bitrate the cast itself used: a lower one is cheaper to encode.
    const int bitrate = qMax(500000, int(cast.bitsPerSecond));
    if (!runFfmpeg(seconds, bitrate, &ffmpegCpu, &ffmpegFrames)) {
        std::printf("ffmpeg                   unavailable\n");
        return result;
    }
    const double ffmpegMsPerFrame = 1000.0 * ffmpegCpu / ffmpegFrames;
    result.ratio = ffmpegMsPerFrame > 0 ? ourMsPerFrame / ffmpegMsPerFrame : 0.0;
    result.ran = true;
    std::printf("ffmpeg_bitrate_mbit_s    %.2f\n", bitrate / 1e6);
    std::printf("ffmpeg_fps               %.1f\nffmpeg_cpu_ms_per_frame  %.2f\n",
                double(ffmpegFrames) / seconds, ffmpegMsPerFrame);
    std::printf("cpu_ratio_caster_to_ffmpeg %.2f; goal (<= 0.75 at >= 29.5 fps) %s\n", result.ratio,
                result.ratio <= 0.75 && result.fps >= 29.5 ? "met" : "missed");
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
    // Sound plays all along, as it mostly does on a desktop; without a sound
    // server the cast goes on without sound, and says so.
    PulseDaemon sound;
    if (!sound.start({{"speakers", "Speakers"}}) ||
        !sound.playTone(440.0, 0.3, (seconds * 4 + 120) * 1000)) {
        std::printf("note: no sound server, the cast sends no sound\n");
    }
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
        summary += QString::asprintf(" pan ratio %.2f at %.1f fps, pointer %.2f%%;", pan.ratio,
                                     pan.fps, pan.pointerPercent);
        met = met && pan.ran && pan.ratio <= 0.75 && pan.fps >= 29.5 && pan.pointerPercent <= 1.0;
    }
    {
        QProcess player;
        if (!startTestPattern(player)) {
            std::printf("== picture testsrc2: ffplay unavailable\n");
            summary += " testsrc2 not run (no ffplay);";
        } else {
            const PictureResult pattern = measurePicture("testsrc2", seconds);
            endChild(player);
            summary += QString::asprintf(" testsrc2 ratio %.2f at %.1f fps, pointer %.2f%%;",
                                         pattern.ratio, pattern.fps, pattern.pointerPercent);
            met = met && pattern.ran && pattern.ratio <= 0.75 && pattern.fps >= 29.5 &&
                  pattern.pointerPercent <= 1.0;
        }
    }
    std::printf("summary:%s goal (ratio <= 0.75 at >= 29.5 fps, pointer <= 1%%) %s\n",
                qPrintable(summary), met ? "met" : "missed");
    return 0;
}
