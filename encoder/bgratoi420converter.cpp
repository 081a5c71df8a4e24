/*
 * Chooses between two conversion paths once, at opening, and then runs that path for each frame: a
 * scaler is made only when source and target sizes differ, and convert() goes by whether it
 * exists.
 */
#include "encoder/bgratoi420converter.h"

#include <libyuv/convert_from_argb.h>

bool BgraToI420Converter::open(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    close();
    if (sourceWidth < 1 || sourceHeight < 1 || targetWidth < 1 || targetHeight < 1) {
        return false;
    }
    if (sourceWidth != targetWidth || sourceHeight != targetHeight) {
        m_scaler = createBgraToYuvScaler(sourceWidth, sourceHeight, targetWidth, targetHeight);
        if (!m_scaler) {
            return false;
        }
    }
    // Stored last because isOpen() goes by the source width: after a refused size or a failed
    // scaler the converter stays closed, and convert() returns without touching the planes.
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    return true;
}

void BgraToI420Converter::close()
{
    m_scaler.reset();
    m_sourceWidth = 0;
    m_sourceHeight = 0;
}

void BgraToI420Converter::convert(const uint8_t *frame, uint8_t *const planes[3],
                                  const int strides[3]) const
{
    if (!isOpen() || !frame) {
        return;
    }
    if (m_scaler) {
        scaleBgraFrame(m_scaler.get(), frame, m_sourceWidth, m_sourceHeight, planes, strides);
        return;
    }
    // libyuv's "ARGB" is the little-endian word: bytes B, G, R, A in memory.
    libyuv::ARGBToI420(frame, m_sourceWidth * 4, planes[0], strides[0], planes[1], strides[1],
                       planes[2], strides[2], m_sourceWidth, m_sourceHeight);
}
