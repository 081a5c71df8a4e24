/*
 * Captures screen number and size once, at construction; later moves or resizes leave them
 * unchanged.
 */
#include "uikit/vwidget.h"

#include "core/screenmetrics.h"

#include <QMouseEvent>

VWidget::VWidget(QWidget *parent)
    : QWidget(parent), m_screenNumber(ScreenMetrics::screenNumber(this)), m_width(width()),
      m_height(height())
{
}

void VWidget::mouseMoveEvent(QMouseEvent *e)
{
    e->accept();
}
