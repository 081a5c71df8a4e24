#pragma once

#include "capture/iscreengrabber.h"
#include "platform/windowhandle.h"

#include <QRect>

#include <memory>
#include <vector>

class DuplicationManager;
class desktop_dccapture;

// The whole desktop through duplication: a new picture when the screen has
// changed. Its callers rely on three behaviours: grab() returns null for the
// first good frame; during short failures (no change within 200 ms) the
// previous frame comes back, up to three times in a row, and the fourth
// failure in a row falls back to the screen copy grabber for good; a null
// grab() with bufferSize() 0 means that duplication cannot work at all.
class desktop_dxgicapture : public IScreenGrabber
{
public:
    explicit desktop_dxgicapture(HWND window);
    ~desktop_dxgicapture() override;

    uint8_t *grab() override;
    uint8_t *buffer() override;
    int bufferSize() override { return m_width * m_height * 4; }
    void setDrawCursor(bool draw) override;

    void resetDuplication(int mode);
    int update_buffer_allocation();
    int mode() const { return m_mode; }

private:
    uint8_t *fallBack();

    std::unique_ptr<DuplicationManager> m_manager;
    std::vector<uint32_t> m_frame;
    // The last frame when the manager handed it out in place, else null: the
    // frame is m_frame. This share keeps the picture readable, unchanged,
    // until the next grab replaces it, also when that grab fails and hands
    // the same frame out again, or the manager is reset or gone.
    std::shared_ptr<uint32_t> m_inPlace;
    int m_mode = 1;
    int m_width = 0;
    int m_height = 0;
    bool m_firstFramePending = true;
    std::unique_ptr<desktop_dccapture> m_fallback;
    bool m_drawPointer = true;
    int m_consecutiveFailures = 0;
    bool m_fallenBack = false;
};
