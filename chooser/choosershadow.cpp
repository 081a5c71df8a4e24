#include "chooser/choosershadow.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QWidget>

#include <algorithm>

ChooserShadow::ChooserShadow(QWidget *widget, const QColor &color, qreal blurRadius)
    : QGraphicsEffect(widget), m_widget(widget), m_color(color),
      m_blurRadius(std::max<qreal>(0, blurRadius))
{
    m_retake.setSingleShot(true);
    connect(&m_retake, &QTimer::timeout, this, [this] { update(); });
    widget->setGraphicsEffect(this);
}

QRectF ChooserShadow::boundingRectFor(const QRectF &rect) const
{
    return rect.adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius);
}

void ChooserShadow::contentChanged()
{
    m_stale = true;
    update();
}

void ChooserShadow::draw(QPainter *painter)
{
    if (m_blurRadius <= 0) {
        drawSource(painter);
        return;
    }
    const bool old = m_sinceTaken.isValid() && m_sinceTaken.elapsed() >= kMaxAgeMs;
    const bool resized =
        boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates)) != m_shadowArea;
    if (resized || m_shadow.isNull()) {
        takeShadow();
    } else if (m_stale || old) {
        const qint64 wait = kRetakeMs - m_sinceTaken.elapsed();
        if (wait <= 0) {
            takeShadow();
        } else if (!m_retake.isActive()) {
            // Changes that come in a row (the list filling) are taken once.
            m_stale = true;
            m_retake.start(int(wait));
        }
    }
    if (!m_shadow.isNull()) {
        const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(m_shadowArea, m_shadow);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    }
    drawSource(painter);
}

void ChooserShadow::takeShadow()
{
    m_stale = false;
    m_retake.stop();
    m_sinceTaken.start();
    ++m_taken;
    const QRectF area = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    m_shadowArea = area;
    if (area.isEmpty() || !m_widget) {
        m_shadow = QImage();
        return;
    }
    // A blur keeps no detail finer than its radius: the chooser is drawn at
    // half its size, in the shadow's colour with its own opacity, blurred
    // there by Qt's blur (a quarter of the radius at half the size spreads
    // an edge about as Qt's drop shadow of the whole radius does), and drawn
    // scaled up smoothly. Drawing it small keeps a large screen's cheap.
    const QSize half((area.size() / 2).toSize().expandedTo(QSize(1, 1)));
    QImage shape(half, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.scale(qreal(half.width()) / area.width(), qreal(half.height()) / area.height());
        painter.translate(-area.topLeft());
        // What the widget and its children draw, without a window
        // background they do not fill themselves.
        m_widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), m_color);
    }
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(shape));
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(m_blurRadius / 4);
    item->setGraphicsEffect(blur);
    m_shadow = QImage(half, QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    {
        QPainter painter(&m_shadow);
        scene.render(&painter, QRectF(m_shadow.rect()), QRectF(shape.rect()));
    }
}
