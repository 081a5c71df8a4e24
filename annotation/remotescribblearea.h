#pragma once

#include "annotation/drawevent.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPainterPath>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The stroke in progress of one drawing source, kept for the life of the
// canvas once the source first prepared, pressed or erased.
struct DrawSourceState {
    // The whole stroke; null until the first press. An undo entry shares it.
    std::shared_ptr<QPainterPath> path;
    QPoint last; // the last input point taken into the stroke
    QColor color;
    qint32 width = 0;
    std::optional<QPainterPath> segment; // the latest smoothing segment only
    bool moving = false;                 // between a draw press and its release
};

// One undo or redo entry: a finished stroke (or erase) with its pen.
struct PathInfo {
    std::shared_ptr<QPainterPath> path;
    QColor color;
    qint32 width = 0;
};

// The annotation overlay's drawing surface. Strokes come per source (the
// local mouse is "localhost"; others through drawEvent) and are smoothed
// through the midpoints of successive points. Two images of the canvas's size
// plus a 128-pixel margin: the live image takes the stroke in progress
// segment by segment, the committed image every finished stroke, the eraser,
// undo and redo; a flag picks the one that is painted. Empty pixels hold
// 0x01000000 (black at alpha 1), never alpha 0, so the shown overlay takes
// every pointer event. The pointer is a pen tip of the pen's colour or an
// eraser, sized for the primary screen.
//
// GUI thread only. drawEvent holds a mutex for its dispatch; the mouse
// handlers call the stroke operations without it.
class RemoteScribbleArea : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteScribbleArea(QWidget *parent);
    ~RemoteScribbleArea() override;

    // The local pen's width in pixels; the overlay writes it directly.
    qint32 penWidth = 5;

    QColor penColor() const { return m_penColor; }
    // Stores the local pen's colour and shows its pen tip at once.
    Q_INVOKABLE void setPenColor(QColor color);
    bool canDraw() const { return m_canDraw; }
    void setCanDraw(bool canDraw);
    bool eraseByMouse() const { return m_eraseByMouse; }
    bool showCommitted() const { return m_showCommitted; }

    const QImage &liveImage() const { return m_liveImage; }
    const QImage &committedImage() const { return m_committedImage; }
    const std::vector<PathInfo> &undoList() const { return m_undoList; }
    const std::vector<PathInfo> &redoList() const { return m_redoList; }
    // The record of a source, or null before its first event.
    const DrawSourceState *source(const QString &ip) const;

    // Emits OnNextLine or CloseNextLine by the redo list, then OnLastLine or
    // CloseLastLine by the undo list.
    void reportLineState();
    // Emits signal_eraserAndLastAndNextOpen while the committed image is
    // shown, otherwise signal_eraserAndLastAndNextClose.
    void reportEraserState();

signals:
    void signalCursor(bool erser);
    void drawEraserToolBar_hide();
    void drawPenStyleToolBar_hide();
    void CloseLastLine();
    void OnLastLine();
    void CloseNextLine();
    void OnNextLine();
    void cleanEraserHidden();
    void signalHideDrawWindow();
    void signal_eraserAndLastAndNextOpen();
    void signal_eraserAndLastAndNextClose();

public slots:
    // Sets the pen of `ip`'s record, making the record when there is none.
    void DrawPrepare(DrawPen pen, QString ip);
    // One source's pen stroke. retflag is true on entry and false once the
    // source's record with a path took the event.
    void OnDrawPress(QString &ip, DrawEvent &event);
    void OnDrawMove(QString &ip, DrawEvent &event, bool &retflag);
    void OnDrawUp(QString &ip, DrawEvent &event, bool &retflag);
    // One source's erase stroke, on the committed image only.
    void OnEraserPress(QString &ip, DrawEvent &event);
    void OnEraserMove(QString &ip, DrawEvent &event);
    void OnEraserUp(QString &ip, DrawEvent &event);
    // Dispatches by type under the event mutex; unknown types do nothing.
    void drawEvent(DrawEvent event, QString ip);
    // Undo, redo, clear everything.
    void deleteLastLine();
    void AddNextLine();
    void clearImage();
    // Empties both lists: no redraw, no signal.
    void deletePathInfo(bool isClose);
    void SetCanEraserByMouse(bool can);
    // The eraser pointer (signalCursor(true)) while erasing by mouse, else the
    // pen tip (signalCursor(false)).
    void initView();
    void updateCursorIcon();
    // Back to the platform's default pointer.
    void uninitCursor();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DrawSourceState &takeSource(const QString &ip);
    // The smoothing steps that pen and eraser moves share: extends the
    // source's path and segment by one curve towards the midpoint of `point`
    // and the last point. False when the midpoint lies within 2 pixels of the
    // last point (nothing added, the last point kept); otherwise c and m
    // receive the segment's start and end.
    bool extendStroke(DrawSourceState &state, const QPoint &point, QPoint *c, QPoint *m);
    void drawEntry(QPainter &painter, const PathInfo &entry) const;
    static void growImage(QImage &image, const QSize &canvasSize);

    QColor m_penColor{255, 0, 0, 255};
    QMap<QString, QString> cursorImages; // "#rrggbb" -> pen-tip image
    QImage m_liveImage;
    std::vector<PathInfo> m_redoList;
    std::vector<PathInfo> m_undoList;
    bool m_canDraw = false;
    bool m_eraseByMouse = false;
    QHash<QString, DrawSourceState> m_sources;
    QMutex eventMutex;
    QImage m_committedImage;
    bool m_showCommitted = false;
};
