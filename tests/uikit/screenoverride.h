#pragma once

#include "core/screenmetrics.h"

#include <QRect>
#include <QVector>

// Puts fixed screens in place of the offscreen platform's 800x600 one for the
// life of the object (index 0 is the primary).
class ScreenOverride
{
public:
    ScreenOverride(int width, int height) : ScreenOverride(QVector<QRect>{{0, 0, width, height}}) {}
    explicit ScreenOverride(const QVector<QRect> &screens)
    {
        ScreenMetrics::setScreensOverride(screens);
    }
    ~ScreenOverride() { ScreenMetrics::clearOverride(); }
    ScreenOverride(const ScreenOverride &) = delete;
    ScreenOverride &operator=(const ScreenOverride &) = delete;
};
