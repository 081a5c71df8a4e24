/*
 * Copies frames of the virtual monitor from the driver's shared memory into a buffer of its own,
 * whose size is fixed at construction. Each grab() compares the monitor's current size with that
 * buffer, waits for a frame, checks the frame's size as well and then copies it without row
 * padding. Null means a failed wait or a changed size.
 */
#include "capture/desktop_excapture.h"

#include "capture/virtualdisplayexports.h"
#include "capture/virtualmonitor.h"
#include "core/loghub.h"

#include <algorithm>
#include <cstring>

desktop_excapture::desktop_excapture(CUsbDevice *device) : m_device(device)
{
    int x = 0;
    int y = 0;
    getVirtualMonitorRect(m_width, m_height, x, y);
    m_width = std::max(0, m_width);
    m_height = std::max(0, m_height);
    m_frame.assign(static_cast<size_t>(m_width) * m_height * 4, 0);
    LOG_DEBUG() << qPrintable(QString::asprintf(
        "desktop_excapture screen-real: x = %d y = %d w=%d h=%d ", x, y, m_width, m_height));
}

desktop_excapture::~desktop_excapture()
{
    // The device is borrowed: a wait on it is cancelled here, but the device is not closed.
    CancelWaitMonitorImage(m_device);
}

uint8_t *desktop_excapture::grab()
{
    // Without a device the zero-filled frame counts as a normal result.
    if (!m_device) {
        return m_frame.data();
    }
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    getVirtualMonitorRect(width, height, x, y);
    // Tested before the wait, so a changed size is reported without waiting for a frame.
    if (width != m_width || height != m_height || width <= 0 || height <= 0) {
        LOG_DEBUG() << "ex capture resolution changed (expected" << m_width << "x" << m_height
                    << " got" << width << "x" << height << ")";
        return nullptr;
    }
    MonitorImage image{0, 0, 0, nullptr};
    const int result = WaitforMonitorImage(m_device, &image);
    if (result != 0) {
        LOG_DEBUG() << "ex capture err: " << result << " " << image.width << "x" << image.height;
        return nullptr;
    }
    // Width and height must both match: a frame of the same area but another
    // shape would be copied with the wrong rows.
    if (image.width != m_width || image.height != m_height || !image.pixels) {
        LOG_DEBUG() << "ex capture resolution changed";
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * 4;
    // Compared in whole pixels. Width 1366 with pitch 5504 gives 1376, so each row copies 5464
    // bytes and the source advances by 5504.
    if (image.pitch / 4 == m_width) {
        std::memcpy(m_frame.data(), image.pixels, rowBytes * m_height);
    } else {
        const size_t step = static_cast<size_t>(image.pitch / 4) * 4;
        for (int row = 0; row < m_height; ++row) {
            std::memcpy(m_frame.data() + row * rowBytes, image.pixels + row * step, rowBytes);
        }
    }
    return m_frame.data();
}
