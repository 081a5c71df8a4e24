/*
 * Re-emits the geometry changes of whichever screen is primary, moving one stored connection along
 * when the primary screen changes.
 */
#include "annotation/desktopresizesignal.h"

#include <QGuiApplication>
#include <QScreen>

DesktopResizeSignal *DesktopResizeSignal::instance()
{
    static DesktopResizeSignal *const signal = new DesktopResizeSignal;
    return signal;
}

DesktopResizeSignal::DesktopResizeSignal()
{
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this,
            &DesktopResizeSignal::followPrimaryScreen);
    followPrimaryScreen(QGuiApplication::primaryScreen());
}

void DesktopResizeSignal::followPrimaryScreen(QScreen *screen)
{
    // Without this a former primary screen would go on emitting resized.
    disconnect(m_geometryConnection);
    if (!screen) {
        return;
    }
    m_geometryConnection = connect(screen, &QScreen::geometryChanged, this, [this, screen] {
        // Looked up at each change, as the list of screens may have changed.
        emit resized(QGuiApplication::screens().indexOf(screen));
    });
}
