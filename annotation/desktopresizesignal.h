#pragma once

#include <QObject>

class QScreen;

// The desktop's resized signal of the annotation toolbars: emitted with the
// primary screen's number (its index among the application's screens) each
// time the primary screen's geometry changes; it follows whichever screen is
// the primary one. One object per process, created on first use after the
// application object and never destroyed. GUI thread only.
class DesktopResizeSignal : public QObject
{
    Q_OBJECT
public:
    static DesktopResizeSignal *instance();

signals:
    void resized(int screen);

private:
    DesktopResizeSignal();
    void followPrimaryScreen(QScreen *screen);

    QMetaObject::Connection m_geometryConnection;
};
