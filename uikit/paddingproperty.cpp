/*
 * Writes either one scaled value or four unscaled sides, chosen by which members still hold
 * kNotSet.
 */
#include "uikit/paddingproperty.h"

#include "uikit/styletext.h"

PaddingProperty::PaddingProperty(float value, float scale)
    : StyleProperty("padding:", "%dpx;", QByteArray(), value, scale)
{
}

PaddingProperty::PaddingProperty(float top, float right, float bottom, float left, float scale)
    : StyleProperty("padding:", "%.0fpx %.0fpx %.0fpx %.0fpx;", QByteArray(), kNotSet, scale),
      m_top(top), m_right(right), m_bottom(bottom), m_left(left)
{
}

QByteArray PaddingProperty::toString() const
{
    // A zero side still counts as set, since kNotSet is the smallest positive normal float.
    if (value() == kNotSet || m_top != kNotSet) {
        const QVector<double> sides{m_top, m_right, m_bottom, m_left};
        return key() + StyleText::render(format(), sides, QByteArray());
    }
    QByteArray body = format();
    // A value of 10 at scale 1.25 gives 12.500000.
    body.replace("%d", numberToText(value() * scale()));
    return key() + body;
}
