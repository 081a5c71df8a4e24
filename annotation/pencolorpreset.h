#pragma once

#include <QColor>

// The eight annotation pen colours, in button order: white, blue, yellow,
// green, black, red, light blue, purple. The pen style toolbar's colour
// buttons, the pen images of the board and desktop toolbars and the overlay's
// canvas all follow this one table.
namespace PenColorPreset
{
constexpr int kCount = 8;

// The preset `id` (0 to 7) at alpha 255; an invalid colour for any other id.
QColor color(int id);
// The id of the preset that equals `color`, alpha included (so only opaque
// colours match); -1 when none does.
int indexOf(const QColor &color);
} // namespace PenColorPreset
