#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// One declaration of a style sheet, held as records so that its size can be
// rendered at any screen scale. Texts are UTF-8. A value type.
//
// The format is the part behind the key: "%.0f" takes value x scale rounded
// to whole pixels, "%s" takes the text, "%%" is a literal "%" (see
// uikit/styletext.h). A scale of exactly kTextScale marks a text property,
// whose format takes only the text.
class StyleProperty
{
public:
    static constexpr float kTextScale = -1.0f;

    StyleProperty() = default;
    StyleProperty(const QByteArray &key, const QByteArray &format, const QByteArray &text,
                  float value, float scale);

    // The key followed by the rendered format; no separator is added.
    QByteArray toString() const;

    const QByteArray &key() const { return m_key; }
    const QByteArray &format() const { return m_format; }
    const QByteArray &text() const { return m_text; }
    float value() const { return m_value; }
    float scale() const { return m_scale; }
    // Design values of the second and later "%.0f" of the format, for a
    // declaration with several pixel numbers; each is scaled like value().
    const QVector<float> &extraValues() const { return m_extraValues; }

    void setText(const QByteArray &text) { m_text = text; }
    void setValue(float value) { m_value = value; }
    void setScale(float scale) { m_scale = scale; }
    void setExtraValues(const QVector<float> &values) { m_extraValues = values; }

    // Key, format and values; text and scale do not count.
    bool operator==(const StyleProperty &other) const;
    bool operator!=(const StyleProperty &other) const { return !(*this == other); }

private:
    QByteArray m_key;
    QByteArray m_format;
    QByteArray m_text;
    float m_value = 0.0f;
    float m_scale = 0.0f;
    QVector<float> m_extraValues;
};

// The property texts one after another, without a selector; empty for an
// empty list.
QByteArray joinProperties(const QList<StyleProperty> &properties);

// Fixed notation with six decimals: 12.5 gives "12.500000".
QByteArray numberToText(float value);
