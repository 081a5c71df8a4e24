/*
 * Composes the font declarations of a style sheet from four StyleProperty members. Each setter
 * changes one member and renders the whole text again through toString, which also stores it for
 * text().
 */
#include "uikit/fontstyle.h"

#include "uikit/styletext.h"

// The member order matters: m_properties is declared after the four properties that it copies.
// Nothing is rendered here, so text() stays empty until the first toString.
FontStyle::FontStyle(const FontSpec &spec)
    : m_fontSize("font-size:", "%.0fpx;", QByteArray(), spec.size, spec.scale),
      m_colour("color:", "%s;", spec.colour, 0.0f, StyleProperty::kTextScale),
      // Family and weight are baked into their formats, escaped so that the
      // renderer gives them back exactly as written.
      m_family("font-family:", StyleText::escapePercent("\"" + spec.family + "\";"), QByteArray(),
               0.0f, StyleProperty::kTextScale),
      m_weight("font-weight:", StyleText::escapePercent(spec.weight + ";"), spec.weight, 0.0f,
               StyleProperty::kTextScale),
      m_properties{m_fontSize, m_colour, m_family, m_weight}
{
}

QByteArray FontStyle::toString()
{
    m_text =
        m_colour.toString() + m_fontSize.toString() + m_weight.toString() + m_family.toString();
    return m_text;
}

QByteArray FontStyle::setScale(float scale)
{
    m_fontSize.setScale(scale);
    return toString();
}

QByteArray FontStyle::setColor(const QByteArray &colour)
{
    m_colour.setText(colour);
    return toString();
}
