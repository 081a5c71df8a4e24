#pragma once

#include "platform/windowhandle.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

// Where the keyboard goes while the client casts, all in one place:
// - a cast's start gives it to what is cast: the window of a window cast;
//   for a screen cast the window manager hands it back to the program that
//   had it before (the casting bar, which it never hands the keyboard,
//   cannot take it);
// - when the client hides its own window while the person works in it
//   (Pause Sharing minimises it), the casting bar gets it, so that the person
//   stays in the client (where the manager minimises nothing, the window
//   stays, and the keyboard with it);
// - a press on the casting bar where it has no item gives it the keyboard
//   (the manager never does), so that it is reached as any window is;
// - no focus moves inside a window that is going away: a page that shows in
//   a minimised window is given its first control once the window is back.
// The keyboard is handed over once the manager has taken the main window off
// the screen (the manager hands it on itself as it does), or after a bounded
// wait where no manager ever does. GUI thread only.
class CastKeyboard : public QObject
{
    Q_OBJECT
public:
    // `pageFocus` puts the focus on the shown page's first control.
    CastKeyboard(QWidget *mainWindow, QWidget *castingBar, std::function<void()> pageFocus);

    // Whether the main window may move its focus now: not while minimised.
    // When not, the page's focus follows once the window is shown again.
    bool mayMoveFocus();
    // The cast has started and minimised the main window; `castWindow` is
    // the window being cast, 0 for the screen.
    void castStarted(HWND castWindow);
    // Called before the client minimises its own window on the person's act.
    void clientHidesWindow();
    // The cast ended: nothing planned is handed over any more.
    void castEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Target { None, CastWindow, Bar };
    void handOverWhenHidden(Target target, HWND castWindow);
    void step();

    QPointer<QWidget> m_main;
    QPointer<QWidget> m_bar;
    std::function<void()> m_pageFocus;
    QTimer *m_wait = nullptr;
    Target m_target = Target::None;
    HWND m_castWindow = 0;
    int m_steps = 0;
    bool m_pageFocusPending = false;
};
