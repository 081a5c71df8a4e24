/*
 * Turns a label's style sheet into a template with a placeholder for the font size and writes it
 * back at other sizes. buildScaleTemplate() has to run first: it captures the base size, the line
 * height and the template's lines. applyFontSize() fills a copy of those lines, and setTextColor()
 * edits them and then goes through applyFontSize(). Callers scale from the base size, so repeated
 * scaling does not compound.
 */
#include "uikit/vlabel.h"

#include "core/screenmetrics.h"

#include <QRegularExpression>

namespace
{
const QString kImage = QStringLiteral("image");
const QString kFontSize = QStringLiteral("font-size");
const QString kFontLine = QStringLiteral("font-size: %1px;");
} // namespace

VLabel::VLabel(QWidget *parent) : QLabel(parent) {}

void VLabel::buildScaleTemplate()
{
    if (!m_templatePending) {
        return;
    }
    // Cleared before the image check, so a label with an image also counts as built, with an empty
    // template.
    m_templatePending = false;

    const QString style = styleSheet();
    if (style.contains(kImage)) {
        return;
    }
    const QStringList parts = style.split(QLatin1Char('\n'));
    for (const QString &part : parts) {
        if (part.contains(kFontSize)) {
            QString number = part;
            // "font-size: 14px;" becomes "14". Any other text on the line makes toInt() return 0,
            // hence one declaration a line.
            number.remove(QStringLiteral("font-size: ")).remove(QStringLiteral("px;"));
            m_baseFontSize = static_cast<float>(number.toInt());
            m_template = style;
            m_template.replace(QRegularExpression(QStringLiteral("font-size: \\d+px")),
                               QStringLiteral("font-size: %1px"));
            break;
        }
    }
    for (const QString &part : parts) {
        if (part.contains(QLatin1String("line-height"))) {
            QString number = part;
            // The semicolon goes too: "line-height: 24px;" is 24, not unreadable.
            number.remove(QStringLiteral("line-height: "))
                .remove(QStringLiteral("px"))
                .remove(QLatin1Char(';'));
            m_baseLineHeight = static_cast<float>(number.toInt());
            // m_baseLineHeight must be set before this call, or the text would be set without its
            // paragraph. The label's present text is replaced at once.
            setLineHeightText(text(), static_cast<float>(ScreenMetrics::uiScaleFactor()));
            break;
        }
    }
    m_lines = m_template.split(QLatin1Char('\n'));
}

int VLabel::applyFontSize(int pixels)
{
    if (m_templatePending || styleSheet().contains(kImage)) {
        return -1;
    }
    // A style sheet without a font size has nothing to scale; applying the
    // empty template would only wipe the label's other declarations.
    if (m_template.isEmpty()) {
        return -1;
    }
    m_fontLine = m_lines.indexOf(kFontLine);
    // Working on a copy keeps the placeholder in m_lines for the next size.
    QStringList lines = m_lines;
    if (m_fontLine >= 0) {
        lines[m_fontLine].replace(QStringLiteral("%1"), QString::number(pixels));
    }
    m_styleText = lines.join(QLatin1Char('\n'));
    setStyleSheet(m_styleText);
    setMargin(0);
    return 0;
}

int VLabel::setTextColor(const QString &colour)
{
    if (m_templatePending) {
        return -1;
    }
    m_colourLine = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).contains(QLatin1String("color:"))) {
            m_colourLine = i;
            break;
        }
    }
    if (m_colourLine >= 0) {
        // The colour is stored in m_lines, so later applyFontSize() calls keep it; m_template
        // still holds the earlier one.
        m_lines[m_colourLine] = QStringLiteral("color:") + colour + QStringLiteral(";\n");
    }
    applyFontSize(static_cast<int>(ScreenMetrics::uiScaled(m_baseFontSize)));
    return 0;
}

int VLabel::setLineHeightText(const QString &text, float factor)
{
    // Zero means that no line height has been read.
    if (m_baseLineHeight <= 0.0f) {
        setText(text);
        return -1;
    }
    // A base of 24 at factor 1.25 gives "30"; the 'g' format drops trailing zeros.
    const QString lineHeight =
        QString::number(static_cast<double>(m_baseLineHeight * factor), 'g', 6);
    setText(QStringLiteral("<html><head/><body><p style='line-height:") + lineHeight +
            QStringLiteral("px'>") + text.toHtmlEscaped() + QStringLiteral("</p></body></html>"));
    return 0;
}
