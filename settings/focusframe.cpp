/*
 * Turns the application's focus changes into a frame drawn over one window. follow() picks the
 * target and moves the event filter to it, place() derives the geometry from it, and paintEvent()
 * strokes the border. The window itself stays filtered too, so a layout change there also calls
 * place().
 */
#include "settings/focusframe.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace
{
constexpr int kLine = 2;
// A gap between the item and the frame, so that a frame of the item's own
// colour still stands apart from it.
constexpr int kGap = 1;
constexpr int kRadius = 4;
const QColor kColour(0x00, 0x5E, 0xB8);
} // namespace

FocusFrame::FocusFrame(QWidget *window) : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusFrame::follow(QWidget *focused)
{
    // The QPointer is null once the old target has been destroyed, so the filter is taken off a
    // living widget only.
    if (m_target) {
        m_target->removeEventFilter(this);
    }
    const bool ours = focused && focused != m_window && m_window->isAncestorOf(focused) &&
                      (focused->focusPolicy() & Qt::TabFocus);
    m_target = ours ? focused : nullptr;
    if (!m_target) {
        hide();
        return;
    }
    m_target->installEventFilter(this);
    place();
}

void FocusFrame::place()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    const QRect around(m_target->mapTo(m_window, QPoint(0, 0)), m_target->size());
    const int out = kLine + kGap;
    // The frame reaches 3 pixels out, 2 for the line and 1 for the gap: an item at 10,10 of 20x20
    // gets a frame at 7,7 of 26x26, cut at the window's edge.
    setGeometry(around.adjusted(-out, -out, out, out).intersected(m_window->rect()));
    raise();
    show();
    update();
}

bool FocusFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        if (m_target && (watched == m_target || watched == m_window)) {
            place();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kColour, kLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by 1 pixel to keep the whole line inside
    // the widget.
    const qreal half = kLine / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRadius, kRadius);
}
