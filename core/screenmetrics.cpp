#include "core/screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <mutex>

namespace
{
std::mutex s_mutex;
QRect s_override;
} // namespace

namespace ScreenMetrics
{

QRect primaryScreenGeometry()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_override.isEmpty()) {
            return s_override;
        }
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        return screen->geometry();
    }
    return QRect();
}

int screenMaxSide()
{
    const QRect geometry = primaryScreenGeometry();
    return qMax(geometry.width(), geometry.height());
}

void setOverride(const QRect &geometry)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_override = geometry;
}

void clearOverride()
{
    setOverride(QRect());
}

} // namespace ScreenMetrics
