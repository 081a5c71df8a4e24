/*
 * Draws a wide picture once, uploads it to the X server and then copies a moving screen-sized part
 * of it to the root window at a fixed rate. start() launches the program again with kChildOption,
 * and that process is meant to enter runChild(), which draws until it is killed. The two meet only
 * in the line "ready" on the child's standard output.
 */
#include "bench/panningdesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <time.h>

#include <cstdio>

namespace PanningDesktop
{

namespace
{
// At 3840 pixels there and back, a full cycle takes 640 frames, about 21 s at 30 frames a second.
constexpr int kPanPixelsPerFrame = 6;
}

QImage picture()
{
    QImage image(2 * kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, image.width(), kHeight);
    background.setColorAt(0, QColor(30, 60, 120));
    background.setColorAt(1, QColor(120, 40, 90));
    painter.fillRect(image.rect(), background);
    static const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                  Qt::magenta, Qt::red,    Qt::blue, Qt::black};
    for (int x = 0; x < image.width(); x += 120) {
        painter.fillRect(QRect(x, 0, 120, 120), bars[(x / 120) % 8]);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    const QString words = QStringLiteral(
        "The receiver shows what the sender casts; every frame is grabbed, converted, "
        "encoded and sent within one interval of the frame rate. ");
    // Panels sit 470 pixels apart: the last spans 3330 to 3770 of the 3840, and the lowest ends at
    // 970 of the 1080, so none is cut off.
    for (int panel = 0; panel < 8; ++panel) {
        const QRect frame(40 + panel * 470, 170 + (panel % 3) * 120, 440, 560);
        painter.fillRect(frame, QColor(250, 250, 250));
        painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 28)), QColor(60, 90, 160));
        painter.setPen(Qt::white);
        painter.drawText(frame.adjusted(8, 4, 0, 0), QStringLiteral("Window %1").arg(panel + 1));
        painter.setPen(QColor(20, 20, 20));
        QString text;
        for (int i = 0; i < 12; ++i) {
            text += words;
        }
        painter.drawText(frame.adjusted(10, 36, -10, -10), Qt::TextWordWrap, text);
    }
    return image;
}

int offsetAt(long frame)
{
    // Travel runs over twice the width and its second half is mirrored: frame 319 gives 1914, 320
    // gives 1920, 321 gives 1914 again and 640 is back at 0. The offset never passes kWidth, so a
    // screen-wide copy from it stays inside the pixmap.
    const long travel = (frame * kPanPixelsPerFrame) % (2 * kWidth);
    return int(travel < kWidth ? travel : 2 * kWidth - travel);
}

int runChild(int argc, char **argv)
{
    // Qt only paints into memory here; the drawing on screen goes through Xlib, which finds its
    // server by DISPLAY.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the picture
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s %s: no display\n", argv[0], kChildOption);
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int panoramaWidth = 2 * kWidth;
    const QImage panorama = picture();
    const Pixmap pixmap = XCreatePixmap(display, root, unsigned(panoramaWidth), kHeight,
                                        unsigned(DefaultDepth(display, screen)));
    const GC gc = XCreateGC(display, root, 0, nullptr);
    // Wraps the QImage's pixels without copying them, so panorama has to live until XPutImage has
    // sent them.
    XImage *image = XCreateImage(
        display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
        0, reinterpret_cast<char *>(const_cast<uchar *>(panorama.constBits())),
        unsigned(panoramaWidth), kHeight, 32, int(panorama.bytesPerLine()));
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(panoramaWidth), kHeight);
    // XDestroyImage frees the data along with the structure, so without this the pixels would be
    // freed twice.
    image->data = nullptr; // the QImage owns the pixels
    XDestroyImage(image);
    XSync(display, False);
    std::printf("ready\n");
    // Standard output is a pipe to the parent and so fully buffered; unflushed, the line would
    // stay here while start() waits for it.
    std::fflush(stdout);

    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const long intervalNs = 1000000000L / kFrameRate;
    for (long frame = 0;; ++frame) {
        XCopyArea(display, pixmap, root, gc, offsetAt(frame), 0, kWidth, kHeight, 0, 0);
        // Waits until the server has handled the copy, so that requests cannot pile up behind a
        // slow one.
        XSync(display, False);
        // The deadline moves by a fixed step from the last deadline, not from now, so drawing time
        // adds no drift. After a late frame the sleep returns at once until the pan has caught up.
        due.tv_nsec += intervalNs;
        // The step is under a second, so one carry is enough: 990000000 + 33333333 becomes
        // 23333333 and one more second.
        if (due.tv_nsec >= 1000000000L) {
            due.tv_nsec -= 1000000000L;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
}

bool start(QProcess &child)
{
    // Needs the bench's application object to exist, as the path comes from it.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildOption)});
    if (!child.waitForStarted(5000)) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!child.canReadLine() && waited.elapsed() < 30000) {
        child.waitForReadyRead(1000);
    }
    // A child that printed nothing in time gives an empty line, and so false.
    return child.readLine().trimmed() == "ready";
}

} // namespace PanningDesktop
