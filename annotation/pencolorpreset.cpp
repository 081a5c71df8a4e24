/*
 * Looks up a pen colour by id and an id by colour in one fixed array, whose order is the id.
 */
#include "annotation/pencolorpreset.h"

namespace
{
const QRgb kPresets[PenColorPreset::kCount] = {
    qRgb(255, 255, 255), qRgb(18, 68, 235), qRgb(255, 254, 0),  qRgb(81, 225, 10),
    qRgb(0, 0, 0),       qRgb(255, 0, 0),   qRgb(21, 245, 250), qRgb(235, 30, 235),
};
} // namespace

namespace PenColorPreset
{

QColor color(int id)
{
    if (id < 0 || id >= kCount) {
        return QColor();
    }
    return QColor::fromRgba(kPresets[id]);
}

int indexOf(const QColor &color)
{
    // An invalid QColor's rgba() reads as opaque black and would otherwise match id 4.
    if (!color.isValid()) {
        return -1;
    }
    const QRgb rgba = color.rgba();
    for (int id = 0; id < kCount; ++id) {
        if (kPresets[id] == rgba) {
            return id;
        }
    }
    return -1;
}

} // namespace PenColorPreset
