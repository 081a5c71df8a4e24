/*
 * Paints freehand strokes into an image and copies that image to the screen. A press starts
 * m_currentPath, and moves and the release go through extendStroke, where m_scribbling chooses
 * between adding a curve and closing the stroke. Painting never replays the stored strokes, so
 * whatever should be seen must be in m_image, which stays null until the first resize gives it a
 * size.
 */
#include "annotation/drawwindow/scribblearea.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace
{
// Black at alpha 1: looks clear, yet the window still receives the pointer.
constexpr QRgb kEmptyPixel = 0x01000000;
constexpr int kGrowMargin = 128;
// A segment is added only once its midpoint lies further than this from the
// last point in x or in y.
constexpr int kMinimumStep = 2;
} // namespace

ScribbleArea::ScribbleArea(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    clearImage();
}

ScribbleArea::~ScribbleArea() = default;

void ScribbleArea::setPenColor(QColor color)
{
    m_penColor = color;
}

void ScribbleArea::setPenWidth(int width)
{
    m_penWidth = width;
}

void ScribbleArea::clearImage()
{
    // In the constructor the image is still null, and both the conversion and the fill then do
    // nothing.
    m_image = m_image.convertToFormat(QImage::Format_ARGB32);
    m_image.fill(kEmptyPixel);
    m_strokes.clear();
    m_strokePens.clear();
    update();
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_lastPoint = event->pos();
    m_scribbling = true;
    m_currentPath = std::make_unique<QPainterPath>();
    m_currentPath->moveTo(m_lastPoint);
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_scribbling) {
        extendStroke(event->pos());
    }
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_scribbling) {
        // Cleared before the call: this is what makes extendStroke take its closing branch.
        m_scribbling = false;
        extendStroke(event->pos());
    }
}

void ScribbleArea::preparePainter(QPainter &painter) const
{
    // A stroke is painted as separate segments, so round caps are needed to cover the seams
    // between them.
    painter.setPen(
        QPen(QBrush(m_penColor), m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setRenderHint(QPainter::Antialiasing);
}

// The path ends at the last midpoint, while m_lastPoint holds the last accepted pointer position
// and serves as the curve's control point. Press at (0,0), move to (10,0): curve to (5,0). Move to
// (20,10): curve from (5,0) bent by (10,0) to (15,5). Release there: line from (15,5) to (20,10).
void ScribbleArea::extendStroke(const QPoint &endPoint)
{
    if (!m_currentPath) {
        return;
    }
    const QPoint start = m_currentPath->currentPosition().toPoint();
    if (m_scribbling) {
        m_temporaryPath = std::make_unique<QPainterPath>();
        m_temporaryPath->moveTo(start);
        QPainter painter(&m_image);
        const QPoint middle = (m_lastPoint + endPoint) / 2;
        // A move of 4 pixels puts the midpoint 2 away and is dropped; 6 pixels give 3 and pass.
        // m_lastPoint stays put on a dropped move, so slow moves add up.
        if (std::abs(middle.x() - m_lastPoint.x()) > kMinimumStep ||
            std::abs(middle.y() - m_lastPoint.y()) > kMinimumStep) {
            m_currentPath->quadTo(m_lastPoint, middle);
            m_temporaryPath->quadTo(m_lastPoint, middle);
            m_lastPoint = endPoint;
            preparePainter(painter);
            painter.drawPath(*m_temporaryPath);
            const int margin = std::max(m_penWidth + 1, 3);
            update(QRect(start, endPoint)
                       .normalized()
                       .united(QRect(start, middle).normalized())
                       .adjusted(-margin, -margin, margin, margin));
        }
        return;
    }

    {
        QPainter painter(&m_image);
        preparePainter(painter);
        m_currentPath->lineTo(endPoint);
        painter.drawLine(start, endPoint);
    }
    const int margin = m_penWidth / 2 + 1;
    update(QRect(start, endPoint).normalized().adjusted(-margin, -margin, margin, margin));
    update(m_currentPath->boundingRect().toRect().adjusted(-margin, -margin, margin, margin));
    // The move leaves m_currentPath null, so extendStroke does nothing until the next press. Both
    // lists grow together: entry i of one belongs to entry i of the other.
    m_strokes.push_back(std::move(m_currentPath));
    m_strokePens.emplace_back(m_penColor, m_penWidth);
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    painter.drawImage(dirty, m_image, dirty);
}

void ScribbleArea::resizeEvent(QResizeEvent *event)
{
    // A first size of 800 x 600 makes an image of 928 x 728; widening to 900 then allocates
    // nothing.
    if (width() > m_image.width() || height() > m_image.height()) {
        growImage(QSize(std::max(width() + kGrowMargin, m_image.width()),
                        std::max(height() + kGrowMargin, m_image.height())));
        update();
    }
    QWidget::resizeEvent(event);
}

void ScribbleArea::growImage(const QSize &size)
{
    QImage grown(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels.
    grown.fill(kEmptyPixel);
    QPainter painter(&grown);
    // A copy, not a blend: the old empty pixels must stay at alpha 1.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_image);
    painter.end();
    m_image = std::move(grown);
}
