#include "uikit/loadingrotatewidget.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

namespace
{
constexpr int kStepMs = 80;
constexpr int kStepDegrees = 30;
constexpr int kSpanDegrees = 240;
} // namespace

LoadingRotateWidget::LoadingRotateWidget(QWidget *parent)
    : QWidget(parent), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setObjectName(QStringLiteral("rotateTimer"));
    m_timer->setInterval(kStepMs);
    connect(m_timer, &QTimer::timeout, this, &LoadingRotateWidget::step);
    m_timer->start();
}

void LoadingRotateWidget::step()
{
    m_angle = (m_angle + kStepDegrees) % 360;
    update();
}

void LoadingRotateWidget::paintEvent(QPaintEvent *)
{
    const QRectF rect(2, 2, width() - 4, height() - 4);
    if (rect.width() <= 0 || rect.height() <= 0) {
        return; // no room for the arc
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(0, 133, 255, 255), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from
    // three o'clock: a growing angle moves the start clockwise.
    painter.drawArc(rect, (90 - m_angle) * 16, kSpanDegrees * 16);
}
