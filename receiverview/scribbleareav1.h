#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

class QPainterPath;
class QTimer;
class desktop_eventhelper;

// The canvas of the views' drawing layer. A left-button stroke is drawn here
// as a smoothed path and, with a command sender set, sent to the receiver as
// the pen style and the stroke's points. The canvas wipes itself 2000 ms after
// a stroke ends (and every 2000 ms after that until the next press); that wipe
// is local only. A cleared canvas holds 0x01000000 (black at alpha 1), so the
// layer still takes the mouse everywhere. The canvas grows with the widget
// (by 128 pixels beyond it) and never shrinks. GUI thread only.
class ScribbleAreaV1 : public QWidget
{
    Q_OBJECT
public:
    explicit ScribbleAreaV1(QWidget *parent = nullptr);
    ~ScribbleAreaV1() override;

    static constexpr QRgb kClearPixel = 0x01000000;
    static constexpr int kClearIntervalMs = 2000;

    // Not owned; null draws locally only.
    void setCommandSender(desktop_eventhelper *sender) { m_sender = sender; }
    desktop_eventhelper *commandSender() const { return m_sender; }
    // clearImage(), then the sender is dropped.
    void resetArea();

    const QImage &canvas() const { return m_image; }
    // The self-clear interval (tests shorten it).
    void setClearIntervalMs(int intervalMs) { m_clearIntervalMs = intervalMs; }

public slots:
    void clearImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void extendStroke(const QPoint &point);
    void growCanvas(const QSize &size);

    desktop_eventhelper *m_sender = nullptr;
    bool m_scribbling = false;
    int m_penWidth = 3;
    QColor m_penColor = Qt::red;
    QImage m_image;
    QPoint m_lastPoint;
    QTimer *m_clearTimer;
    std::unique_ptr<QPainterPath> m_path;
    int m_clearIntervalMs = kClearIntervalMs;
};
