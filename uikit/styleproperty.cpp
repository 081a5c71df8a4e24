/*
 * Turns a stored declaration into style-sheet text: the design numbers are scaled, passed with the
 * text to StyleText::render, and the result goes behind the key. joinProperties() strings such
 * results together without separators, so a property must bring its own semicolon.
 */
#include "uikit/styleproperty.h"

#include "uikit/styletext.h"

StyleProperty::StyleProperty(const QByteArray &key, const QByteArray &format,
                             const QByteArray &text, float value, float scale)
    : m_key(key), m_format(format), m_text(text), m_value(value), m_scale(scale)
{
}

QByteArray StyleProperty::toString() const
{
    // Stays empty for a text property, so a "%.0f" in its format is left literal. Otherwise the
    // main value comes first and the extras follow in placeholder order: 2 and 4 at scale 1.5
    // render as 3 and 6.
    QVector<double> numbers;
    if (m_scale != kTextScale) {
        // The product is taken in single precision and only then widened,
        // which decides the rounding of values such as 25 x 0.75.
        numbers.reserve(1 + m_extraValues.size());
        numbers.append(static_cast<double>(m_value * m_scale));
        for (float extra : m_extraValues) {
            numbers.append(static_cast<double>(extra * m_scale));
        }
    }
    return m_key + StyleText::render(m_format, numbers, m_text);
}

bool StyleProperty::operator==(const StyleProperty &other) const
{
    return m_key == other.m_key && m_format == other.m_format && m_value == other.m_value &&
           m_extraValues == other.m_extraValues;
}

QByteArray joinProperties(const QList<StyleProperty> &properties)
{
    QByteArray text;
    for (const StyleProperty &property : properties) {
        text += property.toString();
    }
    return text;
}

QByteArray numberToText(float value)
{
    return StyleText::sixDecimals(static_cast<double>(value));
}
