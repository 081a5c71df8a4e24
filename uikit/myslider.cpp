#include "uikit/myslider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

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
        // The mapping above runs over the whole widget, the style's over the
        // groove less the handle: near the ends the pointer can miss the
        // handle, and the default handling would then page-step away from
        // the value just set. It gets the press on the handle instead and
        // starts the drag from there.
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        QMouseEvent onHandle(event->type(), QPointF(handle.center()), event->windowPos(),
                             event->screenPos(), event->button(), event->buttons(),
                             event->modifiers());
        QSlider::mousePressEvent(&onHandle);
        return;
    }
    QSlider::mousePressEvent(event);
}
