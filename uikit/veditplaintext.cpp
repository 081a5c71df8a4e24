#include "uikit/veditplaintext.h"

#include "uikit/sizetemplate.h"

VEditPlainText::VEditPlainText(QWidget *parent) : QPlainTextEdit(parent) {}

int VEditPlainText::buildTemplate()
{
    if (!m_templatePending) {
        return -1;
    }
    m_templatePending = false;
    const QString style = styleSheet();
    bool found = false;
    const int base = SizeTemplate::readFirstSize(style, QStringLiteral("font-size"),
                                                 QStringLiteral("font-size: "), &found);
    if (found) {
        m_baseSize = base;
        m_template = SizeTemplate::withFontPlaceholder(style);
    }
    const int radius = SizeTemplate::readFirstSize(style, QStringLiteral("border-radius"),
                                                   QStringLiteral("border-radius:"), &found);
    if (found) {
        m_baseRadius = radius;
        m_template = SizeTemplate::withRadiusPlaceholder(m_template);
    }
    return 0;
}

int VEditPlainText::applySize(int size)
{
    if (styleSheet().contains(QLatin1String("image"))) {
        return 1;
    }
    // Without a template there is nothing to scale; applying it would wipe
    // the style sheet.
    if (m_template.isEmpty()) {
        return 1;
    }
    // The radius follows the whole-number ratio of the sizes; with no base
    // size to divide by, the design radius stays.
    const int radius = m_baseSize != 0 ? size / m_baseSize * m_baseRadius : m_baseRadius;
    QString style = SizeTemplate::fill(m_template, QStringLiteral("%1"), QString::number(size));
    m_appliedStyle = SizeTemplate::fill(style, QStringLiteral("%2"), QString::number(radius));
    setStyleSheet(m_appliedStyle);
    return 0;
}

int VEditPlainText::storeStyleText(const QString &text)
{
    m_storedText = text;
    return 0;
}
