/*
 * Draws a focus outline as a child widget laid over a control. Installing creates an Outline,
 * which paints, and a Tracker, an event filter that shows, hides, places and raises it as the
 * control's events arrive. Both are children of the control and go away with it. A property on the
 * control records the installation, and the outline is found again by its object name.
 */
#include "uikit/focusmark.h"

#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace
{
const char kMarkProperty[] = "kivrunFocusMark";
const char kOutlineName[] = "kivrunFocusMark";
constexpr int kOuterPen = 2;
constexpr int kInnerPen = 1;
constexpr int kLargestRadius = 10;
const QColor kOuterColour(0, 74, 153);
const QColor kInnerColour(255, 255, 255);

// A focus frame to Qt's accessibility, which leaves such frames out of a
// widget's children; drawn by itself over its control.
class Outline : public QFocusFrame
{
public:
    explicit Outline(QWidget *control) : QFocusFrame(control)
    {
        setObjectName(QLatin1String(kOutlineName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // A control's own rules without a selector (a tab's background)
        // reach its children too: none of them paints over the control.
        setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // Hidden explicitly, or showing the control would show this child along with it.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // A control 16 high gets a radius of 8, fully round ends; from a height of 20 on it stays
        // at 10.
        const int radius = qMin(kLargestRadius, height() / 2);
        // A pen is centred on its path, so moving in by half its width, 1 pixel, keeps the whole
        // stroke inside the widget.
        const QRectF outer = QRectF(rect()).adjusted(kOuterPen / 2.0, kOuterPen / 2.0,
                                                     -kOuterPen / 2.0, -kOuterPen / 2.0);
        painter.setPen(QPen(kOuterColour, kOuterPen));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outer, radius, radius);
        // 2 + 0.5 = 2.5, so the white line covers the third pixel from the edge, right against the
        // blue one.
        const qreal in = kOuterPen + kInnerPen / 2.0;
        const QRectF inner = QRectF(rect()).adjusted(in, in, -in, -in);
        painter.setPen(QPen(kInnerColour, kInnerPen));
        painter.drawRoundedRect(inner, qMax(0, radius - kOuterPen), qMax(0, radius - kOuterPen));
    }
};

// Does the following itself, since QFocusFrame's setWidget is not used. It returns false for each
// event, so the control still handles them all.
class Tracker : public QObject
{
public:
    Tracker(QWidget *control, Outline *outline) : QObject(control), m_outline(outline) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *control = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            place(control);
            m_outline->show();
            m_outline->raise();
            break;
        case QEvent::FocusOut:
            m_outline->hide();
            break;
        case QEvent::Resize:
            place(control);
            break;
        case QEvent::ChildAdded:
            // A child added later would paint over the mark.
            if (m_outline->isVisible()) {
                m_outline->raise();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void place(QWidget *control) { m_outline->setGeometry(control->rect()); }

    QPointer<Outline> m_outline;
};

} // namespace

void FocusMark::install(QWidget *control)
{
    if (isInstalled(control)) {
        return;
    }
    control->setProperty(kMarkProperty, true);
    auto *outline = new Outline(control);
    auto *tracker = new Tracker(control, outline);
    control->installEventFilter(tracker);
    // A control that already has the focus will get no FocusIn for it, so the mark is shown at
    // once.
    if (control->hasFocus()) {
        outline->setGeometry(control->rect());
        outline->show();
    }
}

bool FocusMark::isInstalled(const QWidget *control)
{
    return control->property(kMarkProperty).toBool();
}

const QWidget *FocusMark::shownMark(const QWidget *control)
{
    // Outline has no Q_OBJECT of its own, so the search uses its base type together with the name.
    const auto *outline =
        control->findChild<QFocusFrame *>(QLatin1String(kOutlineName), Qt::FindDirectChildrenOnly);
    return outline && outline->isVisible() ? outline : nullptr;
}
