#include "session/encoderchoice.h"

#include "encoder/amfencoder.h"
#include "encoder/amfencodercore.h"
#include "encoder/ffencoder.h"
#include "encoder/qsvencoder.h"
#include "encoder/x265encoder.h"

namespace EncoderChoice
{

bool qsvUsable()
{
    return probeQsvSupport() != 0;
}

bool amfUsable()
{
    return probeAmfSupport() != 0;
}

std::unique_ptr<IScreenEncoder> createQsvEncoder()
{
    return std::make_unique<QSVEncoder>();
}

std::unique_ptr<IScreenEncoder> createAmfEncoder()
{
    return std::make_unique<AMFEncoder>();
}

std::unique_ptr<IScreenEncoder> createX265Encoder()
{
    return std::make_unique<X265Encoder>();
}

std::unique_ptr<IScreenEncoder> createFFEncoder()
{
    return std::make_unique<FFEncoder>();
}

} // namespace EncoderChoice
