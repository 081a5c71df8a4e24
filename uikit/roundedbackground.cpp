/*
 * Composes one QWidget rule from a background and a border-radius declaration, sets it as the
 * widget's whole style sheet and hands it back.
 */
#include "uikit/roundedbackground.h"

#include "core/screenmetrics.h"
#include "uikit/styleblock.h"

#include <QWidget>

QString applyRoundedBackground(QWidget *widget, float radius, const QString &colour)
{
    // With an empty object name StyleBlock leaves out the "#name" part, and the rule then reaches
    // child widgets too.
    const StyleBlock block(widget->objectName().toUtf8(), "QWidget", QByteArray(), QByteArray());
    const StyleProperty background("background:", "%s;", colour.toUtf8(), 0.0f,
                                   StyleProperty::kTextScale);
    const StyleProperty corners("border-radius:", "%.0fpx;", QByteArray(), radius,
                                static_cast<float>(ScreenMetrics::uiScaleFactor()));
    const QString style = QString::fromUtf8(block.wrap(background.toString() + corners.toString()));
    widget->setStyleSheet(style);
    return style;
}
