#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

// Counts the times the widget it filters is shown, and where `clock` runs,
// when it first showed.
class ShowCounter : public QObject
{
public:
    int shows = 0;
    QElapsedTimer clock;
    // The clock's reading at the first show; -1 before one.
    qint64 firstShowMs = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            ++shows;
            if (firstShowMs < 0 && clock.isValid()) {
                firstShowMs = clock.elapsed();
            }
        }
        return false;
    }
};
