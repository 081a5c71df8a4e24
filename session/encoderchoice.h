#pragma once

#include <memory>

class IScreenEncoder;

// The encoders the video worker may try, by name. A hardware encoder is
// offered only when its probe reports it usable; null otherwise.
namespace EncoderChoice
{
bool qsvUsable();
bool amfUsable();
std::unique_ptr<IScreenEncoder> createQsvEncoder();
std::unique_ptr<IScreenEncoder> createAmfEncoder();
std::unique_ptr<IScreenEncoder> createX265Encoder();
std::unique_ptr<IScreenEncoder> createFFEncoder();
} // namespace EncoderChoice
