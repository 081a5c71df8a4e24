/*
 * Rescales a button's font size and corner radius through a style sheet template, or replaces the
 * sheet with the kit's own look. buildTemplate() reads the base values once and must come before
 * both other steps: applySize() fills the template it made, and restyle() uses the base font size
 * it found. Neither step changes the base values, so sizes do not compound.
 */
#include "uikit/vpushbutton.h"

#include "core/screenmetrics.h"
#include "uikit/sizetemplate.h"

#include <QStringList>

namespace
{

// Of the lines that contain `name`, the first with every `prefix` and every
// "px;" removed, read as an integer (0 when unreadable); found tells whether
// a line held the name.
int readFirstLineSize(const QString &styleSheet, const QString &name, const QString &prefix,
                      bool *found)
{
    *found = false;
    const QStringList lines = styleSheet.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(name)) {
            *found = true;
            QString number = line;
            // "border-radius: 5px;" becomes "5". A second declaration on the same line would leave
            // text behind and give 0.
            number.remove(prefix).remove(QStringLiteral("px;"));
            return number.toInt();
        }
    }
    return 0;
}

} // namespace

VPushButton::VPushButton(QWidget *parent) : QPushButton(parent) {}

int VPushButton::buildTemplate()
{
    if (!m_templatePending) {
        return -1;
    }
    // One reading only: after applySize() the style sheet holds a scaled size, which must not be
    // taken for the base.
    m_templatePending = false;
    const QString style = styleSheet();
    bool found = false;
    const int base = readFirstLineSize(style, QStringLiteral("font-size"),
                                       QStringLiteral("font-size: "), &found);
    if (found) {
        m_baseFontSize = base;
        m_sizeTemplate = SizeTemplate::withFontPlaceholder(style);
    }
    // readFirstLineSize() resets `found`, so the font result does not carry over. The radius
    // placeholder is added to m_sizeTemplate, not to `style`, which keeps the font placeholder in
    // place.
    const int radius = readFirstLineSize(style, QStringLiteral("border-radius"),
                                         QStringLiteral("border-radius: "), &found);
    if (found) {
        m_baseRadius = radius;
        m_sizeTemplate = SizeTemplate::withRadiusPlaceholder(m_sizeTemplate);
    }
    return 0;
}

int VPushButton::applySize(int size)
{
    if (!styleSheet().contains(QLatin1String("font-size"))) {
        return 1;
    }
    // Before buildTemplate() there is no template; applying it would wipe
    // the style sheet.
    if (m_sizeTemplate.isEmpty()) {
        return 1;
    }
    // With no base size to divide by, the design radius stays.
    const double radius = m_baseFontSize != 0
                              ? m_baseRadius * (static_cast<double>(size) / m_baseFontSize)
                              : static_cast<double>(m_baseRadius);
    // The radius follows the exact ratio, fractions included: base 14, radius 5 and size 21 put 21
    // and 7.5 into the sheet.
    const QString style =
        SizeTemplate::fill(m_sizeTemplate, QStringLiteral("%1"), QString::number(size));
    m_appliedStyle = SizeTemplate::fill(style, QStringLiteral("%2"), QString::number(radius));
    setStyleSheet(m_appliedStyle);
    return 0;
}

int VPushButton::storeStyleText(const QString &text)
{
    m_storedText = text;
    return 0;
}

int VPushButton::restyle()
{
    // The factor is read on each call and the records are rebuilt with it, so a repeated restyle()
    // picks up a changed scale.
    const float factor = static_cast<float>(ScreenMetrics::uiScaleFactor());
    FontSpec spec;
    spec.size = static_cast<float>(m_baseFontSize);
    spec.family = "微软雅黑";
    spec.colour = "black";
    spec.weight = "normal";
    spec.scale = factor;
    m_fontStyle = FontStyle(spec);
    m_border = StyleProperty("border:", "%.0fpx solid %s;", "#E1E1E1", 0.5f, factor);
    m_cornerRadius = StyleProperty("border-radius:", "%.0fpx;", QByteArray(), 5.0f, factor);
    m_background = StyleProperty("background:", "%s;", "#D6D7D7", 0.0f, StyleProperty::kTextScale);
    const QByteArray style = m_fontStyle.toString() + m_border.toString() +
                             m_cornerRadius.toString() + m_background.toString();
    // This replaces the whole style sheet, including declarations the caller had set.
    setStyleSheet(QString::fromUtf8(style));
    return 0;
}

int VPushButton::setButtonStyleSheet(const QString &styleSheet)
{
    // The template is not touched: once one is built, a later applySize() overwrites this sheet if
    // it mentions "font-size".
    setStyleSheet(styleSheet);
    return 0;
}
