/*
 * Fills the numbered placeholders of three rule templates with scaled pixel sizes and the current
 * colour, and turns a left press into a slider value. The constructor only prepares the style
 * text; nothing reaches Qt until applyStyle() sets it. The text accumulates across calls, so the
 * newest rules stand last and override older ones. To change the colour, call setColor() first and
 * applyStyle() after it.
 */
#include "uikit/vslider.h"

#include "core/screenmetrics.h"
#include "uikit/sizetemplate.h"

#include <QMouseEvent>

#include <cmath>

namespace
{

QString scaledPixels(double designPixels)
{
    return QString::number(static_cast<int>(ScreenMetrics::uiScaled(designPixels)));
}

} // namespace

VSlider::VSlider(QWidget *parent)
    : QSlider(parent),
      m_grooveTemplate(QStringLiteral(
          "QSlider::groove:horizontal,QSlider::add-page:horizontal{background:#808080;height:%1px;"
          "border-radius:%2px;}")),
      m_subPageTemplate(QStringLiteral(
          "QSlider::sub-page:horizontal{height:%1px;border-radius:%2px;background:qlineargradient("
          "spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 #%3, stop:1 #%3);}")),
      m_handleTemplate(QStringLiteral(
          "QSlider::handle:horizontal{width:%1px;margin-top:-%2px;margin-bottom:-%2px;border-"
          "radius:%3px;background:qradialgradient(spread:pad, cx:1, cy:1, radius:1, fx:1, "
          "fy:1,stop:0 #%4, stop:1 #%4);}"))
{
    buildStyle();
}

int VSlider::buildStyle()
{
    using SizeTemplate::fill;
    const QString handleWidth = scaledPixels(13);
    const QString radius = scaledPixels(3);
    const QString height = scaledPixels(6);
    // Filled one placeholder at a time, so a colour can never act as one.
    const QString groove =
        fill(fill(m_grooveTemplate, QStringLiteral("%1"), height), QStringLiteral("%2"), radius);
    const QString subPage = fill(
        fill(fill(m_subPageTemplate, QStringLiteral("%1"), height), QStringLiteral("%2"), radius),
        QStringLiteral("%3"), m_colour);
    // If uiScaled() returns its argument unchanged, the handle is 13px wide with 6px corners, and
    // the -3px margins let it overhang the 6px groove by 3px above and below.
    const QString handle = fill(fill(fill(fill(m_handleTemplate, QStringLiteral("%1"), handleWidth),
                                          QStringLiteral("%2"), radius),
                                     QStringLiteral("%3"), height),
                                QStringLiteral("%4"), m_colour);
    m_styleText += groove + subPage + handle;
    return 0;
}

int VSlider::applyStyle()
{
    buildStyle();
    setStyleSheet(m_styleText);
    return 0;
}

int VSlider::setColor(const QString &colour)
{
    m_colour = colour;
    return 0;
}

void VSlider::mousePressEvent(QMouseEvent *e)
{
    // The slider's own press handling never runs: it neither moves nor drags.
    if (e->button() != Qt::LeftButton || width() <= 0) {
        return;
    }
    // Rounds to the nearest pixel. The 64-bit product cannot overflow on a wide range; with 0 to
    // 100 across 200 pixels, x = 50 gives 25.
    const qint64 x = static_cast<qint64>(std::floor(e->localPos().x() + 0.5));
    const qint64 range = static_cast<qint64>(maximum()) - minimum();
    emit jumpClicked(static_cast<int>(minimum() + x * range / width()));
}
