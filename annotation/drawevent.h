#pragma once

#include <QColor>
#include <QMetaType>
#include <QPoint>

// One pointer event of a drawing source, in canvas pixels. The type codes:
enum DrawEventType : qint32 {
    DrawPress = 0,
    DrawRelease = 1,
    DrawMove = 2,
    EraserPress = 3,
    EraserRelease = 4,
    EraserMove = 5,
};

struct DrawEvent {
    // Not one of the codes, so a default event does nothing when dispatched.
    qint32 type = -1;
    QPoint pos;
};

// A source's pen. A default pen has an invalid colour.
struct DrawPen {
    QColor color;
    qint32 width = 0; // pixels
};

Q_DECLARE_METATYPE(DrawEvent)
Q_DECLARE_METATYPE(DrawPen)
