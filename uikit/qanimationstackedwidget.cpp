/*
 * Draws a horizontal slide between two pages of a stack that otherwise changes pages at once.
 * next() fixes the target index, hides the current page and starts the animation; every value it
 * reports is stored and asks for a repaint, in which paintEvent draws pictures of both pages side
 * by side. The stack's own index moves to the target when the animation finishes. The timer and
 * the mouse swipes set the index directly instead.
 */
#include "uikit/qanimationstackedwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <cmath>

namespace
{
// The last press and release of a swipe, in global coordinates; shared by
// every instance.
int s_pressX = 0;
int s_pressY = 0;
int s_releaseX = 0;
int s_releaseY = 0;

// Pixels the pointer must exceed: after a press at x 100, a release at 106 or 94 counts as a
// swipe, one at 105 or 95 does not.
constexpr int kSwipeThreshold = 5;
} // namespace

QAnimationStackedWidget::QAnimationStackedWidget(QWidget *parent)
    : QStackedWidget(parent), m_animation(new QVariantAnimation(this))
{
    installEventFilter(this);
    m_animation->setEasingCurve(QEasingCurve::OutBounce);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            &QAnimationStackedWidget::valueChanged_slot);
    connect(m_animation, &QVariantAnimation::finished, this,
            &QAnimationStackedWidget::animationFinished);
}

QAnimationStackedWidget::~QAnimationStackedWidget() = default;

bool QAnimationStackedWidget::isAnimating() const
{
    return m_animating;
}

void QAnimationStackedWidget::valueChanged_slot(QVariant value)
{
    m_currentValue = value;
    update();
}

void QAnimationStackedWidget::animationFinished()
{
    m_animating = false;
    // With a single page the target equals the current index and setCurrentIndex does nothing, so
    // this show() is what brings back the page that next() hid.
    if (QWidget *page = widget(currentIndex())) {
        page->show();
    }
    setCurrentIndex(m_nextIndex);
}

void QAnimationStackedWidget::next()
{
    if (m_animating || count() == 0) {
        return;
    }
    m_animating = true;
    m_pageCount = count();
    m_nextIndex = (currentIndex() + 1) % m_pageCount;
    // Child widgets paint over their parent, so the page must be hidden for the slide that
    // paintEvent draws to be seen.
    if (QWidget *page = widget(currentIndex())) {
        page->hide();
    }
    m_animation->setStartValue(width());
    m_animation->setEndValue(0);
    m_animation->setDuration(m_duration);
    m_animation->start();
}

void QAnimationStackedWidget::forward() {}

void QAnimationStackedWidget::ChangeCurrentIndex(int index)
{
    setCurrentIndex(index);
    next();
}

void QAnimationStackedWidget::setIntervalChange(int time)
{
    m_pageTimer.setInterval(time);
    connect(&m_pageTimer, &QTimer::timeout, this, &QAnimationStackedWidget::advancePage);
    m_pageTimer.start();
}

void QAnimationStackedWidget::setIntervalChange()
{
    setIntervalChange(10000);
}

void QAnimationStackedWidget::advancePage()
{
    int index = currentIndex() + 1;
    if (index >= count()) {
        index = 0;
    }
    setCurrentIndex(index);
}

bool QAnimationStackedWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        const QPointF global = static_cast<QMouseEvent *>(event)->globalPos();
        s_pressX = int(std::lround(global.x()));
        s_pressY = int(std::lround(global.y()));
    } else if (watched == this && event->type() == QEvent::MouseButtonRelease) {
        const QPointF global = static_cast<QMouseEvent *>(event)->globalPos();
        s_releaseX = int(std::lround(global.x()));
        s_releaseY = int(std::lround(global.y()));
        const int index = currentIndex();
        if (s_releaseX - s_pressX > kSwipeThreshold && index <= 2) {
            // Before the first page this index is -1, which the stack ignores, so swipes do not
            // wrap.
            setCurrentIndex(index - 1);
            m_pageTimer.stop();
            m_pageTimer.start();
        } else if (s_pressX - s_releaseX > kSwipeThreshold && index >= 0) {
            setCurrentIndex(index + 1);
            m_pageTimer.stop();
            m_pageTimer.start();
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

void QAnimationStackedWidget::paintEvent(QPaintEvent *)
{
    if (!m_animating) {
        return;
    }
    const double value = m_currentValue.toDouble();
    const int fullWidth = width();
    const int fullHeight = height();
    QPainter painter(this);
    // At a width of 800 and a value of 600, columns 200 to 800 of the outgoing page land at 0 to
    // 600, and columns 0 to 200 of the incoming one fill 600 to 800.
    if (QWidget *outgoing = widget(currentIndex())) {
        QPixmap picture(outgoing->size());
        outgoing->render(&picture);
        const double w = outgoing->width();
        const double h = outgoing->height();
        painter.drawPixmap(QRectF(0, 0, value, h), picture, QRectF(w - value, 0, value, h));
    }
    if (QWidget *incoming = widget(m_nextIndex)) {
        // A stacked layout sizes just its current page, so the incoming one is brought to the
        // stack's size before its picture is taken.
        incoming->resize(fullWidth, fullHeight);
        QPixmap picture(incoming->size());
        incoming->render(&picture);
        painter.drawPixmap(QRectF(value, 0, fullWidth - value, fullHeight), picture,
                           QRectF(0, 0, fullWidth - value, fullHeight));
    }
}
