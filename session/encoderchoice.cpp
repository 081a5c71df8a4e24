#include "session/encoderchoice.h"

#include "encoder/ffencoder.h"

namespace EncoderChoice {

bool qsvUsable()
{
    return false;
}

bool amfUsable()
{
    return false;
}

std::unique_ptr<IScreenEncoder> createQsvEncoder()
{
    return nullptr;
}

std::unique_ptr<IScreenEncoder> createAmfEncoder()
{
    return nullptr;
}

std::unique_ptr<IScreenEncoder> createX265Encoder()
{
    return nullptr;
}

std::unique_ptr<IScreenEncoder> createFFEncoder()
{
    return std::make_unique<FFEncoder>();
}

} // namespace EncoderChoice
