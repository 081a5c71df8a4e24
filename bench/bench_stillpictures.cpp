// Pictures through the still-picture view's decode queue, fitted to a
// 960x540 window as the view fits them: the time until each comes back, the
// work its decode took (time on the decode thread's processor) against the
// budget its size allows, and the peak memory it takes above what the
// process held, against the goals (hostile pictures cost what their few
// pixels cost, a large picture no more than one copy of its pixels, and
// none more than its budget). Then a normal picture sent behind hostile
// ones: the time until it shows.
//
//   bench_stillpictures

#include "receiverview/stillpicturebudget.h"
#include "receiverview/stillpicturedecodequeue.h"
#include "tests/receiverview/stillpicturebytes.h"
#include "tests/support/processmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace
{

// Past this a picture counts as never reported.
constexpr int kReportWaitMs = 120000;

QImage busy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            line[x] = qRgb(x * 255 / width, y * 255 / height, int(noise >> 27) * 8);
        }
    }
    return image;
}

// Time on the processor of the decode thread so far, in ms (-1 before it
// runs).
qint64 decoderCpuMs()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "kv-picdecode") {
            continue;
        }
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            return schedstat.readAll().split(' ').value(0).toLongLong() / 1000000;
        }
    }
    return -1;
}

struct Outcome {
    bool reported = false;
    StillPictureDecoder::Outcome outcome = StillPictureDecoder::Outcome::NotAPicture;
    QSize size;
};

// Queues each picture at its time (ms from now) and waits for the last
// one's result.
Outcome decodeInTurn(StillPictureDecodeQueue &queue, const QList<QByteArray> &pictures,
                     const QList<int> &atMs)
{
    QEventLoop loop;
    Outcome result;
    int left = pictures.size();
    const QMetaObject::Connection done = QObject::connect(
        &queue, &StillPictureDecodeQueue::decoded, [&](const StillPictureDecoder::Result &r) {
            result.outcome = r.outcome;
            result.size = r.image.size();
            if (left == 0 && !queue.isBusy()) {
                result.reported = true;
                loop.quit();
            }
        });
    for (int i = 0; i < pictures.size(); ++i) {
        QTimer::singleShot(atMs.value(i), &queue, [&queue, &pictures, &left, i] {
            queue.decode(pictures[i], QSize(960, 540));
            --left;
        });
    }
    // A decode that never reports is a missed goal, not a bench that hangs.
    QTimer::singleShot(kReportWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(done);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray jpeg = StillPictureBytes::smallJpeg();
    const QByteArray progressive = StillPictureBytes::largeProgressiveJpeg();
    const QByteArray cmyk = StillPictureBytes::cmykArithmeticJpeg(8192, 32);
    const QByteArray clears = StillPictureBytes::gifClearBeforeEveryPixel(4096);
    const QByteArray hugeFrame =
        StillPictureBytes::gifGrowingString(700000, QSize(1, 1), QSize(65535, 65535));
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 goalMs;  // 0: none
        qint64 goalMiB; // 0: none
    } cases[] = {
        {"JPEG behind 100 000 comments", StillPictureBytes::jpegBehindSegments(jpeg, 0xfe, 100000),
         100, 32},
        {"1x1 PNG of 1 MiB of compressed zeros",
         StillPictureBytes::zeroPng(1, 1, 8, 0, qint64(1) << 30), 100, 32},
        {"1x1 GIF of 1 MiB of growing codes", StillPictureBytes::gifGrowingString(700000), 100, 32},
        {"65535x65535 frame on a 1x1 GIF screen", hugeFrame, 100, 32},
        {"4096x4096 GIF, a clear before each pixel", clears, 1000, 160},
        // Stopped between two scans, and libjpeg decodes the scan it is in to
        // its end: two scans of about a second each on a loaded machine.
        {"8192x8192 CMYK JPEG, 32 arithmetic scans", cmyk, 4000, 640},
        {"1920x1080 PNG", StillPictureBytes::written(busy(1920, 1080), "png"), 150, 64},
        {"3840x2160 PNG", StillPictureBytes::written(busy(3840, 2160), "png"), 600, 160},
        {"3840x2160 JPEG", StillPictureBytes::written(busy(3840, 2160), "jpeg"), 200, 64},
        {"8192x8192 PNG of 16-bit RGBA",
         StillPictureBytes::zeroPng(8192, 8192, 16, 6, qint64(8192) * (1 + 8192 * 8)), 0, 600},
        {"8192x8192 progressive JPEG", progressive, 0, 256},
    };
    StillPictureDecodeQueue queue;
    bool met = true;
    QString summary;
    const auto note = [&](const char *name, bool ok) {
        met = met && ok;
        if (!ok) {
            summary += QStringLiteral(" ") + QString::fromLatin1(name) + QStringLiteral(";");
        }
    };
    std::printf(
        "budget: %lld ms + %lld ns a byte + a pixel's: PNG %lld ns, GIF %lld ns, JPEG "
        "and BMP %lld ns (a PNG of 8192x8192: %lld ms)\n",
        static_cast<long long>(StillPictureBudget::kBaseMs),
        static_cast<long long>(StillPictureBudget::kNsPerByte),
        static_cast<long long>(StillPictureBudget::kPngNsPerPixel),
        static_cast<long long>(StillPictureBudget::kGifNsPerPixel),
        static_cast<long long>(StillPictureBudget::kNsPerPixel),
        static_cast<long long>(StillPictureBudget::allowanceMs(QSize(8192, 8192), 0, "png")));
    for (const auto &c : cases) {
        const qint64 before = ownStatusMiB("VmRSS:");
        resetPeakMemory();
        const qint64 cpuBefore = qMax<qint64>(0, decoderCpuMs());
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = decodeInTurn(queue, {c.bytes}, {0});
        const qint64 ms = clock.elapsed();
        const qint64 work = decoderCpuMs() - cpuBefore;
        const qint64 peak = ownStatusMiB("VmHWM:") - before;
        const bool ok = outcome.reported && (c.goalMs == 0 || ms <= c.goalMs) &&
                        (c.goalMiB == 0 || peak <= c.goalMiB);
        note(c.name, ok);
        std::printf(
            "%-42s %8.1f KiB  outcome %d  %6lld ms (goal %s)  work %6lld ms  "
            "peak +%5lld MiB (goal %s)  %s\n",
            c.name, c.bytes.size() / 1024.0, int(outcome.outcome), static_cast<long long>(ms),
            c.goalMs ? qPrintable(QString::number(c.goalMs)) : "-", static_cast<long long>(work),
            static_cast<long long>(peak), c.goalMiB ? qPrintable(QString::number(c.goalMiB)) : "-",
            ok ? "met" : "MISSED");
        if (!outcome.reported) {
            break; // the queue is still on it: what follows would wait behind it
        }
    }
    // Two hostile pictures in a row, then a normal one 1.5 s later: the
    // first gives way to the second, which is kept until its budget ends;
    // the normal one shows within about 2 s of its arrival.
    const QByteArray normal = StillPictureBytes::written(busy(1280, 720), "png");
    const struct {
        const char *name;
        QByteArray hostile;
    } behind[] = {
        {"behind two 1x1 GIF screens of 65535x65535 frames", hugeFrame},
        {"behind two 8192x8192 CMYK JPEGs", cmyk},
        {"behind two 4096x4096 GIFs of clears", clears},
    };
    for (const auto &b : behind) {
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = decodeInTurn(queue, {b.hostile, b.hostile, normal}, {0, 0, 1500});
        const qint64 ms = clock.elapsed() - 1500;
        const bool ok = outcome.reported && outcome.size == QSize(960, 540) && ms <= 2000;
        note(b.name, ok);
        std::printf("normal picture %-50s shown %6lld ms after it came (goal 2000)  %s\n", b.name,
                    static_cast<long long>(ms), ok ? "met" : "MISSED");
    }
    std::printf("summary: goals %s%s\n", met ? "met" : "missed:", qPrintable(summary));
    return 0;
}
