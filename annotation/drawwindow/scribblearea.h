#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QPainterPath;

// The simple draw window's canvas: one pen for the local mouse. A left press
// starts a stroke, moves extend it through the midpoints of successive
// pointer positions (smoothed with quadratic curves; moves whose midpoint
// stays within 2 pixels of the last point add nothing) and the release closes
// it with a straight line. Strokes are painted into an off-screen 32-bit ARGB
// image whose empty pixels hold 0x01000000 (black at alpha 1), so the shown
// window takes every pointer event; only the touched rectangles are repainted.
// The image grows with a 128-pixel margin and never shrinks. No eraser, undo
// or saving. GUI thread only.
class ScribbleArea : public QWidget
{
    Q_OBJECT
public:
    using PenRecord = std::pair<QColor, int>;

    explicit ScribbleArea(QWidget *parent);
    ~ScribbleArea() override;

    void setPenColor(QColor color);
    void setPenWidth(int width);

    // What has been drawn, and the finished strokes with their pens, in
    // drawing order.
    const QImage &image() const { return m_image; }
    const std::vector<std::unique_ptr<QPainterPath>> &strokes() const { return m_strokes; }
    const std::vector<PenRecord> &strokePens() const { return m_strokePens; }

public slots:
    // Empties the image and forgets the finished strokes.
    void clearImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void extendStroke(const QPoint &endPoint);
    void preparePainter(QPainter &painter) const;
    void growImage(const QSize &size);

    bool m_scribbling = false;
    int m_penWidth = 3;
    QColor m_penColor = Qt::red;
    QImage m_image;
    QPoint m_lastPoint;
    std::vector<std::unique_ptr<QPainterPath>> m_strokes;
    std::vector<PenRecord> m_strokePens;
    std::unique_ptr<QPainterPath> m_currentPath;
    std::unique_ptr<QPainterPath> m_temporaryPath;
};
