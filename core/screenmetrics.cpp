#include "core/screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <mutex>

namespace
{
constexpr double kDesignWidthLandscape = 1920.0;
constexpr double kDesignWidthPortrait = 1080.0;

std::mutex s_mutex;
QVector<QRect> s_override;

QVector<QRect> overrideScreens()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_override;
}

QVector<QRect> currentScreens()
{
    QVector<QRect> screens = overrideScreens();
    if (!screens.isEmpty()) {
        return screens;
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return screens;
    }
    screens.append(primary->geometry());
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        if (screen != primary) {
            screens.append(screen->geometry());
        }
    }
    return screens;
}

double designWidth(const QRect &primary)
{
    return primary.width() < primary.height() ? kDesignWidthPortrait : kDesignWidthLandscape;
}

} // namespace

namespace ScreenMetrics
{

QRect primaryScreenGeometry()
{
    const QVector<QRect> screens = overrideScreens();
    if (!screens.isEmpty()) {
        return screens.first();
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

double uiScaleFactor()
{
    const QRect primary = primaryScreenGeometry();
    return primary.width() / designWidth(primary);
}

double uiScaled(double designPixels)
{
    const QRect primary = primaryScreenGeometry();
    return designPixels * primary.width() / designWidth(primary);
}

int screenCount()
{
    return currentScreens().size();
}

QRect screenGeometry(int index)
{
    const QVector<QRect> screens = currentScreens();
    if (index >= 0 && index < screens.size()) {
        return screens.at(index);
    }
    return screens.isEmpty() ? QRect() : screens.first();
}

int screenNumber(const QWidget *widget)
{
    if (!widget) {
        return 0;
    }
    QRect frame = widget->frameGeometry();
    if (!widget->isWindow()) {
        frame.moveTopLeft(widget->mapToGlobal(QPoint(0, 0)));
    }
    const QPoint middle = frame.center();
    const QVector<QRect> screens = currentScreens();
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(middle)) {
            return i;
        }
    }
    return 0;
}

void setOverride(const QRect &geometry)
{
    setScreensOverride({geometry});
}

void setScreensOverride(const QVector<QRect> &screens)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (screens.isEmpty() || screens.first().isEmpty()) {
        s_override.clear();
    } else {
        s_override = screens;
    }
}

void clearOverride()
{
    setScreensOverride({});
}

} // namespace ScreenMetrics
