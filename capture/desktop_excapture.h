#pragma once

#include "capture/iscreengrabber.h"

#include <vector>

class CUsbDevice;

// The virtual monitor, through the virtual-display driver's frames. The size
// is the monitor's at construction; a resized monitor gives null frames
// until the caller rebuilds the grabber. The pointer is never drawn.
class desktop_excapture : public IScreenGrabber
{
public:
    // The device is not owned and must outlive the grabber.
    explicit desktop_excapture(CUsbDevice *device);
    // Ends a wait that another thread has pending on the device.
    ~desktop_excapture() override;

    uint8_t *grab() override;
    uint8_t *buffer() override { return m_frame.data(); }
    int bufferSize() override { return m_width * m_height * 4; }
    void setDrawCursor(bool draw) override { m_drawCursor = draw; }

private:
    CUsbDevice *m_device;
    std::vector<uint8_t> m_frame;
    int m_originX = 0;
    int m_originY = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_drawCursor = true;
};
