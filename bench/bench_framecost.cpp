// What one frame of a cast costs, stage by stage, beside libx264 alone on
// the same pictures with the same settings, in one run.
//
// A child process pans a detailed desktop picture across the 1920x1080 X
// screen at 30 frames a second; a casting session (the session controller
// and its video worker, as the window and the command-line caster run them,
// without sound and with the pointer drawn into the frames) casts it at 30
// frames a second into a receiver in another process, which discards what it
// gets and notes when each frame's last byte arrived. Every step the video
// worker marks is stamped with the process's processor time, its system
// time, its context switches and its page faults, so each frame's cost is
// split by stage: the pacing sleep, the worker's checks, the wait for the
// screen's change, capture, the pointer, colour conversion, encode,
// packetising, send and the loop around them, as processor and wall time a
// frame (processor time counts every thread, the encoder's slice threads
// included). Then the same panned pictures, made I420 beforehand each time
// outside the count, go through libx264 alone at the same rate with the
// session's own codec settings (FFEncoder::openCodec); the cast's processor
// time a frame over libx264's is the ratio. Last, each frame's latency from
// the start of its capture to the arrival of its last byte at the receiver,
// split the same way. Rounds repeat all of it; the load is printed beside
// each.
//
//   bench_framecost [seconds] [rounds]   (default 10 s a cast, 3 rounds;
//                                 needs DISPLAY, an X screen of 1920x1080;
//                                 as root it runs in a network namespace of
//                                 its own, so the receiver's fixed ports are
//                                 free)

#include "bench/benchfigures.h"
#include "bench/panningdesktop.h"
#include "core/framesteps.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "encoder/bgratoi420converter.h"
#include "encoder/ffencoder.h"
#include "encoder/ffmpegptr.h"
#include "session/desktop_rtsp.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using BenchFigures::loadAverage;
using BenchFigures::ms;
using BenchFigures::percentile;
using PanningDesktop::kFrameRate;
using PanningDesktop::kHeight;
using PanningDesktop::kWidth;

constexpr const char *kReceiverIp = "127.0.0.152";
constexpr char kReceiveOption[] = "--receive";
constexpr int kWarmUpFrames = kFrameRate;

// The process's counters at one moment: processor time of every thread,
// the system part of it, context switches and minor page faults.
struct Usage {
    int64_t cpuNs = 0;
    int64_t systemUs = 0;
    long voluntary = 0;
    long involuntary = 0;
    long minorFaults = 0;

    Usage operator-(const Usage &o) const
    {
        return {cpuNs - o.cpuNs, systemUs - o.systemUs, voluntary - o.voluntary,
                involuntary - o.involuntary, minorFaults - o.minorFaults};
    }
    Usage &operator+=(const Usage &o)
    {
        cpuNs += o.cpuNs;
        systemUs += o.systemUs;
        voluntary += o.voluntary;
        involuntary += o.involuntary;
        minorFaults += o.minorFaults;
        return *this;
    }
};

Usage processUsage()
{
    Usage usage;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    usage.cpuNs = int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    usage.systemUs = int64_t(r.ru_stime.tv_sec) * 1000000 + r.ru_stime.tv_usec;
    usage.voluntary = r.ru_nvcsw;
    usage.involuntary = r.ru_nivcsw;
    usage.minorFaults = r.ru_minflt;
    return usage;
}

int64_t threadCpuNs()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
}

// A stage is named by the mark that ends it: its cost runs from the mark
// before (whichever it was) to this one.
struct Stage {
    FrameSteps::Step end;
    const char *name;
};
constexpr Stage kStages[] = {
    {FrameSteps::Paced, "pacing"},        {FrameSteps::GrabStart, "checks"},
    {FrameSteps::Damaged, "change wait"}, {FrameSteps::Grabbed, "capture"},
    {FrameSteps::GrabDone, "pointer"},    {FrameSteps::Converted, "convert"},
    {FrameSteps::Encoded, "encode"},      {FrameSteps::Packetised, "packetise"},
    {FrameSteps::Sent, "send"},           {FrameSteps::IterationStart, "loop"},
};

// The marks of one pass of the worker's loop (the first of each step).
struct Pass {
    std::array<int64_t, FrameSteps::StepCount> at{};
};

// Stamps every mark of the video worker with the process's counters and
// adds what passed since the mark before to the stage that this mark ends,
// while counting. Keeps the marks of every pass that sent a frame.
class StageRecorder : public FrameSteps::Recorder
{
public:
    void mark(FrameSteps::Step step, int64_t ns) override
    {
        const int64_t ownStart = threadCpuNs();
        const Usage now = processUsage();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_workerTid == 0) {
            m_workerTid = gettid();
        }
        if (m_counting) {
            m_stageUsage[step] += now - m_last;
            m_stageWallNs[step] += ns - m_lastNs;
        }
        m_last = now;
        m_lastNs = ns;
        if (step == FrameSteps::IterationStart) {
            m_pass = Pass();
        }
        if (m_pass.at[step] == 0) {
            m_pass.at[step] = ns;
        }
        if (step == FrameSteps::Sent) {
            m_sent.push_back(m_pass);
            if (m_counting) {
                ++m_framesCounted;
                m_lastCounted = int(m_sent.size()) - 1;
                if (m_firstCounted < 0) {
                    m_firstCounted = m_lastCounted;
                }
            }
        }
        m_ownNs += threadCpuNs() - ownStart;
    }

    void startCounting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = processUsage();
        m_lastNs = FrameSteps::nowNs();
        m_counting = true;
        m_ownNs = 0;
    }
    void stopCounting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counting = false;
    }

    int sentCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_sent.size());
    }

    // Read after the session has stopped.
    const std::vector<Pass> &sent() const { return m_sent; }
    Usage stageUsage(FrameSteps::Step step) const { return m_stageUsage[step]; }
    int64_t stageWallNs(FrameSteps::Step step) const { return m_stageWallNs[step]; }
    int framesCounted() const { return m_framesCounted; }
    int firstCounted() const { return m_firstCounted; }
    int lastCounted() const { return m_lastCounted; }
    int64_t ownNs() const { return m_ownNs; }
    pid_t workerTid() const { return m_workerTid; }

private:
    std::mutex m_mutex;
    bool m_counting = false;
    Usage m_last;
    int64_t m_lastNs = 0;
    std::array<Usage, FrameSteps::StepCount> m_stageUsage{};
    std::array<int64_t, FrameSteps::StepCount> m_stageWallNs{};
    Pass m_pass;
    std::vector<Pass> m_sent;
    int m_framesCounted = 0;
    int m_firstCounted = -1;
    int m_lastCounted = -1;
    int64_t m_ownNs = 0;
    pid_t m_workerTid = 0;
};

// One thread's counters from /proc.
struct ThreadUsage {
    QString name;
    int64_t cpuNs = 0;
    int64_t systemTicks = 0;
    long voluntary = 0;
    long involuntary = 0;
};

std::map<int, ThreadUsage> threadUsages()
{
    std::map<int, ThreadUsage> usages;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = tasks.filePath(entry);
        QFile comm(base + QStringLiteral("/comm"));
        QFile schedstat(base + QStringLiteral("/schedstat"));
        QFile stat(base + QStringLiteral("/stat"));
        QFile status(base + QStringLiteral("/status"));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly) ||
            !stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
            continue; // it ended meanwhile
        }
        ThreadUsage usage;
        usage.name = QString::fromLocal8Bit(comm.readAll().trimmed());
        usage.cpuNs = schedstat.readAll().split(' ').value(0).toLongLong();
        // Fields after the name in parentheses: stime is the 15th field.
        const QByteArray statText = stat.readAll();
        const QList<QByteArray> fields =
            statText.mid(statText.lastIndexOf(')') + 2).split(' '); // from field 3
        usage.systemTicks = fields.value(12).toLongLong();
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                usage.voluntary = line.mid(24).trimmed().toLong();
            } else if (line.startsWith("nonvoluntary_ctxt_switches:")) {
                usage.involuntary = line.mid(27).trimmed().toLong();
            }
        }
        usages[entry.toInt()] = usage;
    }
    return usages;
}

// What each kind of thread did between two readings, a frame.
void printThreads(const std::map<int, ThreadUsage> &before, const std::map<int, ThreadUsage> &after,
                  pid_t worker, int frames)
{
    struct Sum {
        int threads = 0;
        ThreadUsage usage;
    };
    std::map<QString, Sum> sums;
    const double ticksMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
    for (const auto &[tid, now] : after) {
        ThreadUsage then;
        if (const auto found = before.find(tid); found != before.end()) {
            then = found->second;
        }
        QString kind = now.name;
        if (tid == worker) {
            kind = QStringLiteral("video worker");
        } else if (now.name == QLatin1String("kv-video")) {
            kind = QStringLiteral("encoder slices");
        }
        Sum &sum = sums[kind];
        ++sum.threads;
        sum.usage.cpuNs += now.cpuNs - then.cpuNs;
        sum.usage.systemTicks += now.systemTicks - then.systemTicks;
        sum.usage.voluntary += now.voluntary - then.voluntary;
        sum.usage.involuntary += now.involuntary - then.involuntary;
    }
    std::printf("  threads, a frame:     cpu ms  sys ms   vol cs invol cs\n");
    for (const auto &[kind, sum] : sums) {
        if (sum.usage.cpuNs < 1000000 && sum.usage.voluntary < 10) {
            continue; // idle all along
        }
        std::printf("  %-16s x%-3d %7.2f %7.2f %8.1f %8.1f\n", qPrintable(kind), sum.threads,
                    ms(sum.usage.cpuNs) / frames, double(sum.usage.systemTicks) * ticksMs / frames,
                    double(sum.usage.voluntary) / frames, double(sum.usage.involuntary) / frames);
    }
}

// The receiver's process: takes the session and discards the frames; on
// "report" prints when each frame's last byte arrived (CLOCK_MONOTONIC ns),
// one a line, then "end".
int receive(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeSessionReceiver receiver;
    if (!receiver.start(QHostAddress(QString::fromLatin1(kReceiverIp)),
                        BenchFigures::desktopReceiver(kFrameRate))) {
        std::fprintf(stderr, "bench_framecost %s: cannot listen on %s\n", kReceiveOption,
                     kReceiverIp);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
        if (std::strncmp(line, "report", 6) != 0) {
            continue;
        }
        for (const FakeSessionReceiver::Packet &packet : receiver.packets()) {
            if (packet.type == 257) {
                std::printf("%lld\n", static_cast<long long>(packet.completeNs));
            }
        }
        std::printf("end\n");
        std::fflush(stdout);
    }
    receiver.stop();
    return 0;
}

bool readLine(QProcess &child, QByteArray *line, int timeoutMs)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    *line = child.readLine().trimmed();
    return true;
}

void endChild(QProcess &child)
{
    child.closeWriteChannel();
    if (!child.waitForFinished(5000)) {
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished(5000);
        }
    }
}

struct CastResult {
    bool ran = false;
    int frames = 0;
    double seconds = 0;
    double megabitsPerSecond = 0;
    Usage perFrameTotal; // the whole process, the recorder's own time taken out
    double cpuMsPerFrame = 0;
    double latencyMedianMs = 0;
    double latencyP90Ms = 0;
};

struct FloorResult {
    bool ran = false;
    int frames = 0;
    double cpuMsPerFrame = 0;
};

void printUsageRow(const char *name, double wallMs, const Usage &usage, int frames)
{
    std::printf("  %-12s %8.2f %7.2f %7.2f %8.1f %8.1f %7.1f\n", name, wallMs,
                ms(usage.cpuNs) / frames, double(usage.systemUs) / 1000.0 / frames,
                double(usage.voluntary) / frames, double(usage.involuntary) / frames,
                double(usage.minorFaults) / frames);
}

// Each counted frame's latency from the start of its capture to the arrival
// of its last byte, and where it went.
void printLatency(const StageRecorder &recorder, const std::vector<int64_t> &arrivals,
                  CastResult *result)
{
    const std::vector<Pass> &sent = recorder.sent();
    if (arrivals.size() != sent.size() || recorder.firstCounted() < 0) {
        std::printf("  latency: %zu frames sent, %zu arrived: not matched\n", sent.size(),
                    arrivals.size());
        return;
    }
    struct Part {
        const char *name;
        FrameSteps::Step from;
        FrameSteps::Step to; // StepCount: the arrival
    };
    constexpr Part kParts[] = {
        {"capture", FrameSteps::Damaged, FrameSteps::Grabbed},
        {"pointer", FrameSteps::Grabbed, FrameSteps::GrabDone},
        {"convert", FrameSteps::GrabDone, FrameSteps::Converted},
        {"encode", FrameSteps::Converted, FrameSteps::Encoded},
        {"packetise", FrameSteps::Encoded, FrameSteps::Packetised},
        {"send", FrameSteps::Packetised, FrameSteps::Sent},
        {"transport", FrameSteps::Sent, FrameSteps::StepCount},
    };
    std::vector<double> totals;
    std::vector<std::vector<double>> parts(std::size(kParts));
    for (int i = recorder.firstCounted(); i <= recorder.lastCounted(); ++i) {
        std::array<int64_t, FrameSteps::StepCount> at = sent[size_t(i)].at;
        // A step that a grabber does not report takes the stamp before it.
        for (int s = 1; s < FrameSteps::StepCount; ++s) {
            if (at[size_t(s)] == 0) {
                at[size_t(s)] = at[size_t(s) - 1];
            }
        }
        const int64_t arrival = arrivals[size_t(i)];
        totals.push_back(ms(arrival - at[FrameSteps::Damaged]));
        for (size_t p = 0; p < std::size(kParts); ++p) {
            const int64_t to =
                kParts[p].to == FrameSteps::StepCount ? arrival : at[size_t(kParts[p].to)];
            parts[p].push_back(ms(to - at[size_t(kParts[p].from)]));
        }
    }
    std::printf("  latency ms, capture to last byte:  total");
    for (const Part &part : kParts) {
        std::printf(" %9s", part.name);
    }
    std::printf("\n");
    for (const double fraction : {0.5, 0.9}) {
        std::printf("  %-33s %6.1f", fraction == 0.5 ? "median" : "p90",
                    percentile(totals, fraction));
        for (const std::vector<double> &values : parts) {
            std::printf(" %9.2f", percentile(values, fraction));
        }
        std::printf("\n");
    }
    result->latencyMedianMs = percentile(totals, 0.5);
    result->latencyP90Ms = percentile(totals, 0.9);
}

CastResult runCast(int seconds)
{
    CastResult result;
    QProcess receiver;
    receiver.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kReceiveOption)});
    QByteArray line;
    if (!receiver.waitForStarted(5000) || !readLine(receiver, &line, 10000) || line != "ready") {
        std::fprintf(stderr, "bench_framecost: the receiver did not start\n");
        endChild(receiver);
        return result;
    }
    StageRecorder recorder;
    FrameSteps::setRecorder(&recorder);
    Usage window;
    std::map<int, ThreadUsage> threadsBefore;
    std::map<int, ThreadUsage> threadsAfter;
    int64_t windowNs = 0;
    QString loadBefore;
    {
        desktop_rtsp session(QByteArray(kReceiverIp), 0, false, false);
        session.startSession();
        // The first frames build the encoder and warm the caches up.
        const bool streaming = FakeSessionReceiver::waitFor(
            [&]() { return recorder.sentCount() >= kWarmUpFrames; }, 20000);
        if (streaming) {
            loadBefore = loadAverage();
            threadsBefore = threadUsages();
            const Usage start = processUsage();
            const int64_t startNs = FrameSteps::nowNs();
            recorder.startCounting();
            QThread::msleep(unsigned(seconds) * 1000);
            recorder.stopCounting();
            window = processUsage() - start;
            windowNs = FrameSteps::nowNs() - startNs;
            threadsAfter = threadUsages();
        }
        session.stopSession();
    }
    FrameSteps::setRecorder(nullptr);
    std::vector<int64_t> arrivals;
    int64_t arrivalSpanNs = 0;
    receiver.write("report\n");
    while (readLine(receiver, &line, 10000) && line != "end") {
        arrivals.push_back(line.toLongLong());
    }
    endChild(receiver);
    const int frames = recorder.framesCounted();
    if (frames == 0) {
        std::fprintf(stderr, "bench_framecost: no frame was sent\n");
        return result;
    }
    result.ran = true;
    result.frames = frames;
    result.seconds = double(windowNs) / 1e9;
    (void)arrivalSpanNs;

    std::printf("  cast: %d frames in %.1f s (%.1f a second), load %s\n", frames, result.seconds,
                frames / result.seconds, qPrintable(loadBefore));
    std::printf("  stage, a frame:   wall ms  cpu ms  sys ms   vol cs invol cs  minflt\n");
    Usage stages;
    for (const Stage &stage : kStages) {
        const Usage usage = recorder.stageUsage(stage.end);
        stages += usage;
        printUsageRow(stage.name, ms(recorder.stageWallNs(stage.end)) / frames, usage, frames);
    }
    Usage total = window;
    total.cpuNs -= recorder.ownNs();
    const Usage outside = total - stages;
    printUsageRow("elsewhere", 0.0, outside, frames);
    printUsageRow("whole cast", ms(windowNs) / frames, total, frames);
    std::printf("  (the stamps' own %.3f ms a frame are taken out of the whole)\n",
                ms(recorder.ownNs()) / frames);
    printThreads(threadsBefore, threadsAfter, recorder.workerTid(), frames);
    result.perFrameTotal = total;
    result.cpuMsPerFrame = ms(total.cpuNs) / frames;
    printLatency(recorder, arrivals, &result);
    return result;
}

// libx264 alone: the same panned pictures at the same rate with the
// session's codec settings; each picture made I420 before its encode, that
// work taken out of the count (nothing else of the process runs meanwhile).
FloorResult runFloor(int frames)
{
    FloorResult result;
    const QImage panorama = PanningDesktop::picture();
    AvCodecContextPtr context =
        FFEncoder::openCodec(kWidth, kHeight, kWidth, kHeight, kFrameRate, 0);
    AvFramePtr picture;
    AvPacketPtr packet(av_packet_alloc());
    BgraToI420Converter converter;
    if (!context || !packet || !allocateSharedYuvPicture(kWidth, kHeight, picture) ||
        !converter.open(kWidth, kHeight, kWidth, kHeight)) {
        std::fprintf(stderr, "bench_framecost: libx264 did not open\n");
        return result;
    }
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    const long intervalNs = 1000000000L / kFrameRate;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    Usage start;
    int64_t preparingNs = 0;
    int64_t bytes = 0;
    std::vector<double> wallMs;
    const QString loadBefore = loadAverage();
    for (int i = 0; i < kWarmUpFrames + frames; ++i) {
        if (i == kWarmUpFrames) {
            start = processUsage();
            preparingNs = 0;
        }
        const int64_t prepareStart = threadCpuNs();
        if (av_frame_make_writable(picture.get()) < 0) {
            std::fprintf(stderr, "bench_framecost: no picture to write\n");
            return result;
        }
        const int offset = PanningDesktop::offsetAt(i);
        for (int row = 0; row < kHeight; ++row) {
            std::memcpy(frame.data() + size_t(row) * kWidth * 4,
                        panorama.constScanLine(row) + size_t(offset) * 4, size_t(kWidth) * 4);
        }
        converter.convert(frame.data(), picture->data, picture->linesize);
        preparingNs += threadCpuNs() - prepareStart;

        due.tv_nsec += intervalNs;
        if (due.tv_nsec >= 1000000000L) {
            due.tv_nsec -= 1000000000L;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);

        const int64_t encodeStart = FrameSteps::nowNs();
        picture->pts += 1;
        picture->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(context.get(), picture.get()) < 0) {
            std::fprintf(stderr, "bench_framecost: libx264 refused a picture\n");
            return result;
        }
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            if (i >= kWarmUpFrames) {
                bytes += packet->size;
            }
            av_packet_unref(packet.get());
        }
        if (i >= kWarmUpFrames) {
            wallMs.push_back(ms(FrameSteps::nowNs() - encodeStart));
        }
    }
    Usage used = processUsage() - start;
    used.cpuNs -= preparingNs;
    result.ran = true;
    result.frames = frames;
    result.cpuMsPerFrame = ms(used.cpuNs) / frames;
    std::printf("  libx264 alone: %d frames at %d a second, %.2f Mbit/s, load %s\n", frames,
                kFrameRate, double(bytes) * 8.0 / 1e6 / (double(frames) / kFrameRate),
                qPrintable(loadBefore));
    std::printf("  encode, a frame:  wall ms  cpu ms  sys ms   vol cs invol cs  minflt\n");
    printUsageRow("libx264", percentile(wallMs, 0.5), used, frames);
    std::printf("  (wall: the median; making the pictures I420, %.2f ms a frame, is not counted)\n",
                ms(preparingNs) / frames);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], PanningDesktop::kChildOption) == 0) {
        return PanningDesktop::runChild(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], kReceiveOption) == 0) {
        return receive(argc, argv);
    }
    // Before any thread: the receiver's ports are fixed, and a client on
    // this machine may hold them on every address.
    const bool privateNetwork = NetNamespace::enter();
    TestEnvironment::setUpPrivateHome();
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_framecost: needs DISPLAY\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    if (!privateNetwork) {
        std::printf("note: no network namespace (%s): the receiver's ports may be taken\n",
                    qPrintable(NetNamespace::failureReason()));
    }
    ScreenMetrics::setOverride(QRect(0, 0, kWidth, kHeight));
    SettingsFiles::writeSetting("HardwareEncode", "0");

    QProcess animator;
    if (!PanningDesktop::start(animator)) {
        std::fprintf(stderr, "bench_framecost: the moving picture did not start\n");
        return 1;
    }
    std::vector<double> ratios;
    std::vector<double> medians;
    std::vector<double> p90s;
    QString loads;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("== round %d of %d\n", round, rounds);
        const CastResult cast = runCast(seconds);
        if (!cast.ran) {
            continue;
        }
        const FloorResult floor = runFloor(cast.frames);
        if (!floor.ran) {
            continue;
        }
        const double ratio = cast.cpuMsPerFrame / floor.cpuMsPerFrame;
        std::printf("  ratio, cast to libx264 alone: %.2f (%.2f ms against %.2f ms a frame)\n",
                    ratio, cast.cpuMsPerFrame, floor.cpuMsPerFrame);
        ratios.push_back(ratio);
        medians.push_back(cast.latencyMedianMs);
        p90s.push_back(cast.latencyP90Ms);
        loads += (loads.isEmpty() ? QString() : QStringLiteral(", ")) +
                 loadAverage().section(QLatin1Char(' '), 0, 0);
    }
    animator.terminate();
    animator.waitForFinished(5000);
    if (ratios.empty()) {
        return 1;
    }
    const double ratio = percentile(ratios, 0.5);
    const double median = percentile(medians, 0.5);
    const double p90 = percentile(p90s, 0.5);
    std::printf("summary: ratio %.2f, latency median %.1f ms, p90 %.1f ms (medians of %zu rounds, "
                "load %s); goals (ratio <= 1.10; median <= 16, p90 <= 24) %s\n",
                ratio, median, p90, ratios.size(), qPrintable(loads),
                ratio <= 1.10 && median <= 16.0 && p90 <= 24.0 ? "met" : "missed");
    return 0;
}
