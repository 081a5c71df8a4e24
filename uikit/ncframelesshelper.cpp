/*
 * Turns the mouse events of watched widgets into moves, resizes and pointer shapes through an
 * event filter. Each watched widget has a Record, which carries the state of a drag from press to
 * release. A press fixes the edges and the drag offset, and each later move goes to resizeTo or
 * moveTo, or to updatePointer when no button is held. With an outline switched on, the rubber band
 * follows the mouse instead, and the release gives its rectangle to the widget. The edge width is
 * shared by all helpers.
 */
#include "uikit/ncframelesshelper.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

namespace
{
int s_edgeWidth = 8;
} // namespace

// State kept for one watched widget. The helper owns the record and its rubber band, but not the
// widget.
struct NcFramelessHelper::Record {
    QWidget *widget = nullptr;
    // Null while both outline switches are off. It has no parent, so each path that drops a record
    // must delete it.
    QRubberBand *rubberBand = nullptr;
    QMetaObject::Connection destroyedConnection;
    bool pressed = false;
    // From the frame's top left corner to the pointer at the press; moveTo subtracts it so that
    // the widget does not jump to the pointer.
    QPoint dragOffset;
    // Fixed at the press, so the same edges keep moving when the pointer strays from them during
    // the drag.
    EdgeTest pressEdges;
    EdgeTest hoverEdges;
    // True while a cursor set by the helper is on the widget.
    bool pointerChanged = false;
};

// With a left of 100, a width of 200 and an edge width of 8, right is 299: x from 100 to 108 is
// the left edge and 292 to 300 the right one. Each axis is tested alone, so a corner sets two
// flags.
NcFramelessHelper::EdgeTest NcFramelessHelper::testEdges(const QRect &frame, const QPoint &global,
                                                         int edgeWidth)
{
    const int left = frame.left();
    const int top = frame.top();
    const int right = left + frame.width() - 1;
    const int bottom = top + frame.height() - 1;
    const int x = global.x();
    const int y = global.y();
    EdgeTest test;
    test.left = x >= left && x <= left + edgeWidth;
    test.right = x >= right - edgeWidth + 1 && x <= right + 1;
    test.top = y >= top && y <= top + edgeWidth;
    test.bottom = y >= bottom - edgeWidth + 1 && y <= bottom + 1;
    return test;
}

NcFramelessHelper::NcFramelessHelper(QObject *parent) : QObject(parent) {}

// The widgets outlive the helper here, so each gets its filter removed and its tracking and hover
// switched off, whatever they were before the watch.
NcFramelessHelper::~NcFramelessHelper()
{
    for (Record *record : qAsConst(m_records)) {
        disconnect(record->destroyedConnection);
        record->widget->removeEventFilter(this);
        record->widget->setMouseTracking(false);
        record->widget->setAttribute(Qt::WA_Hover, false);
        delete record->rubberBand;
        delete record;
    }
}

void NcFramelessHelper::watchWidget(QWidget *widget)
{
    // A second watch of the same widget would replace its record in the hash and leak the first
    // one.
    if (!widget || m_records.contains(widget)) {
        return;
    }
    auto *record = new Record;
    record->widget = widget;
    // A widget destroyed before the helper takes its record with it, so the
    // helper never touches a deleted widget.
    record->destroyedConnection =
        connect(widget, &QObject::destroyed, this, &NcFramelessHelper::forget);
    m_records.insert(widget, record);
    // Without tracking, moves arrive only while a button is held, and the resize pointer could not
    // follow plain hovering.
    widget->setMouseTracking(true);
    widget->setAttribute(Qt::WA_Hover, true);
    if (m_moveOutline || m_resizeOutline) {
        record->rubberBand = new QRubberBand(QRubberBand::Rectangle);
    }
    widget->installEventFilter(this);
}

void NcFramelessHelper::unwatchWidget(QWidget *widget)
{
    // take() gives null for a widget that is not watched, which makes the call do nothing.
    Record *record = m_records.take(widget);
    if (!record) {
        return;
    }
    disconnect(record->destroyedConnection);
    widget->removeEventFilter(this);
    widget->setMouseTracking(false);
    widget->setAttribute(Qt::WA_Hover, false);
    delete record->rubberBand;
    delete record;
}

bool NcFramelessHelper::isWatching(const QWidget *widget) const
{
    return m_records.contains(widget);
}

// Runs while the widget is being destroyed, so the pointer serves only as a key and the filter and
// attributes are left alone.
void NcFramelessHelper::forget(QObject *widget)
{
    Record *record = m_records.take(widget);
    if (record) {
        delete record->rubberBand;
        delete record;
    }
}

void NcFramelessHelper::setMoveEnabled(bool enabled)
{
    m_moveEnabled = enabled;
}

bool NcFramelessHelper::isMoveEnabled() const
{
    return m_moveEnabled;
}

void NcFramelessHelper::setResizeEnabled(bool enabled)
{
    m_resizeEnabled = enabled;
}

bool NcFramelessHelper::isResizeEnabled() const
{
    return m_resizeEnabled;
}

void NcFramelessHelper::setMoveOutline(bool outline)
{
    m_moveOutline = outline;
    syncRubberBands();
}

bool NcFramelessHelper::moveOutline() const
{
    return m_moveOutline;
}

void NcFramelessHelper::setResizeOutline(bool outline)
{
    m_resizeOutline = outline;
    syncRubberBands();
}

bool NcFramelessHelper::resizeOutline() const
{
    return m_resizeOutline;
}

QRubberBand *NcFramelessHelper::rubberBand(const QWidget *widget) const
{
    const Record *record = m_records.value(widget);
    return record ? record->rubberBand : nullptr;
}

void NcFramelessHelper::setEdgeWidth(int width)
{
    if (width >= 0) {
        s_edgeWidth = width;
    }
}

int NcFramelessHelper::edgeWidth()
{
    return s_edgeWidth;
}

// Brings every record in line with the switches. A band removed in the middle of a drag leaves
// moveTo and resizeTo working on the widget itself.
void NcFramelessHelper::syncRubberBands()
{
    const bool wanted = m_moveOutline || m_resizeOutline;
    for (Record *record : qAsConst(m_records)) {
        if (wanted && !record->rubberBand) {
            record->rubberBand = new QRubberBand(QRubberBand::Rectangle);
        } else if (!wanted && record->rubberBand) {
            delete record->rubberBand;
            record->rubberBand = nullptr;
        }
    }
}

void NcFramelessHelper::restorePointer(Record &record)
{
    // unsetCursor would also drop a cursor set by other code, so it runs only after the helper has
    // set one.
    if (record.pointerChanged) {
        record.widget->unsetCursor();
        record.pointerChanged = false;
    }
}

void NcFramelessHelper::updatePointer(Record &record, const QPoint &global)
{
    QWidget *widget = record.widget;
    // A widget that fills the screen offers no resizing pointer.
    if (widget->isFullScreen() || widget->isMaximized()) {
        restorePointer(record);
        return;
    }
    record.hoverEdges = testEdges(widget->frameGeometry(), global, s_edgeWidth);
    const EdgeTest &edges = record.hoverEdges;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Corners come first, because a corner also satisfies the tests for its two sides.
    if (edges.topLeft() || edges.bottomRight()) {
        shape = Qt::SizeFDiagCursor;
    } else if (edges.topRight() || edges.bottomLeft()) {
        shape = Qt::SizeBDiagCursor;
    } else if (edges.left || edges.right) {
        shape = Qt::SizeHorCursor;
    } else if (edges.top || edges.bottom) {
        shape = Qt::SizeVerCursor;
    } else {
        restorePointer(record);
        return;
    }
    widget->setCursor(shape);
    record.pointerChanged = true;
}

void NcFramelessHelper::moveTo(Record &record, const QPoint &global)
{
    // A frame at (100, 100) pressed at (130, 110) has the offset (30, 10); with the pointer at
    // (200, 150) it goes to (170, 140).
    const QPoint target = global - record.dragOffset;
    if (m_moveOutline && record.rubberBand) {
        record.rubberBand->move(target);
    } else {
        record.widget->move(target);
    }
}

void NcFramelessHelper::resizeTo(Record &record, const QPoint &global)
{
    QWidget *widget = record.widget;
    const bool onBand = m_resizeOutline && record.rubberBand;
    // The band is a frameless tool-tip window: its geometry is its frame.
    const QRect start = onBand ? record.rubberBand->geometry() : widget->frameGeometry();
    QRect rect = start;
    const EdgeTest &edges = record.pressEdges;
    // Only the pressed edges move to the pointer; the opposite ones stay. Corners are tested
    // before single sides, which would otherwise take them and move one edge only.
    if (edges.topLeft()) {
        rect.setTopLeft(global);
    } else if (edges.bottomLeft()) {
        rect.setBottomLeft(global);
    } else if (edges.topRight()) {
        rect.setTopRight(global);
    } else if (edges.bottomRight()) {
        rect.setBottomRight(global);
    } else if (edges.left) {
        rect.setLeft(global.x());
    } else if (edges.right) {
        rect.setRight(global.x());
    } else if (edges.top) {
        rect.setTop(global.y());
    } else if (edges.bottom) {
        rect.setBottom(global.y());
    }
    // The pointer has passed the opposite edge: this step is dropped and the last rectangle stays.
    if (rect.right() < rect.left() || rect.bottom() < rect.top()) {
        return;
    }
    // The edge that moved goes back to where this step began, not to the exact minimum. With a
    // minimum of 200 and edges at 100 and 319, a right edge dragged to 280 would leave 181, so it
    // returns to 319. Height is handled separately and can still change.
    if (rect.width() < widget->minimumWidth()) {
        if (rect.left() != start.left()) {
            rect.setLeft(start.left());
        } else {
            rect.setRight(start.right());
        }
    }
    if (rect.height() < widget->minimumHeight()) {
        if (rect.top() != start.top()) {
            rect.setTop(start.top());
        } else {
            rect.setBottom(start.bottom());
        }
    }
    if (onBand) {
        record.rubberBand->setGeometry(rect);
    } else {
        widget->setGeometry(rect);
    }
}

bool NcFramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    Record *record = m_records.value(watched);
    if (!record) {
        return QObject::eventFilter(watched, event);
    }
    QWidget *widget = record->widget;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        record->pressed = true;
        record->pressEdges = testEdges(widget->frameGeometry(), mouse->globalPos(), s_edgeWidth);
        record->dragOffset = mouse->globalPos() - widget->frameGeometry().topLeft();
        const bool onEdge = record->pressEdges.onEdge();
        // The band starts on the widget's frame, so a release without a move leaves the geometry
        // as it was.
        if (record->rubberBand && ((onEdge && m_resizeOutline) || (!onEdge && m_moveOutline))) {
            record->rubberBand->setGeometry(widget->frameGeometry());
            record->rubberBand->show();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
            break;
        }
        record->pressed = false;
        record->pressEdges = EdgeTest();
        // Only a visible band belongs to the current drag; a hidden one may hold an old rectangle.
        if (record->rubberBand && record->rubberBand->isVisible()) {
            record->rubberBand->hide();
            widget->setGeometry(record->rubberBand->geometry());
        }
        break;
    }
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
        if (record->pressed) {
            // With resizing disabled, a press on an edge falls through to moving the widget.
            if (m_resizeEnabled && record->pressEdges.onEdge()) {
                resizeTo(*record, global);
            } else if (m_moveEnabled) {
                moveTo(*record, global);
            }
        } else if (m_resizeEnabled) {
            updatePointer(*record, global);
        }
        break;
    }
    case QEvent::HoverMove:
        if (m_resizeEnabled) {
            // Hover positions are relative to the widget, while the edge test works in global
            // coordinates.
            updatePointer(*record, widget->mapToGlobal(static_cast<QHoverEvent *>(event)->pos()));
        }
        break;
    case QEvent::Leave:
        // A leave during a press keeps the resize pointer. The press is cleared either way, so
        // later moves count as hovering until the next press.
        if (!record->pressed) {
            restorePointer(*record);
        }
        record->pressed = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
