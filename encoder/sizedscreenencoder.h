#pragma once

#include "encoder/iscreenencoder.h"

// What every encoder front keeps of the sizes: the source size init was
// given and the encoded size the size rule makes of it; all 0 before init
// and after a close that clears them.
class SizedScreenEncoder : public IScreenEncoder
{
public:
    int sourceWidth() final { return m_sourceWidth; }
    int sourceHeight() final { return m_sourceHeight; }
    int encodedWidth() final { return m_encodedWidth; }
    int encodedHeight() final { return m_encodedHeight; }

protected:
    SizedScreenEncoder() = default;

    // Keeps the source size and the size the rule gives it in the
    // receiver's box (maxWidth x maxHeight); roundToEven as the rule takes it.
    void takeSizes(int srcWidth, int srcHeight, int maxWidth, int maxHeight, bool roundToEven);
    void clearSizes();

private:
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_encodedWidth = 0;
    int m_encodedHeight = 0;
};
