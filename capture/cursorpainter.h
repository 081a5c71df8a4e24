#pragma once

#include <QPoint>

#include <cstdint>

struct CursorImage;

// Draws a pointer image into a B, G, R, x frame of width x height (stride
// width * 4) with the image's top-left corner at topLeft, clipped by the
// frame. Colour images are alpha-blended; monochrome ones apply their AND
// mask, then their XOR mask.
namespace CursorPainter
{
void draw(uint8_t *frame, int width, int height, const CursorImage &image, const QPoint &topLeft);
}
