#pragma once

#include "uikit/styleproperty.h"

#include <QByteArray>
#include <QList>

// What a font style is built from. Sizes in design pixels; texts UTF-8.
struct FontSpec {
    float size = 0.0f;
    QByteArray family;
    QByteArray colour;
    QByteArray weight;
    float scale = 1.0f;
};

// The font declarations of one widget state: size, colour, family and weight.
// Only the size scales. A value type.
class FontStyle
{
public:
    FontStyle() = default;
    explicit FontStyle(const FontSpec &spec);

    // Renders, keeps and returns the declarations, in the order colour, size,
    // weight, family: color:black;font-size:18px;font-weight:normal;
    // font-family:"F"; (the family between double quotes, so names with
    // blanks or non-Latin letters hold in a style sheet).
    QByteArray toString();
    QByteArray setScale(float scale);
    QByteArray setColor(const QByteArray &colour);

    // The text of the last render.
    const QByteArray &text() const { return m_text; }
    const StyleProperty &fontSize() const { return m_fontSize; }
    const StyleProperty &colour() const { return m_colour; }
    const StyleProperty &family() const { return m_family; }
    const StyleProperty &weight() const { return m_weight; }
    // Copies of the four members as built (size, colour, family, weight);
    // rendering does not read them.
    const QList<StyleProperty> &properties() const { return m_properties; }

private:
    StyleProperty m_fontSize;
    StyleProperty m_colour;
    StyleProperty m_family;
    StyleProperty m_weight;
    QList<StyleProperty> m_properties;
    QByteArray m_text;
};
