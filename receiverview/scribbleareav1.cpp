/*
 * Turns left-button strokes into a smoothed path on an image and mirrors each step to the sender,
 * if there is one. Press opens a path, moves extend it and release closes it and starts the wipe
 * timer. paintEvent() only copies from the image, so whatever changes the image must also ask for
 * an update.
 */
#include "receiverview/scribbleareav1.h"

#include "receiverview/desktop_eventhelper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace
{
constexpr int kGrowMargin = 128;

QPoint rounded(const QPointF &point)
{
    return point.toPoint();
}
} // namespace

ScribbleAreaV1::ScribbleAreaV1(QWidget *parent) : QWidget(parent), m_clearTimer(new QTimer(this))
{
    // On growth Qt then repaints only the newly exposed part. This fits growCanvas(), which keeps
    // the old picture at the top left.
    setAttribute(Qt::WA_StaticContents);
    connect(m_clearTimer, &QTimer::timeout, this, &ScribbleAreaV1::clearImage);
}

ScribbleAreaV1::~ScribbleAreaV1() = default;

void ScribbleAreaV1::clearImage()
{
    // fill() writes the raw pixel value, so the format has to be ARGB32 for kClearPixel to mean
    // alpha 1. Before the first resize the image is null and stays null.
    m_image = m_image.convertToFormat(QImage::Format_ARGB32);
    m_image.fill(kClearPixel);
    update();
}

void ScribbleAreaV1::resetArea()
{
    clearImage();
    m_sender = nullptr;
}

void ScribbleAreaV1::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_lastPoint = event->pos();
    m_scribbling = true;
    m_path = std::make_unique<QPainterPath>();
    m_path->moveTo(event->pos());
    if (m_sender) {
        // The style goes ahead of the stroke's first point, so that the receiver has it when the
        // stroke begins.
        m_sender->sendPenStyle(int(m_penColor.rgba()), m_penWidth);
        m_sender->sendPaintDown(this, event);
    }
    // Stopped for the length of the stroke, or a wipe could take half of it away.
    m_clearTimer->stop();
}

void ScribbleAreaV1::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_scribbling) {
        return;
    }
    extendStroke(event->pos());
    if (m_sender) {
        m_sender->sendPaintMove(this, event);
    }
}

void ScribbleAreaV1::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_scribbling) {
        return;
    }
    // Cleared before extendStroke(), which reads it to choose the closing straight line over
    // another curve.
    m_scribbling = false;
    extendStroke(event->pos());
    if (m_sender) {
        m_sender->sendPaintUp(this, event);
    }
    m_clearTimer->stop();
    m_clearTimer->start(m_clearIntervalMs);
}

// Curves run between the midpoints of the mouse points, with the points themselves as controls,
// which rounds the corners. Press at 0,0, move to 10,0: a curve to 5,0. Move to 10,10: a curve to
// 10,5 with control 10,0. Release at 10,10: a straight line from 10,5 to the end, since the curves
// stop at a midpoint.
void ScribbleAreaV1::extendStroke(const QPoint &point)
{
    if (!m_path || m_image.isNull()) {
        return;
    }
    QPainter painter(&m_image);
    painter.setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPoint current = rounded(m_path->currentPosition());
    const QPoint middle = rounded(QPointF(m_lastPoint + point) / 2.0);
    if (m_scribbling) {
        if (point != m_lastPoint) {
            m_path->quadTo(m_lastPoint, middle);
        }
    } else {
        m_path->lineTo(point);
    }
    painter.drawPath(*m_path);
    // Half the pen's width plus 2 pixels to spare: 3 for the pen of 3, in whole numbers.
    const int margin = m_penWidth / 2 + 2;
    const QMargins widen(margin, margin, margin, margin);
    update(QRect(current, m_lastPoint).normalized().marginsAdded(widen));
    update(QRect(current, middle).normalized().marginsAdded(widen));
    m_lastPoint = point;
}

void ScribbleAreaV1::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawImage(dirty, m_image, dirty);
}

void ScribbleAreaV1::resizeEvent(QResizeEvent *event)
{
    // The spare margin saves a new image on each small resize. A first size of 960 x 540 makes
    // 1088 x 668; a later 1100 x 500 makes 1228 x 668, as neither side shrinks.
    if (width() > m_image.width() || height() > m_image.height()) {
        growCanvas(QSize(std::max(width() + kGrowMargin, m_image.width()),
                         std::max(height() + kGrowMargin, m_image.height())));
        update();
    }
    QWidget::resizeEvent(event);
}

void ScribbleAreaV1::growCanvas(const QSize &size)
{
    if (m_image.size() == size) {
        return;
    }
    QImage grown(size, QImage::Format_ARGB32);
    grown.fill(kClearPixel);
    QPainter painter(&grown);
    painter.drawImage(QPoint(0, 0), m_image);
    painter.end();
    m_image = grown;
}
