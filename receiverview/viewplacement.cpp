/*
 * Finds the best place for a window by trying each area in turn. An area that already contains the
 * wanted rectangle ends the search at once; otherwise the largest scale wins, then the shortest
 * move of the centre, and a full tie keeps the earlier area.
 */
#include "receiverview/viewplacement.h"

#include <QtGlobal>

#include <cmath>

namespace
{
// The wanted rectangle at `size` (about the same centre), moved the least so
// that it lies inside the area (the area holds the size).
QRect movedInto(const QRect &wanted, const QSize &size, const QRect &area)
{
    int x = wanted.x() + (wanted.width() - size.width()) / 2;
    int y = wanted.y() + (wanted.height() - size.height()) / 2;
    // QRect::right() is left + width - 1, hence the + 1: in an area spanning 0 to 99, a width of
    // 40 allows x up to 60.
    x = qBound(area.left(), x, area.right() + 1 - size.width());
    y = qBound(area.top(), y, area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

double distance(const QPoint &a, const QPoint &b)
{
    return std::hypot(double(a.x() - b.x()), double(a.y() - b.y()));
}
} // namespace

QRect placeViewInAreas(const QRect &wanted, const QSize &minimum, const QVector<QRect> &areas)
{
    if (wanted.isEmpty()) {
        return wanted;
    }
    QRect best;
    double bestScale = 0;
    double bestMove = 0;
    for (const QRect &area : areas) {
        if (area.isEmpty()) {
            continue;
        }
        if (area.contains(wanted)) {
            return wanted;
        }
        // Wanted 400 x 800 in an area of 300 x 400 gives min(0.75, 0.5) = 0.5, so 200 x 400.
        const double scale = qMin(1.0, qMin(double(area.width()) / wanted.width(),
                                            double(area.height()) / wanted.height()));
        const QSize size(int(wanted.width() * scale), int(wanted.height() * scale));
        if (size.width() < minimum.width() || size.height() < minimum.height()) {
            continue;
        }
        const QRect placed = movedInto(wanted, size, area);
        const double move = distance(placed.center(), wanted.center());
        if (best.isNull() || scale > bestScale || (scale == bestScale && move < bestMove)) {
            best = placed;
            bestScale = scale;
            bestMove = move;
        }
    }
    return best.isNull() ? wanted : best;
}
