// Frames per second of FFEncoder and X265Encoder at 1920x1080 and 1280x720
// with the casting session's settings, then the same raw frames through
// Debian's ffmpeg with the same libx264/libx265 settings, printed as a ratio.
// Before them, the colour conversion alone: a frame that keeps its size
// (libyuv), the scaler at the same size (what that frame cost before), and a
// frame that is scaled (the scaler).

#include "encoder/bgratoi420converter.h"
#include "encoder/ffencoder.h"
#include "encoder/ffmpegptr.h"
#include "encoder/x265encoder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int kFps = 20; // the software encoders cap the rate at 20
// Sixty frames are three seconds at kFps. framesFor keeps them all in memory, which takes 1920 *
// 1080 * 4 * 60 = 497,664,000 bytes for the larger size.
constexpr int kFrameCount = 60;

struct Size {
    int width;
    int height;
};
// The benchmarks' Arg is an index into this table. framesFor has one slot for width 1920 and one
// for everything else, so a further size would also need a slot of its own there.
const Size kSizes[] = {{1920, 1080}, {1280, 720}};

// Draws a tightly packed BGRA picture: gradients with a flat box that moves 13 pixels a frame, so
// an encoder has motion to follow. At 1920x1080 the box is 216 pixels square and reaches x = 59 *
// 13 = 767 in the last frame, short of the wrap at 1704. The width must exceed height / 5, or the
// modulus is no longer positive.
std::vector<uint8_t> patternFrame(int width, int height, int index)
{
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    const int box = height / 5;
    const int boxX = (index * 13) % (width - box);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = frame.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            const bool inBox = x >= boxX && x < boxX + box && y >= box && y < 2 * box;
            p[0] = inBox ? 230 : uint8_t(x * 255 / width);
            p[1] = inBox ? 230 : uint8_t(y * 255 / height);
            // The diagonal gradient shifts by 4 a frame and repeats after 64 frames, so within the
            // 60 frames used no two backgrounds are alike.
            p[2] = inBox ? 230 : uint8_t((x + y + index * 4) & 0xFF);
            p[3] = 0;
        }
    }
    return frame;
}

// Builds a size's frames on the first call and hands out the same set afterwards, so the
// benchmarks and the ffmpeg comparison see identical input. Callers fetch the set before their
// timing starts, which keeps the drawing out of the results. There is no lock around the filling.
const std::vector<std::vector<uint8_t>> &framesFor(const Size &size)
{
    static std::vector<std::vector<uint8_t>> frames[2];
    auto &cached = frames[size.width == 1920 ? 0 : 1];
    if (cached.empty()) {
        for (int i = 0; i < kFrameCount; ++i) {
            cached.push_back(patternFrame(size.width, size.height, i));
        }
    }
    return cached;
}

struct ConversionCase {
    const char *name;
    Size source;
    Size target;
    // Forces the scaler where the sizes match; when false, BgraToI420Converter is given both sizes
    // and does the work.
    bool scalerAtEqualSize;
};
const ConversionCase kConversions[] = {
    {"1920x1080 unscaled (libyuv)", {1920, 1080}, {1920, 1080}, false},
    {"1920x1080 unscaled (scaler)", {1920, 1080}, {1920, 1080}, true},
    {"2560x1440 to 1920x1080 (scaler)", {2560, 1440}, {1920, 1080}, false},
};

void BM_Conversion(benchmark::State &state)
{
    const ConversionCase &c = kConversions[state.range(0)];
    state.SetLabel(c.name);
    const std::vector<uint8_t> frame = patternFrame(c.source.width, c.source.height, 0);
    std::vector<uint8_t> y(size_t(c.target.width) * size_t(c.target.height));
    // I420 halves the chroma in both directions: 1920x1080 gives 2,073,600 luma bytes and 518,400
    // for each of U and V. The target's width and height must be even for this to fit.
    std::vector<uint8_t> u(y.size() / 4);
    std::vector<uint8_t> v(y.size() / 4);
    uint8_t *const planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {c.target.width, c.target.width / 2, c.target.width / 2};
    BgraToI420Converter converter;
    SwsContextPtr scaler;
    // Only one of the two paths is set up, and the timed loop tells them apart by whether scaler
    // is set.
    if (c.scalerAtEqualSize) {
        scaler =
            createBgraToYuvScaler(c.source.width, c.source.height, c.target.width, c.target.height);
    } else {
        converter.open(c.source.width, c.source.height, c.target.width, c.target.height);
    }
    for (auto _ : state) {
        if (scaler) {
            scaleBgraFrame(scaler.get(), frame.data(), c.source.width, c.source.height, planes,
                           strides);
        } else {
            converter.convert(frame.data(), planes, strides);
        }
        // Keeps the compiler from treating the converted picture as unused and dropping work.
        benchmark::DoNotOptimize(y.data());
    }
}
// DenseRange includes its upper end, hence the - 1: three cases give the arguments 0 to 2.
BENCHMARK(BM_Conversion)
    ->DenseRange(0, int(sizeof(kConversions) / sizeof(kConversions[0])) - 1)
    ->Unit(benchmark::kMillisecond);

using EncoderFactory = std::function<std::unique_ptr<IScreenEncoder>()>;

std::unique_ptr<IScreenEncoder> makeFF()
{
    return std::make_unique<FFEncoder>();
}
std::unique_ptr<IScreenEncoder> makeX265()
{
    return std::make_unique<X265Encoder>();
}

// Shared body of both encoder benchmarks. The library may call it several times while it settles
// on an iteration count; each call makes a fresh encoder, and init and close stay outside the
// timed loop.
void encodeLoop(benchmark::State &state, EncoderFactory make, int codec)
{
    const Size size = kSizes[state.range(0)];
    const auto &frames = framesFor(size);
    auto encoder = make();
    if (encoder->init(size.width, size.height, 0, kFps, 0, 1920, 1080, codec) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    std::vector<uint8_t> out(kEncoderOutputCapacity);
    size_t index = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        int length = 0;
        // The frames are shared with later runs, so the const_cast relies on encode only reading
        // its input. After the last picture the index wraps to the first, but the final argument
        // is 1 on the very first call only.
        encoder->encode(const_cast<uint8_t *>(frames[index % frames.size()].data()), out.data(),
                        &length, index == 0 ? 1 : 0);
        bytes += length;
        ++index;
    }
    // kIsRate divides the count by the elapsed time, which UseRealTime makes wall time.
    state.counters["fps"] = benchmark::Counter(double(index), benchmark::Counter::kIsRate);
    state.counters["kbit_per_frame"] = double(bytes) * 8.0 / 1000.0 / double(index);
    encoder->close();
}

void BM_FFEncoder(benchmark::State &state)
{
    encodeLoop(state, makeFF, 0);
}
void BM_X265Encoder(benchmark::State &state)
{
    encodeLoop(state, makeX265, 1);
}
// Wall time is used because the calling thread's processor time would miss work done on other
// threads.
BENCHMARK(BM_FFEncoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X265Encoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our encoder's frames per second over the whole frame set.
double ourFps(EncoderFactory make, int codec, const Size &size)
{
    const auto &frames = framesFor(size);
    auto encoder = make();
    if (encoder->init(size.width, size.height, 0, kFps, 0, 1920, 1080, codec) != 0) {
        return 0.0;
    }
    std::vector<uint8_t> out(kEncoderOutputCapacity);
    QElapsedTimer timer;
    // Started after init and read before close, so only the encode calls count.
    timer.start();
    for (int i = 0; i < kFrameCount; ++i) {
        int length = 0;
        encoder->encode(const_cast<uint8_t *>(frames[size_t(i)].data()), out.data(), &length,
                        i == 0 ? 1 : 0);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    encoder->close();
    return seconds > 0 ? kFrameCount / seconds : 0.0;
}

// ffmpeg reading the same raw BGRA frames, with the encoder's settings.
double ffmpegFps(const QString &ffmpeg, const QString &rawPath, int codec, const Size &size)
{
    const int bitrate = 5242880; // the default for both sizes (area above 1,296,000 at 1080p)
    // 1280x720 is 921,600 pixels, under the limit, and gets 921,600 * 5.5 = 5,068,800 bit/s;
    // 1920x1080 is 2,073,600 pixels and gets the fixed 5,242,880.
    const int bitrateBps = size.width * size.height <= 1296000
                               ? int(float(size.width) * 5.5f * float(size.height))
                               : bitrate;
    // Raw video has no header, so format, size and rate must come before -i to describe the input;
    // the options after it apply to the output.
    QStringList args{"-hide_banner", "-loglevel",
                     "error",        "-nostdin",
                     "-f",           "rawvideo",
                     "-pix_fmt",     "bgra",
                     "-s",           QString("%1x%2").arg(size.width).arg(size.height),
                     "-r",           QString::number(kFps),
                     "-i",           rawPath,
                     "-sws_flags",   "fast_bilinear",
                     "-pix_fmt",     "yuv420p"};
    if (codec == 0) {
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "superfast"
             << "-tune"
             << "zerolatency"
             << "-b:v" << QString::number(bitrateBps) << "-maxrate"
             << QString::number(int(bitrateBps * 0.7)) << "-bufsize"
             << QString::number(int(bitrateBps * 0.5)) << "-g" << QString::number(kFps * 43200)
             << "-keyint_min" << QString::number(kFps) << "-bf"
             << "0"
             << "-refs"
             << "1"
             << "-threads" << QString::number(QThread::idealThreadCount()) << "-thread_type"
             << "slice"
             << "-flags"
             << "+low_delay+global_header"
             << "-flags2"
             << "+fast";
    } else {
        const int kbps = bitrateBps / 1000;
        args << "-c:v"
             << "libx265"
             << "-preset"
             << "ultrafast"
             << "-tune"
             << "zerolatency"
             << "-x265-params"
             << QString("log-level=warning:bframes=0:b-adapt=0:lookahead-threads=0:"
                        "rc-lookahead=0:lookahead-slices=0:info=0:vui-timing-info=0:"
                        "vui-hrd-info=0:b-intra=0:constrained-intra=0:rect=0:amp=0:tskip-fast=1:"
                        "keyint=%1:min-keyint=%2:frame-dup=0:open-gop=0:repeat-headers=0:ref=1:"
                        "bitrate=%3:vbv-maxrate=%3:vbv-bufsize=%4:vbv-init=0.5:ctu=32:"
                        "min-cu-size=8:tu-inter-depth=1:tu-intra-depth=1:max-tu-size=16")
                    .arg(kFps * 43200)
                    .arg(kFps)
                    .arg(kbps)
                    .arg(bitrateBps / 2000);
    }
    // The null muxer discards the output, so no time goes into writing a file.
    args << "-f"
         << "null"
         << "-";
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(ffmpeg, args);
    // The blocking waits need no event loop, and main creates none. The exit code is read only
    // once the process has finished; after a timeout, the QProcess destructor kills a child that
    // is still running.
    if (!process.waitForStarted(10000) || !process.waitForFinished(300000) ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return 0.0;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return seconds > 0 ? kFrameCount / seconds : 0.0;
}

void compareWithFfmpeg()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg not found: no comparison\n");
        return;
    }
    // Holds both sizes' raw files, about 719 MB together, until the function returns and the
    // directory is removed.
    QTemporaryDir dir;
    std::printf("\n%-12s %-10s %10s %10s %8s\n", "encoder", "size", "ours fps", "ffmpeg fps",
                "ratio");
    for (const Size &size : kSizes) {
        const QString rawPath = dir.filePath(QString("frames-%1.bgra").arg(size.width));
        {
            // The inner scope closes the stream, so everything is flushed before ffmpeg opens the
            // file.
            std::ofstream raw(rawPath.toStdString(), std::ios::binary);
            for (const auto &frame : framesFor(size)) {
                raw.write(reinterpret_cast<const char *>(frame.data()),
                          std::streamsize(frame.size()));
            }
        }
        const struct {
            const char *name;
            EncoderFactory make;
            int codec;
        } kinds[] = {{"FFEncoder", makeFF, 0}, {"X265Encoder", makeX265, 1}};
        for (const auto &kind : kinds) {
            // ffmpeg's time includes its start-up and reading the file.
            const double ours = ourFps(kind.make, kind.codec, size);
            const double theirs = ffmpegFps(ffmpeg, rawPath, kind.codec, size);
            // A ratio above 1 means our encoder was faster: 90 against 60 fps prints 1.50. A
            // failed ffmpeg run gives 0.00 instead of a division by zero.
            std::printf("%-12s %4dx%-5d %10.1f %10.1f %8.2f\n", kind.name, size.width, size.height,
                        ours, theirs, theirs > 0 ? ours / theirs : 0.0);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of argv, so whatever remains is reported as unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmark filter was given. Its figures are only printed: a failure shows as
    // 0.0 fps and leaves the exit status at 0.
    compareWithFfmpeg();
    return 0;
}
