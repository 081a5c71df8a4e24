/*
 * Stores the source size together with the encoded size derived from it, so that an encoder
 * computes them once in init() and reads them back later.
 */
#include "encoder/sizedscreenencoder.h"

#include "encoder/encodersizerule.h"

void SizedScreenEncoder::takeSizes(int srcWidth, int srcHeight, int maxWidth, int maxHeight,
                                   bool roundToEven)
{
    const EncodedSize size = encodedSizeFor(srcWidth, srcHeight, maxWidth, maxHeight, roundToEven);
    m_sourceWidth = srcWidth;
    m_sourceHeight = srcHeight;
    m_encodedWidth = size.width;
    m_encodedHeight = size.height;
}

void SizedScreenEncoder::clearSizes()
{
    m_sourceWidth = 0;
    m_sourceHeight = 0;
    m_encodedWidth = 0;
    m_encodedHeight = 0;
}
