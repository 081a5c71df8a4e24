#include "uikit/myslider.h"

#include <QMouseEvent>

#include <cmath>

MySlider::MySlider(QWidget *parent) : QSlider(parent) {}

void MySlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int span = maximum() - minimum();
        int offset = 0;
        if (orientation() == Qt::Vertical) {
            const int h = height();
            const int y = int(std::floor(event->localPos().y() + 0.5));
            offset = h > 0 ? (h - y) * span / h : 0;
        } else {
            const int w = width();
            const int x = int(std::floor(event->localPos().x() + 0.5));
            offset = w > 0 ? x * span / w : 0;
        }
        setValue(minimum() + offset);
        event->accept();
    }
    QSlider::mousePressEvent(event);
}
