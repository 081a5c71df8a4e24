/*
 * Keeps a small ball at the right edge of the primary screen, which opens drawing on a click and
 * can be dragged up and down. The ball owns a separate desktop toolbar and answers its signals:
 * draw is passed on as signalLocalShowDraw, close brings the ball back, and save hides both
 * windows before asking for a picture. The drag limits and the home position are computed in the
 * constructor and again when the desktop is resized; the mouse handlers rely on those limits.
 */
#include "annotation/drawsuspendball.h"

#include "annotation/annotationresources.h"
#include "annotation/desktopresizesignal.h"
#include "annotation/drawdesktoptoolbar.h"
#include "core/screenmetrics.h"
#include "platform/globalvarstorage.h"

#include "ui_drawsuspendball.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kDesignSide = 60;
// The pointer may wander this far from the press before a release no longer
// counts as a click.
constexpr int kClickSlop = 10;

int ballSide(int screenWidth)
{
    // Whole-number scaling from a design width of 1920: a 2560 pixel wide screen gives 80, a 1366
    // pixel wide one 42.
    return screenWidth * kDesignSide / 1920;
}

// The design height that vertical offsets scale by.
int verticalBase(const QSize &screen)
{
    // A portrait screen swaps the design's sides, so its height is measured against 1920.
    return screen.width() < screen.height() ? 1920 : 1080;
}
} // namespace

DrawSuspendBall *DrawSuspendBall::instance()
{
    static DrawSuspendBall *const ball = new DrawSuspendBall(nullptr);
    return ball;
}

DrawSuspendBall::DrawSuspendBall(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::DrawSuspendBall>())
{
    initAnnotationResources();
    // Kept for setBallVisible, which reads annotatorPen from it at each call.
    m_storage = GlobalVarStorage::instance();
    m_globalVar = m_storage->globalVar();
    ui->setupUi(this);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    // In global coordinates: the primary screen need not start at the origin.
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const int w = screen.width();
    const int h = screen.height();
    const float base = float(verticalBase(screen.size()));
    const int side = ballSide(w);
    // Equal limits pin the ball to the right edge, so a drag moves it only vertically.
    m_minX = m_maxX = screen.x() + w - side;
    m_minY = screen.y();
    m_maxY = screen.y() + int(float(h) - 60.0f * float(h) / base);
    m_homeX = screen.x() + w - side;
    // At 2560 x 1440 the offset is 150 * 1440 / 1080 = 200, so the ball's top lies 1240 below the
    // screen's top.
    m_homeY = screen.y() + int(float(h) - 150.0f * float(h) / base);
    move(m_homeX, m_homeY);
    resize(side, side);

    // Without a parent the toolbar is not hidden along with the ball, so it has to be hidden by
    // its own calls; the unique_ptr deletes it.
    m_desktopToolBar = std::make_unique<DrawDesktopToolBar>(nullptr);
    connect(m_desktopToolBar.get(), &DrawDesktopToolBar::signal_desktop_open_draw, this,
            &DrawSuspendBall::slot_desktop_open_draw);
    connect(m_desktopToolBar.get(), &DrawDesktopToolBar::signal_desktop_close, this,
            &DrawSuspendBall::slot_desktop_close);
    connect(m_desktopToolBar.get(), &DrawDesktopToolBar::signal_desktop_save, this,
            &DrawSuspendBall::slot_desktop_save);
    connect(DesktopResizeSignal::instance(), &DesktopResizeSignal::resized, this,
            &DrawSuspendBall::slot_desktop_resize);
}

DrawSuspendBall::~DrawSuspendBall() = default;

void DrawSuspendBall::setBallVisible(bool visible)
{
    // With annotatorPen at 0 the ball is not shown even when visible is true: the toolbar goes,
    // allTollBarHidden is emitted, and the ball is at most hidden.
    if (m_globalVar->values->annotatorPen == 0) {
        m_desktopToolBar->hide();
        emit allTollBarHidden();
        if (!visible) {
            hide();
        }
        return;
    }
    setVisible(visible);
}

void DrawSuspendBall::hideToolBar()
{
    m_desktopToolBar->hide();
}

bool DrawSuspendBall::isToolBarVisible() const
{
    return m_desktopToolBar->isVisible();
}

void DrawSuspendBall::setDesktopPenColor(QColor color)
{
    m_desktopToolBar->setPenColorIcon(color);
}

void DrawSuspendBall::requestDraw()
{
    hide();
    emit signalLocalShowDraw(true);
}

void DrawSuspendBall::slot_desktop_open_draw()
{
    // The toolbar has already hidden itself before this signal, so only the request is passed on.
    emit signalLocalShowDraw(true);
}

void DrawSuspendBall::slot_desktop_close()
{
    show();
}

void DrawSuspendBall::slot_desktop_save()
{
    // Off the screen first: the toolbar and the ball must not be in the
    // picture, and the X server needs a moment to repaint beneath them.
    hide();
    m_desktopToolBar->hide();
    m_saves.request();
}

void DrawSuspendBall::slot_desktop_resize(int size)
{
    Q_UNUSED(size)
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const int side = ballSide(screen.width());
    // Before the limits and the home position, which use the new width() and height().
    resize(side, side);
    const float base = float(verticalBase(screen.size()));
    const int h = screen.height();
    m_minX = m_maxX = screen.x() + screen.width() - width();
    m_minY = screen.y();
    m_maxY = screen.y() + h - height();
    m_homeX = screen.x() + screen.width() - width();
    // The gap below the ball is scaled and the ball's real height added: at 2560 x 1440 that is
    // 120 + 80 = 200, the same offset as in the constructor.
    m_homeY = screen.y() + int(float(h) - (90.0f * float(h) / base + float(height())));
    move(m_homeX, m_homeY);
}

void DrawSuspendBall::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_moved = false;
    m_pressed = true;
    // Two views of one point: the place inside the ball keeps the grabbed spot under the pointer,
    // the global one measures how far the pointer has travelled.
    m_pressPos = event->pos();
    m_pressGlobal = event->globalPos();
}

void DrawSuspendBall::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const QPoint pointer = event->globalPos();
    // The pointer minus the grabbed spot is the ball's new top left corner, held within the
    // limits.
    const int x = std::clamp(pointer.x() - m_pressPos.x(), m_minX, m_maxX);
    const int y = std::clamp(pointer.y() - m_pressPos.y(), m_minY, m_maxY);
    // A distance of 10 on either axis still counts as a click, 11 as a drag. m_moved stays set
    // until the next press, so dragging back to the start does not turn into a click.
    if (std::abs(pointer.x() - m_pressGlobal.x()) > kClickSlop ||
        std::abs(pointer.y() - m_pressGlobal.y()) > kClickSlop) {
        m_moved = true;
    }
    move(x, y);
}

void DrawSuspendBall::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    if (!m_moved) {
        hide();
        emit signalLocalShowDraw(true);
    } else {
        m_pressed = false;
    }
}
