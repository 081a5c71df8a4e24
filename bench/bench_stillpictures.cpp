// Pictures through the still-picture view's decode queue, fitted to a
// 960x540 window as the view fits them: the time until each comes back and
// the peak memory it takes above what the process held, against the goals
// (hostile pictures cost what their few pixels cost, a large picture no
// more than one copy of its pixels).
//
//   bench_stillpictures

#include "receiverview/stillpicturedecodequeue.h"
#include "tests/receiverview/stillpicturebytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <functional>

namespace
{

qint64 statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
    }
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) {
        refs.write("5");
    }
}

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
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(20, 120, 200));
    const QByteArray jpeg = StillPictureBytes::written(small, "jpeg");
    QImage large(8192, 8192, QImage::Format_RGB32);
    large.fill(QColor(200, 60, 10));
    const QByteArray progressive = StillPictureBytes::written(
        large, "jpeg", [](QImageWriter &writer) { writer.setProgressiveScanWrite(true); });
    large = QImage();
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
        const QMetaObject::Connection done =
            QObject::connect(&queue, &StillPictureDecodeQueue::decoded,
                             [&](const StillPictureDecoder::Result &result) {
                                 outcome = result.outcome;
                                 loop.quit();
                             });
        const qint64 before = statusMiB("VmRSS:");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        queue.decode(c.bytes, QSize(960, 540));
        loop.exec();
        const qint64 ms = clock.elapsed();
        const qint64 peak = statusMiB("VmHWM:") - before;
        QObject::disconnect(done);
        const bool ok = (c.goalMs == 0 || ms <= c.goalMs) && (c.goalMiB == 0 || peak <= c.goalMiB);
        met = met && ok;
        std::printf(
            "%-40s %7.1f KiB  outcome %d  %6lld ms (goal %s)  peak +%5lld MiB (goal %s)  %s\n",
            c.name, c.bytes.size() / 1024.0, int(outcome), static_cast<long long>(ms),
            c.goalMs ? qPrintable(QString::number(c.goalMs)) : "-", static_cast<long long>(peak),
            c.goalMiB ? qPrintable(QString::number(c.goalMiB)) : "-", ok ? "met" : "MISSED");
        if (!ok) {
            summary += QStringLiteral(" ") + QString::fromLatin1(c.name) + QStringLiteral(";");
        }
    }
    std::printf("summary: goals %s%s\n", met ? "met" : "missed:", qPrintable(summary));
    return 0;
}
