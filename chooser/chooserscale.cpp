/*
 * Divides the primary screen's size by the design size for its orientation: 2560 x 1440 gives
 * 1.333 for both factors, an empty screen rectangle leaves them at 1.
 */
#include "chooser/chooserscale.h"

#include "core/screenmetrics.h"

ChooserScale ChooserScale::current()
{
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    ChooserScale scale;
    if (screen.isEmpty()) {
        return scale;
    }
    const bool portrait = screen.width() < screen.height();
    scale.width = static_cast<float>(screen.width()) / (portrait ? 1080.0f : 1920.0f);
    scale.height = static_cast<float>(screen.height()) / (portrait ? 1920.0f : 1080.0f);
    return scale;
}
