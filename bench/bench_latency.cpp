// How long a change of the screen takes to reach the receiver. One
// 1920x1080 casting session at 30 frames a second into a loopback receiver
// that keeps what it gets; the screen is painted one whole colour, then
// another, 400 ms apart on average but at random offsets (seeded, up to
// 100 ms either way), so that the changes fall at every phase of the 200 ms
// repeat of a still screen and of the frame slots. A change's latency runs
// from the moment the X server has painted it (XSync returned) to the
// arrival at the receiver of the first frame whose decoded picture shows it.
// Each change is also split into the video worker's steps of the frame that
// carried it: the previous frame still in work, the pacing sleep, the wait
// for the damage report, grab, copy, conversion, encode, send and the
// receiver's read. The whole distribution is printed beside the median and
// the 90th percentile. --busy keeps half the cores busy meanwhile (a child
// process that spins).
//
//   bench_latency [--busy] [changes] [seed]   (default 26 changes, seed 1;
//                                 needs DISPLAY, an X screen of 1920x1080)

#include "bench/benchfigures.h"
#include "core/framesteps.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "session/desktop_rtsp.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using BenchFigures::ms;
using BenchFigures::percentile;

constexpr int kFrameRate = 30;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChangeIntervalMs = 400;
constexpr int kChangeJitterMs = 100;
constexpr const char *kSpinOption = "--spin";
constexpr int kDefaultChanges = 26;

struct Rgb {
    int r, g, b;
};

// Neighbours differ in every channel that the check reads.
constexpr Rgb kPalette[] = {{200, 30, 30},  {30, 200, 30},  {30, 30, 200},
                            {220, 220, 40}, {40, 200, 220}, {200, 40, 200}};
constexpr int kPaletteSize = int(sizeof(kPalette) / sizeof(kPalette[0]));
constexpr Rgb kStartColour = {128, 128, 128};

// What the steps of one pass of the worker's loop were stamped with.
struct StepRecord {
    std::array<int64_t, FrameSteps::StepCount> at{};
};

class Recorder : public FrameSteps::Recorder
{
public:
    void mark(FrameSteps::Step step, int64_t ns) override
    {
        QMutexLocker lock(&m_mutex);
        if (step == FrameSteps::IterationStart) {
            m_current = StepRecord();
        }
        if (m_current.at[step] == 0) {
            m_current.at[step] = ns;
        }
        if (step == FrameSteps::Sent) {
            m_sent.push_back(m_current);
        }
    }
    std::vector<StepRecord> sent()
    {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }

private:
    QMutex m_mutex;
    StepRecord m_current;
    std::vector<StepRecord> m_sent;
};

// The colour a decoded picture shows all over, as an index into kPalette
// (kPaletteSize for the start colour), or -1.
class FrameColours
{
public:
    FrameColours()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(m_context, codec, nullptr);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~FrameColours()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }

    void config(const QByteArray &parameterSets) { m_pending = parameterSets; }

    int colourOf(const QByteArray &payload)
    {
        QByteArray data = m_pending + payload;
        m_pending.clear();
        data.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
        m_packet->data = reinterpret_cast<uint8_t *>(data.data());
        m_packet->size = data.size() - AV_INPUT_BUFFER_PADDING_SIZE;
        if (avcodec_send_packet(m_context, m_packet) < 0 ||
            avcodec_receive_frame(m_context, m_frame) < 0) {
            return -1;
        }
        int colour = -1;
        for (int i = 0; i <= kPaletteSize; ++i) {
            if (shows(i == kPaletteSize ? kStartColour : kPalette[i])) {
                colour = i;
                break;
            }
        }
        av_frame_unref(m_frame);
        return colour;
    }

private:
    // Every sample point near the colour's YUV (BT.601, limited range).
    bool shows(const Rgb &c) const
    {
        const int y = 16 + (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256;
        const int u = 128 + (-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256;
        const int v = 128 + (112 * c.r - 94 * c.g - 18 * c.b + 128) / 256;
        constexpr int kTolerance = 20;
        for (int sy = 1; sy < 8; sy += 2) {
            for (int sx = 1; sx < 8; sx += 2) {
                const int px = m_frame->width * sx / 8;
                const int py = m_frame->height * sy / 8;
                const int fy = m_frame->data[0][py * m_frame->linesize[0] + px];
                const int fu = m_frame->data[1][(py / 2) * m_frame->linesize[1] + px / 2];
                const int fv = m_frame->data[2][(py / 2) * m_frame->linesize[2] + px / 2];
                if (std::abs(fy - y) > kTolerance || std::abs(fu - u) > kTolerance ||
                    std::abs(fv - v) > kTolerance) {
                    return false;
                }
            }
        }
        return true;
    }

    AVCodecContext *m_context = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    QByteArray m_pending;
};

class Painter
{
public:
    bool open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            return false;
        }
        m_root = DefaultRootWindow(m_display);
        m_gc = XCreateGC(m_display, m_root, 0, nullptr);
        return true;
    }
    ~Painter()
    {
        if (m_display) {
            XFreeGC(m_display, m_gc);
            XCloseDisplay(m_display);
        }
    }
    // The whole screen in one colour; the time the server had painted it.
    int64_t paint(const Rgb &c)
    {
        XSetForeground(m_display, m_gc,
                       (unsigned long)(c.r) << 16 | (unsigned long)(c.g) << 8 |
                           (unsigned long)(c.b));
        XFillRectangle(m_display, m_root, m_gc, 0, 0, kWidth, kHeight);
        XSync(m_display, False);
        return FrameSteps::nowNs();
    }

private:
    Display *m_display = nullptr;
    Window m_root = 0;
    GC m_gc = nullptr;
};

// The columns of the breakdown: each is the part of [change, arrival] that
// fell between two stamps of the frame's pass.
struct Column {
    const char *name;
    FrameSteps::Step from; // StepCount: the change itself
    FrameSteps::Step to;   // StepCount: the arrival
};
constexpr Column kColumns[] = {
    {"previous", FrameSteps::StepCount, FrameSteps::IterationStart},
    {"pacing", FrameSteps::IterationStart, FrameSteps::Paced},
    {"checks", FrameSteps::Paced, FrameSteps::GrabStart},
    {"damage", FrameSteps::GrabStart, FrameSteps::Damaged},
    {"grab", FrameSteps::Damaged, FrameSteps::Grabbed},
    {"copy", FrameSteps::Grabbed, FrameSteps::GrabDone},
    {"convert", FrameSteps::GrabDone, FrameSteps::Converted},
    {"encode", FrameSteps::Converted, FrameSteps::Encoded},
    {"send", FrameSteps::Encoded, FrameSteps::Sent},
    {"read", FrameSteps::Sent, FrameSteps::StepCount},
};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

// A step that a grabber does not report takes the stamp before it.
std::array<int64_t, FrameSteps::StepCount> filled(const StepRecord &record)
{
    std::array<int64_t, FrameSteps::StepCount> at = record.at;
    for (int i = 1; i < FrameSteps::StepCount; ++i) {
        if (at[i] == 0) {
            at[i] = at[i - 1];
        }
    }
    return at;
}

// The busy half of the machine: threads that spin until standard input
// closes.
int spin(int threads)
{
    std::atomic<bool> running{true};
    std::vector<std::thread> spinners;
    for (int i = 0; i < threads; ++i) {
        spinners.emplace_back([&running] {
            volatile uint64_t n = 0;
            while (running.load(std::memory_order_relaxed)) {
                n = n + 1;
            }
        });
    }
    char line[16];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
    }
    running = false;
    for (std::thread &spinner : spinners) {
        spinner.join();
    }
    return 0;
}

// Every latency, sorted, and how many fell into each 2 ms bucket.
void printDistribution(std::vector<double> values)
{
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("latencies_ms_sorted");
    for (double value : values) {
        std::printf(" %.1f", value);
    }
    std::printf("\n");
    constexpr double kBucketMs = 2.0;
    const int firstBucket = int(values.front() / kBucketMs);
    const int lastBucket = int(values.back() / kBucketMs);
    for (int bucket = firstBucket; bucket <= lastBucket; ++bucket) {
        const double low = bucket * kBucketMs;
        const auto count = std::count_if(values.begin(), values.end(),
                                         [&](double v) { return v >= low && v < low + kBucketMs; });
        std::printf("  %5.0f-%-5.0f ms %3d %s\n", low, low + kBucketMs, int(count),
                    std::string(size_t(count), '#').c_str());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], kSpinOption) == 0) {
        return spin(qMax(1, atoi(argv[2])));
    }
    TestEnvironment::setUpPrivateHome();
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_latency: needs DISPLAY\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int next = 1;
    const bool busy = argc > next && std::strcmp(argv[next], "--busy") == 0;
    next += busy ? 1 : 0;
    const int changes = argc > next ? qMax(1, atoi(argv[next])) : kDefaultChanges;
    const unsigned seed = argc > next + 1 ? unsigned(strtoul(argv[next + 1], nullptr, 10)) : 1u;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> offset(-kChangeJitterMs, kChangeJitterMs);
    QProcess spinner;
    const int busyThreads = qMax(1, QThread::idealThreadCount() / 2);
    if (busy) {
        spinner.start(QCoreApplication::applicationFilePath(),
                      {kSpinOption, QString::number(busyThreads)});
        if (!spinner.waitForStarted(5000)) {
            std::fprintf(stderr, "bench_latency: the busy child did not start\n");
            return 1;
        }
    }
    std::printf("changes %d, %d ms apart on average, offsets up to %d ms either way (seed %u); "
                "%s\n",
                changes, kChangeIntervalMs, kChangeJitterMs, seed,
                busy ? qPrintable(QStringLiteral("%1 cores kept busy").arg(busyThreads))
                     : "no load of its own");
    ScreenMetrics::setOverride(QRect(0, 0, kWidth, kHeight));
    SettingsFiles::writeSetting("HardwareEncode", "0");

    Painter painter;
    if (!painter.open()) {
        std::fprintf(stderr, "bench_latency: cannot open the display\n");
        return 2;
    }
    painter.paint(kStartColour);

    FakeSessionReceiver receiver;
    FakeSessionReceiver::Options options = BenchFigures::desktopReceiver(kFrameRate);
    options.keepPayloads = true;
    if (!receiver.start(QHostAddress("127.0.0.151"), options)) {
        std::fprintf(stderr, "bench_latency: cannot listen on 127.0.0.151\n");
        return 1;
    }
    Recorder recorder;
    FrameSteps::setRecorder(&recorder);
    std::vector<int64_t> paintedAt;
    {
        desktop_rtsp session("127.0.0.151", 0, false, false);
        session.startSession();
        const bool streaming = FakeSessionReceiver::waitFor(
            [&]() {
                for (const auto &p : receiver.packets()) {
                    if (p.type == 257) {
                        return true;
                    }
                }
                return false;
            },
            15000);
        if (!streaming) {
            std::fprintf(stderr, "bench_latency: no frame reached the receiver\n");
            session.stopSession();
            FrameSteps::setRecorder(nullptr);
            return 1;
        }
        // A still screen first, as a desktop mostly is.
        QThread::msleep(1000);
        for (int i = 0; i < changes; ++i) {
            paintedAt.push_back(painter.paint(kPalette[i % kPaletteSize]));
            QThread::msleep(unsigned(kChangeIntervalMs + offset(random)));
        }
        session.stopSession();
    }
    FrameSteps::setRecorder(nullptr);
    const std::vector<FakeSessionReceiver::Packet> packets = receiver.packets();
    receiver.stop();

    // The frames as the receiver got them, with the colour each shows.
    struct Arrival {
        int64_t at;
        int colour;
    };
    std::vector<Arrival> frames;
    {
        FrameColours colours;
        for (const auto &p : packets) {
            if (p.type == 256) {
                colours.config(p.payload);
            } else if (p.type == 257) {
                frames.push_back({p.completeNs, colours.colourOf(p.payload)});
            }
        }
    }
    const std::vector<StepRecord> sent = recorder.sent();
    const bool stepsMatch = sent.size() == frames.size();
    if (!stepsMatch) {
        std::printf("note: %zu frames sent, %zu received: no breakdown\n", sent.size(),
                    frames.size());
    }

    std::printf("change latency_ms");
    for (const Column &column : kColumns) {
        std::printf(" %8s", column.name);
    }
    std::printf("\n");
    std::vector<double> latencies;
    std::vector<std::vector<double>> parts(kColumnCount);
    for (int c = 0; c < changes; ++c) {
        const int64_t painted = paintedAt[size_t(c)];
        const int64_t next = c + 1 < changes ? paintedAt[size_t(c) + 1] : INT64_MAX;
        int found = -1;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].at >= painted && frames[i].at < next &&
                frames[i].colour == c % kPaletteSize) {
                found = int(i);
                break;
            }
        }
        if (found < 0) {
            std::printf("%6d  not seen\n", c + 1);
            continue;
        }
        const int64_t arrival = frames[size_t(found)].at;
        latencies.push_back(ms(arrival - painted));
        std::printf("%6d %10.1f", c + 1, ms(arrival - painted));
        if (stepsMatch) {
            const auto at = filled(sent[size_t(found)]);
            for (int k = 0; k < kColumnCount; ++k) {
                const int64_t from =
                    kColumns[k].from == FrameSteps::StepCount ? painted : at[kColumns[k].from];
                const int64_t to =
                    kColumns[k].to == FrameSteps::StepCount ? arrival : at[kColumns[k].to];
                const double part = ms(std::max<int64_t>(0, to - std::max(from, painted)));
                parts[size_t(k)].push_back(part);
                std::printf(" %8.1f", part);
            }
        }
        std::printf("\n");
    }
    if (stepsMatch && !latencies.empty()) {
        std::printf("median %9.1f", percentile(latencies, 0.5));
        for (int k = 0; k < kColumnCount; ++k) {
            std::printf(" %8.1f", percentile(parts[size_t(k)], 0.5));
        }
        std::printf("\n");
    }
    if (busy) {
        spinner.closeWriteChannel();
        spinner.waitForFinished(5000);
    }
    printDistribution(latencies);
    const double median = percentile(latencies, 0.5);
    const double p90 = percentile(latencies, 0.9);
    const bool met = latencies.size() == size_t(changes) && median <= 16.0 && p90 <= 24.0;
    std::printf("latency_ms median %.1f p90 %.1f min %.1f max %.1f (%zu of %d changes seen%s); "
                "goal (median <= 16, p90 <= 24) %s\n",
                median, p90, percentile(latencies, 0.0), percentile(latencies, 1.0),
                latencies.size(), changes, busy ? ", half the cores busy" : "",
                met ? "met" : "missed");
    return latencies.size() == size_t(changes) ? 0 : 1;
}
