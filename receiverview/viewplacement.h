#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

// Where a receiver view's free window goes when its owner names the areas
// of the screen that leave its own controls uncovered (global coordinates):
// the wanted rectangle itself when it lies inside one of them; otherwise
// the wanted rectangle moved the least into the area that holds it
// whole, or, when none does, shrunk (keeping its shape) into the area that
// gives the largest window, moved the least. A window smaller than
// `minimum` in either side is no answer; with no answer, or no areas, the
// wanted rectangle stands.
QRect placeViewInAreas(const QRect &wanted, const QSize &minimum, const QVector<QRect> &areas);
