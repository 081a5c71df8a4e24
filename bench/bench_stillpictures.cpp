// Pictures through the still-picture view's decode queue, fitted to a
// 960x540 window as the view fits them: the time until each comes back and
// the peak memory it takes above what the process held, against the goals
// (hostile pictures cost what their few pixels cost, a large picture no
// more than one copy of its pixels).
//
//   bench_stillpictures

#include "receiverview/stillpicturedecodequeue.h"
#include "tests/receiverview/stillpicturebytes.h"
#include "tests/support/processmemory.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray jpeg = StillPictureBytes::smallJpeg();
    const QByteArray progressive = StillPictureBytes::largeProgressiveJpeg();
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
    for (const auto &c : cases) {
        QEventLoop loop;
        StillPictureDecoder::Outcome outcome = StillPictureDecoder::Outcome::NotAPicture;
        bool reported = false;
        const QMetaObject::Connection done =
            QObject::connect(&queue, &StillPictureDecodeQueue::decoded,
                             [&](const StillPictureDecoder::Result &result) {
                                 outcome = result.outcome;
                                 reported = true;
                                 loop.quit();
                             });
        const qint64 before = ownStatusMiB("VmRSS:");
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        queue.decode(c.bytes, QSize(960, 540));
        // A decode that never reports is a missed goal, not a bench that hangs.
        QTimer::singleShot(kReportWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 ms = clock.elapsed();
        const qint64 peak = ownStatusMiB("VmHWM:") - before;
        QObject::disconnect(done);
        const bool ok =
            reported && (c.goalMs == 0 || ms <= c.goalMs) && (c.goalMiB == 0 || peak <= c.goalMiB);
        met = met && ok;
        std::printf(
            "%-40s %7.1f KiB  outcome %d  %6lld ms (goal %s)  peak +%5lld MiB (goal %s)  %s\n",
            c.name, c.bytes.size() / 1024.0, int(outcome), static_cast<long long>(ms),
            c.goalMs ? qPrintable(QString::number(c.goalMs)) : "-", static_cast<long long>(peak),
            c.goalMiB ? qPrintable(QString::number(c.goalMiB)) : "-", ok ? "met" : "MISSED");
        if (!ok) {
            summary += QStringLiteral(" ") + QString::fromLatin1(c.name) + QStringLiteral(";");
        }
        if (!reported) {
            break; // the queue is still on it: what follows would wait behind it
        }
    }
    std::printf("summary: goals %s%s\n", met ? "met" : "missed:", qPrintable(summary));
    return 0;
}
