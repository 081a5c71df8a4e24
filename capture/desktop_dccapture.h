#pragma once

#include "capture/iscreengrabber.h"
#include "platform/windowhandle.h"

#include <memory>
#include <vector>

class CursorSource;
class ScreenCapture;

// The desktop (the primary monitor's rectangle, or the screen after it when
// the desktop is extended onto the virtual monitor), or one window, read from
// the X screen. Also the fall-back of the duplication grabber. The size is
// fixed at construction; the caller rebuilds the grabber when bufferSize()
// stops matching.
class desktop_dccapture : public IScreenGrabber
{
public:
    explicit desktop_dccapture(HWND window);
    ~desktop_dccapture() override;

    uint8_t *grab() override;
    uint8_t *buffer() override { return m_frame.data(); }
    int bufferSize() override { return m_width * m_height * 4; }
    void setDrawCursor(bool draw) override { m_drawCursor = draw; }

    int originX() const { return m_originX; }
    int originY() const { return m_originY; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void drawCursor();

    HWND m_window;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<CursorSource> m_cursor;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_frame;
    bool m_drawCursor = true;
    bool m_isDesktop = false;
    int m_originX = 0;
    int m_originY = 0;
    bool m_plainCopy = true;
    std::vector<uint8_t> m_windowPixels; // the whole-window path's picture
};

// The Windows version gate kept for its callers; the platform reports Windows 10, which
// answers 6.2 here, so the plain copy is always taken.
bool isWin8Up();
