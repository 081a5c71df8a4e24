/*
 * Draws a turning picture whose angle lives in one file-wide variable. A timer asks for repaints,
 * each paint advances the angle, and a resize reloads and rescales the picture, so no picture is
 * drawn before the first resize event.
 */
#include "discovery/rotate_widget.h"

#include <QPainter>
#include <QResizeEvent>

namespace
{
int s_angle = 0; // GUI thread only
} // namespace

Rotate_Widget::Rotate_Widget(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_timer->start(20);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

int Rotate_Widget::angle()
{
    return s_angle;
}

void Rotate_Widget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    s_angle += 10;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(width() / 2, height() / 2);
    painter.rotate(s_angle);
    painter.drawPixmap(-m_picture.width() / 2, -m_picture.height() / 2, m_picture);
    // Wrapped after drawing: the paint that reaches 360 still draws at 360, which looks like 0,
    // and leaves 0 for the next one.
    if (s_angle >= 360) {
        s_angle = 0;
    }
}

void Rotate_Widget::resizeEvent(QResizeEvent *event)
{
    const QSize size = event->size();
    QPixmap image(QStringLiteral(":/res/ui/loading.png"));
    m_picture = image.isNull() ? QPixmap()
                               : image.scaled(size.width() - 1, size.height() - 1,
                                              Qt::KeepAspectRatio, Qt::FastTransformation);
    QWidget::resizeEvent(event);
}
