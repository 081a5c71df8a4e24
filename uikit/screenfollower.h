#pragma once

#include <QHash>
#include <QObject>
#include <QSize>

class QWidget;

// Keeps each of the program's windows laid out as it was when it moves onto
// a screen of another scale (QT_SCREEN_SCALE_FACTORS gives each screen its
// own). Qt keeps a window's pixels across such a move, so a window taken from
// a screen of scale 1 onto one of scale 2 was laid out at half its size, and
// the other way one twice its size ran off the screen: the window is given
// back its own size in the new screen's pixels, and kept inside that screen.
// Maximised, full-screen and minimised windows and pop-ups are the manager's
// or Qt's to size. One for the application; GUI thread.
class ScreenFollower : public QObject
{
    Q_OBJECT
public:
    // Follows every window of the application from now on.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScreenFollower(QObject *parent);
    // What a window was laid out at, and at which device-pixel ratio.
    // The size before the last change is kept to tell Qt's reading of old
    // pixels at a new scale from a size of the window's own.
    struct Layout {
        QSize size;
        QSize before;
        qreal ratio = 0;
        bool refitting = false;
    };
    void refit(QWidget *window);

    QHash<QWidget *, Layout> m_layouts;
};
