#include "mainwindow/sharepreviewgrabber.h"

#include "capture/desktop_pwcapture.h"
#include "platform/screencapture.h"

#include <QMetaObject>

SharePreviewGrabber::SharePreviewGrabber(const QString &threadName)
    : m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(threadName);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

SharePreviewGrabber::~SharePreviewGrabber()
{
    // A running grab ends first; its answer to this object is dropped with it.
    m_thread.quit();
    m_thread.wait();
    m_context.reset();
    m_screen.reset();
}

bool SharePreviewGrabber::request(const Request &request)
{
    if (m_busy) {
        return false;
    }
    m_busy = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, request] {
            const QImage picture = capture(request);
            QMetaObject::invokeMethod(
                this, [this, picture] { deliver(picture); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void SharePreviewGrabber::releaseScreen()
{
    QMetaObject::invokeMethod(
        m_context.get(), [this] { m_screen.reset(); }, Qt::QueuedConnection);
}

void SharePreviewGrabber::deliver(const QImage &picture)
{
    m_busy = false;
    emit grabbed(picture);
}

QImage SharePreviewGrabber::capture(const Request &request)
{
    const auto fit = [&request](const QImage &picture) {
        if (picture.isNull() || !request.fitSize.isValid() || request.fitSize.isEmpty()) {
            return picture.copy();
        }
        // A large screen is first thinned out to twice the size asked for:
        // smooth scaling reads every source pixel (on Qt's shared pool), and
        // from twice the size it looks the same.
        const QSize fitted = picture.size().scaled(request.fitSize, Qt::KeepAspectRatio);
        const QImage source =
            picture.width() > 4 * fitted.width()
                ? picture.scaled(fitted * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                : picture;
        return source.scaled(request.fitSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    if (request.window != 0) {
        // The picture the cast sends: the grab's opaque picture of what a
        // person sees of the window (the composited one, else its area on
        // the screen), only fitted here.
        desktop_pwcapture grabber(request.window);
        return grabber.captureWindow() ? fit(grabber.bitmap()) : QImage();
    }
    if (!m_screen) {
        m_screen = ScreenCapture::create();
    }
    if (!m_screen) {
        return QImage();
    }
    if (request.area.isEmpty()) {
        return QImage();
    }
    std::shared_ptr<uint8_t> pixels;
    int pitch = 0;
    if (!m_screen->grabRectInPlace(request.area, &pixels, &pitch)) {
        return QImage();
    }
    // The share keeps the pixels while fit() makes its copy.
    return fit(QImage(pixels.get(), request.area.width(), request.area.height(), pitch,
                      QImage::Format_RGB32));
}
