/*
 * Keeps a handle and a toolbar at the right edge of the screen and lets them take turns. A click
 * on the handle hides it and slides the toolbar in; when the slide out finishes, the handle comes
 * back. The toolbar's codes arrive in onMenuClicked, which shuts the toolbar, shows or hides the
 * view, or passes drawing requests on as signals. Both slides use the two positions that
 * updatePositions derives from the current sizes, so these must be recomputed after each resize.
 */
#include "annotation/drawwindow/remotedesktopwidget.h"

#include "annotation/annotationresources.h"
#include "annotation/drawwindow/drawwindowgeometry.h"
#include "annotation/drawwindow/remotedesktoptoolbar.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "platform/globalvarstorage.h"

#include <QPropertyAnimation>
#include <QPushButton>

namespace
{
constexpr int kSlideMs = 200;
// These codes arrive as the hint of the toolbar's onMenuClicked signal and must match what it
// sends; onMenuClicked ignores other values.
constexpr int kCloseCode = 4;
constexpr int kDrawOnCode = 8;
constexpr int kDrawOffCode = 16;
constexpr int kClearCode = 32;

int scaled(int design, float scale)
{
    // Truncates: at scale 1.5, on a 2880-pixel screen, the 45 x 99 handle becomes 67 x 148.
    return int(float(design) * scale);
}

QPropertyAnimation *slide(QWidget *toolBar, QObject *parent, const QPoint &from, const QPoint &to)
{
    auto *animation = new QPropertyAnimation(toolBar, "pos", parent);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}
} // namespace

RemoteDesktopWidget::RemoteDesktopWidget(QWidget *parent) : QWidget(parent)
{
    initAnnotationResources();
    m_storage = GlobalVarStorage::instance();
    m_globalVar = m_storage->globalVar();

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);

    const int screenWidth = ScreenMetrics::primaryScreenGeometry().width();
    m_scale = DrawWindowGeometry::desktopViewScale(screenWidth);
    if (screenWidth > 1920) {
        LOG_DEBUG() << "draw scale:" << m_scale;
    }

    m_handle = new QPushButton(this);
    m_handle->resize(scaled(45, m_scale), scaled(99, m_scale));
    m_handle->setStyleSheet(QStringLiteral(
        "background-color:transparent;border-image: url(:/res/icon_arrow_left.png);"));
    placeHandle();
    m_handle->setFocusPolicy(Qt::NoFocus);

    m_toolBar = new RemoteDesktopToolBar(this);
    // The toolbar's minimum size (75 x 268) wins over the scaled height.
    m_toolBar->resize(scaled(75, m_scale), scaled(200, m_scale));
    m_toolBar->hide();

    // Provisional, as the view gets its real size only at the end of the constructor. resizeEvent
    // computes the positions again, and the slides reload them before every start.
    updatePositions();
    m_showAnimation = slide(m_toolBar, this, m_hiddenPosition, m_shownPosition);
    m_hideAnimation = slide(m_toolBar, this, m_shownPosition, m_hiddenPosition);

    connect(m_handle, &QPushButton::clicked, this, &RemoteDesktopWidget::showToolBar);
    connect(m_toolBar, &RemoteDesktopToolBar::onMenuClicked, this,
            &RemoteDesktopWidget::onMenuClicked);
    connect(m_hideAnimation, &QPropertyAnimation::finished, this,
            &RemoteDesktopWidget::showRightMenu);
    // Connects to the overload that takes a bool, not to QWidget's handler for QShowEvent.
    connect(this, &RemoteDesktopWidget::showSignal, this, &RemoteDesktopWidget::showEvent);
    resize(scaled(80, m_scale), scaled(250, m_scale));
}

RemoteDesktopWidget::~RemoteDesktopWidget() = default;

void RemoteDesktopWidget::updatePositions()
{
    const int y = (height() - m_toolBar->height()) / 2;
    // The hidden position starts just past the view's right edge, where the toolbar is clipped
    // away. With a view 80 wide and a toolbar 75 wide, x runs between 80 and 5.
    m_hiddenPosition = QPoint(width(), y);
    m_shownPosition = QPoint(width() - m_toolBar->width(), y);
}

void RemoteDesktopWidget::placeHandle()
{
    m_handle->move(width() - m_handle->width(), height() / 2 - m_handle->height() / 2);
}

void RemoteDesktopWidget::showToolBar()
{
    m_showAnimation->setStartValue(m_hiddenPosition);
    m_showAnimation->setEndValue(m_shownPosition);
    // start() applies the start value at once, so the toolbar is already outside the view when
    // show() runs, not at the place where resizeEvent left it.
    m_showAnimation->start();
    m_toolBar->show();
    m_handle->hide();
}

void RemoteDesktopWidget::hideToolBar()
{
    // The toolbar stays shown: it comes to rest outside the view's area.
    m_hideAnimation->setStartValue(m_shownPosition);
    m_hideAnimation->setEndValue(m_hiddenPosition);
    m_hideAnimation->start();
}

void RemoteDesktopWidget::showRightMenu()
{
    // Runs when the hide slide finishes, so the handle does not appear beneath a toolbar that is
    // still moving.
    m_handle->show();
}

void RemoteDesktopWidget::hideRightMenu()
{
    m_handle->hide();
}

void RemoteDesktopWidget::showWindow(bool show)
{
    emit showSignal(show);
}

void RemoteDesktopWidget::showEvent(bool show)
{
    if (show) {
        this->show();
    } else {
        hide();
    }
    // Read on every call, so a changed setting takes effect at the next show or hide. Values other
    // than 0 and 1 leave the handle as it is.
    const qint32 annotatorPen = m_globalVar->values->annotatorPen;
    if (annotatorPen == 0) {
        m_handle->hide();
    } else if (annotatorPen == 1) {
        m_handle->show();
    }
}

void RemoteDesktopWidget::onMenuClicked(int hint)
{
    LOG_DEBUG() << "DesktopWidget Menu clicked " << hint;
    switch (hint) {
    case kCloseCode:
        hideToolBar();
        break;
    case kDrawOnCode:
        // The view disappears before drawing is announced. The slide still runs while the view is
        // hidden, since animations are driven by a timer, so the toolbar is out of the way when
        // the view returns.
        emit showSignal(false);
        hideToolBar();
        emit Signal_draw_show(true);
        break;
    case kDrawOffCode:
        emit showSignal(true);
        emit Signal_draw_show(false);
        break;
    case kClearCode:
        emit Signal_draw_clear();
        break;
    default:
        break;
    }
}

void RemoteDesktopWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePositions();
    // A resize leaves the toolbar shut; showToolBar moves it to the hidden position before showing
    // it again.
    m_toolBar->move(m_shownPosition);
    m_toolBar->hide();
    placeHandle();
    // Right edge, vertically centred: an 80 x 250 view on a 1920 x 1080 screen goes to (1840,
    // 415).
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    // Relative to the screen's own origin, which is not added.
    move(screen.width() - width(), screen.height() / 2 - height() / 2);
}
