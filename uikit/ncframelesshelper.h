#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRect>

class QRubberBand;
class QWidget;

// Lets the user move and resize top-level widgets that have no system frame:
// a press inside drags the widget, a press on an edge or corner resizes it,
// hovering over an edge shows the matching resize pointer, and a rubber-band
// outline can stand in for the widget while the mouse moves. The helper only
// watches (it never consumes an event) and forgets a watched widget that is
// destroyed before it. GUI thread only.
class NcFramelessHelper : public QObject
{
    Q_OBJECT
public:
    // Where a position lies against a frame: on which edges (several for a
    // corner), or none inside.
    struct EdgeTest {
        bool left = false;
        bool right = false;
        bool top = false;
        bool bottom = false;
        bool onEdge() const { return left || right || top || bottom; }
        bool topLeft() const { return top && left; }
        bool bottomLeft() const { return bottom && left; }
        bool topRight() const { return top && right; }
        bool bottomRight() const { return bottom && right; }
    };
    // The edges are b pixels wide: left <= x <= left + b, right - b + 1 <=
    // x <= right + 1 (right = left + width - 1), the same for top and bottom.
    static EdgeTest testEdges(const QRect &frame, const QPoint &global, int edgeWidth);

    explicit NcFramelessHelper(QObject *parent = nullptr);
    ~NcFramelessHelper() override;

    void watchWidget(QWidget *widget);
    void unwatchWidget(QWidget *widget);
    bool isWatching(const QWidget *widget) const;

    void setMoveEnabled(bool enabled);
    bool isMoveEnabled() const;
    void setResizeEnabled(bool enabled);
    bool isResizeEnabled() const;
    void setMoveOutline(bool outline);
    bool moveOutline() const;
    void setResizeOutline(bool outline);
    bool resizeOutline() const;
    // The rubber band of a watched widget; it exists exactly while one of
    // the outline switches is on.
    QRubberBand *rubberBand(const QWidget *widget) const;

    // One width for every helper, 8 pixels unless set; a negative one is
    // ignored.
    static void setEdgeWidth(int width);
    static int edgeWidth();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Record;
    void updatePointer(Record &record, const QPoint &global);
    void moveTo(Record &record, const QPoint &global);
    void resizeTo(Record &record, const QPoint &global);
    void restorePointer(Record &record);
    void syncRubberBands();
    void forget(QObject *widget);

    QHash<const QObject *, Record *> m_records;
    bool m_moveEnabled = true;
    bool m_resizeEnabled = true;
    bool m_moveOutline = false;
    bool m_resizeOutline = false;
};
