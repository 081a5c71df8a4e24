/*
 * Delivers desktop frames from a duplication manager and switches to a screen copy when
 * duplication is unsupported or keeps failing. grab() first matches the buffer to the output size,
 * then asks the manager for a picture, which is either written to m_frame or shared through
 * m_inPlace. Timeouts and denied access repeat the last frame for a while, whereas other errors
 * replace the manager and return null.
 */
#include "capture/desktop_dxgicapture.h"

#include "capture/desktop_dccapture.h"
#include "capture/duplicationmanager.h"
#include "capture/virtualmonitor.h"
#include "core/castsettings.h"
#include "core/loghub.h"
#include "platform/windowgeometry.h"

// The window argument is ignored. Mode 2 needs all three checks to be false; otherwise mode 1 is
// used.
desktop_dxgicapture::desktop_dxgicapture(HWND)
{
    if (!CastSettings::isExtendScreenEnabled() || CastSettings::isDualScreenMirrorEnabled() ||
        isVirtualMonitorPrimaryOrMissing()) {
        m_mode = 1;
        LOG_DEBUG() << "Capture major screen";
    } else {
        m_mode = 2;
        LOG_DEBUG() << "Capture extend screen";
    }
    resetDuplication(m_mode);
}

desktop_dxgicapture::~desktop_dxgicapture() = default;

uint8_t *desktop_dxgicapture::buffer()
{
    return reinterpret_cast<uint8_t *>(m_inPlace ? m_inPlace.get() : m_frame.data());
}

void desktop_dxgicapture::setDrawCursor(bool draw)
{
    m_drawPointer = draw;
    if (m_manager) {
        m_manager->setDrawCursor(draw);
    }
}

// Dropping the fall-back also brings duplication back, since grab() goes straight to the copy only
// while m_fallback exists. The argument is not stored in m_mode. The new manager must be told the
// pointer setting again.
void desktop_dxgicapture::resetDuplication(int mode)
{
    // The last frame stays: m_inPlace keeps its picture past the manager.
    m_fallback.reset();
    m_manager = std::make_unique<DuplicationManager>(mode);
    m_manager->setDrawCursor(m_drawPointer);
}

int desktop_dxgicapture::update_buffer_allocation()
{
    QRect rect;
    const int32_t result = m_manager->GetOutputRect(rect);
    if (result < 0) {
        LOG_DEBUG() << "GetOutputRect...failed " << result;
        return result;
    }
    if (rect.width() == 0 || rect.height() == 0) {
        return -1;
    }
    if (rect.width() == m_width && rect.height() == m_height) {
        return 0;
    }
    m_width = rect.width();
    m_height = rect.height();
    LOG_DEBUG() << "Capture " << m_width << " x " << m_height;
    // The shared picture has the old size, so buffer() must not return it any longer. m_frame
    // holds one element per pixel: 1920x1080 gives 2073600 elements, and bufferSize() reports
    // 8294400 bytes.
    m_inPlace.reset();
    m_frame.assign(static_cast<size_t>(m_width) * m_height, 0);
    return 0;
}

uint8_t *desktop_dxgicapture::fallBack()
{
    if (!m_fallback) {
        m_fallback = std::make_unique<desktop_dccapture>(WindowGeometry::desktopWindow());
        m_fallback->setDrawCursor(m_drawPointer);
    }
    m_fallenBack = true;
    return m_fallback->grab();
}

uint8_t *desktop_dxgicapture::grab()
{
    if (m_fallenBack && m_fallback) {
        return m_fallback->grab();
    }
    if (update_buffer_allocation() < 0) {
        LOG_ERROR() << "update_buffer_allocation err";
        resetDuplication(m_mode);
        return nullptr;
    }
    QRect rect;
    if (m_manager->GetOutputRect(rect) < 0) {
        LOG_ERROR() << "GetOutputRect err";
        resetDuplication(m_mode);
        return nullptr;
    }
    // The frame may be the duplication's own picture, held by m_inPlace. A
    // failed grab leaves the last frame as it was (a new picture replaces
    // it only on success), so failures can hand it out again.
    std::shared_ptr<uint32_t> picture;
    const int32_t result = m_manager->GetOutputBits(m_frame.data(), rect, &picture);
    if (result >= 0) {
        // If the manager left picture null, this clears m_inPlace and buffer() turns to m_frame.
        m_inPlace = std::move(picture);
        m_consecutiveFailures = 0;
        // Only the return value is held back; the first frame is already stored and buffer() gives
        // it.
        if (m_firstFramePending) {
            m_firstFramePending = false;
            return nullptr;
        }
        return buffer();
    }
    if (result == DuplicationResult::kUnsupported) {
        return fallBack();
    }
    if (result == DuplicationResult::kWaitTimeout || result == DuplicationResult::kAccessDenied) {
        ++m_consecutiveFailures;
        if (m_consecutiveFailures >= 2) {
            LOG_WARN() << qPrintable(
                QStringLiteral("DXGI capture failed: %1x%2, hr=%3(0x%4), retries=%5")
                    .arg(m_width)
                    .arg(m_height)
                    .arg(QLatin1String(dxgiErrorName(result)))
                    .arg(static_cast<uint32_t>(result), 8, 16, QLatin1Char('0'))
                    .arg(m_consecutiveFailures));
        }
        // Failures 1 to 3 repeat the last frame, the second and later ones with a warning; the
        // fourth falls back. A good frame in between restarts the count.
        if (m_consecutiveFailures <= 3) {
            return buffer();
        }
        LOG_DEBUG() << "turn to dc capture";
        return fallBack();
    }
    LOG_ERROR() << "GetOutputBits err" << result;
    resetDuplication(m_mode);
    return nullptr;
}
