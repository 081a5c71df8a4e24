#include "capture/desktop_pwcapture.h"

#include "capture/cursorpainter.h"
#include "core/loghub.h"
#include "platform/cursorsource.h"
#include "platform/screencapture.h"
#include "platform/windowgeometry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace
{
// True the first time a window is read from the screen rather than from its
// composited picture, in this process: without a compositor that is every
// frame of every cast and of every preview, which builds a grabber per
// picture, so it is told once.
bool firstScreenRead(HWND window)
{
    static std::mutex mutex;
    static std::set<HWND> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (told.size() > 64) {
        told.clear();
    }
    return told.insert(window).second;
}
} // namespace

desktop_pwcapture::desktop_pwcapture(HWND window)
    : m_window(window), m_capture(ScreenCapture::create()), m_cursor(CursorSource::create())
{
    // The composition switch of old Windows versions has no counterpart: the
    // platform reports a modern version, so nothing is done or logged here.
    const QRect rect = WindowGeometry::windowRect(window);
    m_width = std::max(0, rect.width());
    m_height = std::max(0, rect.height());
    LOG_DEBUG() << "app capture: " << window << " " << m_width << "*" << m_height;
    m_bufferBytes = m_width * m_height * 4;
    m_frame.assign(static_cast<size_t>(m_bufferBytes), 0);
}

desktop_pwcapture::~desktop_pwcapture() = default;

uint8_t *desktop_pwcapture::grab()
{
    return captureWindow() ? m_frame.data() : nullptr;
}

bool desktop_pwcapture::captureWindow()
{
    if (m_frame.empty()) {
        LOG_DEBUG() << "GetDIBits failed...";
        return false;
    }
    // The grab chooses the composited picture, else the window's area on
    // the screen. Either is expected on some desktop, and a minimised window
    // misses on every frame of its cast: each is told once, not per frame.
    QSize size;
    ScreenCapture::WindowSource source = ScreenCapture::WindowSource::Composited;
    if (!m_capture->grabWindow(m_window, &size, &m_pixels, &source)) {
        if (!m_missLogged) {
            LOG_DEBUG() << "PrintWindow(win7) failed" << m_window;
            m_missLogged = true;
        }
        return false;
    }
    m_missLogged = false;
    if (source == ScreenCapture::WindowSource::Screen && firstScreenRead(m_window)) {
        LOG_DEBUG() << "PrintWindow(win10) failed..." << m_window;
    }
    // The picture goes into the bitmap of the size measured at construction;
    // a resized window is cut or leaves black where it shrank.
    if (size != QSize(m_width, m_height)) {
        std::fill(m_frame.begin(), m_frame.end(), 0);
    }
    const int rows = std::min(m_height, size.height());
    const size_t rowBytes = static_cast<size_t>(std::min(m_width, size.width())) * 4;
    for (int row = 0; row < rows; ++row) {
        std::memcpy(m_frame.data() + static_cast<size_t>(row) * m_width * 4,
                    m_pixels.data() + static_cast<size_t>(row) * size.width() * 4, rowBytes);
    }
    if (m_drawCursor) {
        drawCursor();
    }
    return true;
}

QImage desktop_pwcapture::bitmap() const
{
    if (m_frame.empty()) {
        return QImage();
    }
    return QImage(m_frame.data(), m_width, m_height, m_width * 4, QImage::Format_RGB32).copy();
}

void desktop_pwcapture::drawCursor()
{
    CursorImage image;
    if (!m_cursor->read(&image) || image.kind == CursorImage::Kind::None) {
        return;
    }
    const QRect rect = WindowGeometry::windowRect(m_window);
    // A pointer left of or above the primary screen is never drawn.
    if (image.position.x() < 0 || image.position.y() < 0) {
        return;
    }
    CursorPainter::draw(m_frame.data(), m_width, m_height, image,
                        QPoint(image.position.x() - rect.left(), image.position.y() - rect.top()));
}
