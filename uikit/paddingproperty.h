#pragma once

#include "uikit/styleproperty.h"

#include <limits>

// The "padding:" declaration in one of two forms:
// - one value, scaled and written with six decimals: padding:12.500000px;
// - four sides (top, right, bottom, left), written unscaled as whole pixels
//   at every scale: padding:0px 0px 2px 8px;
class PaddingProperty : public StyleProperty
{
public:
    // Marks a value or side that the form does not use.
    static constexpr float kNotSet = std::numeric_limits<float>::min();

    PaddingProperty(float value, float scale);
    PaddingProperty(float top, float right, float bottom, float left, float scale);

    // Render through this class: a copy kept as a plain StyleProperty renders
    // its format unfilled.
    QByteArray toString() const;

    float top() const { return m_top; }
    float right() const { return m_right; }
    float bottom() const { return m_bottom; }
    float left() const { return m_left; }

private:
    float m_top = kNotSet;
    float m_right = kNotSet;
    float m_bottom = kNotSet;
    float m_left = kNotSet;
};
