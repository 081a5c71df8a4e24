#include "uikit/veditline.h"

#include "uikit/sizetemplate.h"

VEditLine::VEditLine(QWidget *parent) : QLineEdit(parent) {}

int VEditLine::buildTemplate()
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
    return 0;
}

int VEditLine::applySize(int size)
{
    if (styleSheet().contains(QLatin1String("image"))) {
        return 1;
    }
    // Without a template (not built yet, or no font size in the style sheet)
    // there is nothing to scale, and applying it would wipe the style sheet.
    if (m_template.isEmpty()) {
        return 1;
    }
    m_appliedStyle = SizeTemplate::fill(m_template, QStringLiteral("%1"), QString::number(size));
    setStyleSheet(m_appliedStyle);
    return 0;
}

int VEditLine::storeStyleText(const QString &text)
{
    m_storedText = text;
    return 0;
}
