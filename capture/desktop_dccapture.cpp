#include "capture/desktop_dccapture.h"

#include "capture/cursorpainter.h"
#include "capture/virtualmonitor.h"
#include "core/castsettings.h"
#include "core/framesteps.h"
#include "core/loghub.h"
#include "platform/cursorsource.h"
#include "platform/displaytopology.h"
#include "platform/screencapture.h"
#include "platform/windowgeometry.h"

#include <algorithm>
#include <cstring>

bool isWin8Up()
{
    // Without a supported-OS list in the manifest, Windows 8 and later all
    // report 6.2 to this query; the platform answers as Windows 10 does.
    const unsigned long major = 6;
    const unsigned long minor = 2;
    LOG_DEBUG() << "isWin8Up"
                << " osver.dwMajorVersion " << major << "osver.dwMinorVersion" << minor;
    return major == 6 && minor == 2;
}

desktop_dccapture::desktop_dccapture(HWND window)
    : m_window(window), m_capture(ScreenCapture::create()), m_cursor(CursorSource::create())
{
    // Desktop composition cannot be switched off on X11 and needs no such
    // step: reading the root gives what is on the screen.
    m_plainCopy = isWin8Up();
    const HWND desktop = WindowGeometry::desktopWindow();
    m_isDesktop = (window == desktop);
    DisplayTopology *topology = DisplayTopology::instance();
    QRect rect;
    if (m_isDesktop && CastSettings::isExtendScreenEnabled() &&
        !isVirtualMonitorPrimaryOrMissing()) {
        const QList<DisplayMonitor> screens = topology->screens();
        if (screens.size() > 1) {
            rect = screens.at(1).geometry;
        }
    }
    if (rect.isEmpty()) {
        if (m_isDesktop) {
            // The root spans every monitor; the desktop we cast is the
            // primary monitor's rectangle.
            rect = topology->primaryRect();
        } else {
            rect = QRect(QPoint(0, 0), WindowGeometry::windowRect(window).size());
        }
    }
    m_originX = rect.x();
    m_originY = rect.y();
    m_width = std::max(0, rect.width());
    m_height = std::max(0, rect.height());
    m_frame.assign(static_cast<size_t>(m_width) * m_height * 4, 0);
}

desktop_dccapture::~desktop_dccapture()
{
    LOG_DEBUG() << "desktop_dccapture::~desktop_dccapture";
}

uint8_t *desktop_dccapture::grab()
{
    if (m_frame.empty()) {
        LOG_DEBUG() << "GetDIBits failed...";
        return nullptr;
    }
    if (m_isDesktop) {
        if (!m_capture->grabRect(QRect(m_originX, m_originY, m_width, m_height), m_frame.data())) {
            LOG_DEBUG() << "GetDIBits failed...";
            return nullptr;
        }
        FrameSteps::mark(FrameSteps::Grabbed);
        if (m_drawCursor) {
            drawCursor();
        }
        return m_frame.data();
    }
    // One window: the whole window as drawn, without the pointer, copied
    // into the buffer sized at construction (a grown window is cut, a shrunk
    // one leaves the rest of the last frame).
    QSize size;
    if (!m_capture->grabWindow(m_window, &size, &m_windowPixels)) {
        return nullptr; // the window capture tells a miss once
    }
    const int rows = std::min(m_height, size.height());
    const size_t rowBytes = static_cast<size_t>(std::min(m_width, size.width())) * 4;
    for (int row = 0; row < rows; ++row) {
        std::memcpy(m_frame.data() + static_cast<size_t>(row) * m_width * 4,
                    m_windowPixels.data() + static_cast<size_t>(row) * size.width() * 4, rowBytes);
    }
    return m_frame.data();
}

void desktop_dccapture::drawCursor()
{
    CursorImage image;
    if (!m_cursor->read(&image) || image.kind == CursorImage::Kind::None) {
        return;
    }
    const int x = image.position.x() - m_originX;
    const int y = image.position.y() - m_originY;
    if (x < 0 || y < 0) {
        return;
    }
    // The image's top-left lands on the pointer position: the hot spot is
    // not subtracted, as the desktop grabber always drew it.
    CursorPainter::draw(m_frame.data(), m_width, m_height, image, QPoint(x, y));
}
