/*
 * Keeps its own pixmap apart from QLabel's and paints it centred, scaled to fit with its
 * proportions kept.
 */
#include "uikit/proportionalpicturelabel.h"

#include <QPainter>
#include <QStyle>

ProportionalPictureLabel::ProportionalPictureLabel(QWidget *parent) : QLabel(parent) {}

void ProportionalPictureLabel::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

QRect ProportionalPictureLabel::pictureRect() const
{
    const QRect area = contentsRect();
    if (m_picture.isNull() || area.isEmpty()) {
        return QRect();
    }
    // A 400 by 200 picture in a 100 by 100 area becomes 100 by 50.
    const QSize size = m_picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, area);
}

void ProportionalPictureLabel::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the picture lies over the label's own content.
    QLabel::paintEvent(event);
    const QRect target = pictureRect();
    if (target.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_picture);
}
