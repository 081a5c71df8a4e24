#include "uikit/screenfollower.h"

#include "core/loghub.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace
{
bool isFollowed(const QWidget *widget)
{
    if (!widget->isWindow() || !widget->windowHandle()) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) {
        return false;
    }
    return !(widget->windowState() &
             (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Whether `size` at `ratio` is `before` at `beforeRatio` read in other
// pixels, to a pixel.
bool isSamePixels(const QSize &size, qreal ratio, const QSize &before, qreal beforeRatio)
{
    return qAbs(size.width() * ratio - before.width() * beforeRatio) <= ratio &&
           qAbs(size.height() * ratio - before.height() * beforeRatio) <= ratio;
}
} // namespace

void ScreenFollower::install()
{
    static QPointer<ScreenFollower> s_follower;
    if (!s_follower && qApp) {
        s_follower = new ScreenFollower(qApp);
        qApp->installEventFilter(s_follower);
    }
}

ScreenFollower::ScreenFollower(QObject *parent) : QObject(parent) {}

bool ScreenFollower::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::ScreenChangeInternal &&
        type != QEvent::Destroy) {
        return false;
    }
    if (!watched->isWidgetType()) {
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::Destroy) {
        m_layouts.remove(widget);
        return false;
    }
    if (!isFollowed(widget)) {
        return false;
    }
    const qreal ratio = widget->devicePixelRatioF();
    auto found = m_layouts.find(widget);
    if (found == m_layouts.end()) {
        m_layouts.insert(widget, Layout{widget->size(), widget->size(), ratio, false});
        return false;
    }
    Layout &layout = found.value();
    if (type != QEvent::ScreenChangeInternal) {
        if (!layout.refitting && widget->size() != layout.size) {
            layout.before = layout.size;
            layout.size = widget->size();
        }
        return false;
    }
    if (ratio == layout.ratio || layout.size.isEmpty()) {
        return false;
    }
    // Qt reads the window's old pixels at the new scale as the move lands,
    // before it tells the window of its new screen (or at the manager's
    // next word, after): a size that is the one before in other pixels is
    // not the window's own.
    if (isSamePixels(layout.size, ratio, layout.before, layout.ratio)) {
        layout.size = layout.before;
    }
    layout.ratio = ratio;
    if (!layout.refitting) {
        layout.refitting = true;
        // Once the move's own geometry events are in.
        QPointer<QWidget> guard(widget);
        QTimer::singleShot(0, this, [this, guard] {
            if (guard) {
                refit(guard);
            }
        });
    }
    return false;
}

void ScreenFollower::refit(QWidget *window)
{
    auto found = m_layouts.find(window);
    if (found == m_layouts.end()) {
        return;
    }
    const QSize wanted = found->size;
    found->refitting = false;
    if (!isFollowed(window)) {
        return;
    }
    LOG_INFO() << "ScreenFollower:" << window->objectName() << "on a screen of scale"
               << window->devicePixelRatioF() << ", laid out at" << wanted << "again";
    // Qt may still hold the wanted size against pixels of the old scale: the
    // size is asked for anew, so that the window's pixels and the size hints
    // the manager reads are those of the new scale.
    if (window->size() == wanted) {
        window->resize(wanted + QSize(0, 1));
    }
    window->resize(wanted);
    QScreen *screen = window->windowHandle()->screen();
    if (!screen) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame)) {
        return;
    }
    QPoint topLeft = frame.topLeft();
    topLeft.setX(qMax(room.left(), qMin(topLeft.x(), room.right() + 1 - frame.width())));
    topLeft.setY(qMax(room.top(), qMin(topLeft.y(), room.bottom() + 1 - frame.height())));
    window->move(topLeft);
}
