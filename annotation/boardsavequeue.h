#pragma once

#include "annotation/boardsave.h"

#include <QTimer>

#include <functional>

// The board saves a person asked for, one for each request and one at a
// time: a save waits a moment after its request (the owner's toolbars leave
// the screen first, and the X server needs that long to repaint beneath
// them), and the next waits until the person has answered the last one's
// dialog. `saved` runs after each save (written, cancelled or not asked).
class BoardSaveQueue
{
public:
    BoardSaveQueue(QWidget *owner, std::function<void()> saved);

    // One more save.
    void request();
    // The names the last save proposed.
    const BoardSave::Names &names() const { return m_names; }

private:
    void runNext();

    QWidget *m_owner;
    std::function<void()> m_saved;
    QTimer m_delay;
    int m_pending = 0;
    bool m_saving = false; // a save's dialog is open
    BoardSave::Names m_names;
};
