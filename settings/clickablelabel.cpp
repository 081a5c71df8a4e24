/*
 * Times a left press against its release and emits clicked() when the gap is short.
 */
#include "settings/clickablelabel.h"

#include "core/tickclock.h"

#include <QMouseEvent>

namespace
{
constexpr uint32_t kClickMs = 300;
}

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressTime = TickClock::now();
    }
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Pressed at 0xFFFFFFF0 and released at 0x10 gives 32 ms.
    if (event->button() == Qt::LeftButton && uint32_t(TickClock::now() - m_pressTime) < kClickMs) {
        emit clicked();
    }
}
