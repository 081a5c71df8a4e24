#pragma once

#include "capture/iscreengrabber.h"
#include "platform/windowhandle.h"

#include <QImage>

#include <memory>
#include <vector>

class CursorSource;
class ScreenCapture;

// One top-level window as a person sees it (its inside: no X border, nor the
// invisible margin of a client-side-decorated window), opaque: the picture
// the screen capture's window grab chooses. Also used without the interface
// for still pictures: captureWindow(), then bitmap().
class desktop_pwcapture : public IScreenGrabber
{
public:
    explicit desktop_pwcapture(HWND window);
    ~desktop_pwcapture() override;

    uint8_t *grab() override;
    uint8_t *buffer() override { return m_frame.data(); }
    int bufferSize() override { return m_bufferBytes; }
    void setDrawCursor(bool draw) override { m_drawCursor = draw; }

    // The same capture as grab(): true on success.
    bool captureWindow();
    // The last captured picture (a copy), window width x height.
    QImage bitmap() const;

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void drawCursor();

    HWND m_window;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<CursorSource> m_cursor;
    int m_bufferBytes = 0;
    std::vector<uint8_t> m_frame;
    int m_width = 0;
    int m_height = 0;
    bool m_useBitBlt = false;
    bool m_drawCursor = true;
    std::vector<uint8_t> m_pixels;
    bool m_missLogged = false; // the current run of failed grabs was logged
};
