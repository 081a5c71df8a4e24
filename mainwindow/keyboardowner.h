#pragma once

#include "platform/windowhandle.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

class QTimer;

// Where the keyboard goes, and whether the main window is shown, minimised
// or hidden to the tray, decided in one place for every step of the client.
// Nothing else moves the keyboard or minimises and restores the main window:
// the steps call this, and it decides from a record of where the person is
// (the window that holds the keyboard now, and the last window of another
// program the person used, as the window manager tells it):
// - a cast goes live: the main window is minimised (where it shows). The
//   cast window gets the keyboard, unless the receiver asked for the cast
//   while the person works in another program; for the screen, the program
//   the person used before the client gets it back (the casting bar where
//   there is none), unless the person works in another program already.
//   One who goes to another program while the manager minimises keeps the
//   keyboard there.
// - a session the client sets up again moves nothing: the main window goes
//   back to how it was before the loss (minimised again, unless the person
//   went into it meanwhile), the keyboard stays where it is.
// - a pause: the main window is minimised; where the person was in it, the
//   casting bar gets the keyboard (the person stays in the client). A resume
//   while the bar has it gives it back to where it went before the pause.
// - a stop the person asked for, the bar's Source and every "show me the
//   window" (the tray, another start of the client) bring the main window
//   back with the keyboard; a stop or a failure that came from the receiver
//   brings it back without taking the keyboard from another program.
// - a question (any other window of the client that opens with the
//   keyboard) takes it as it opens; once the last one has closed, the
//   keyboard goes back to where it was before the first opened, and a
//   minimised main window that a manager brought up with it is minimised
//   again.
// - hidden to the tray or minimised by the person, the main window hands
//   the keyboard to the program used before it.
// The keyboard is handed over once the manager has taken a minimised main
// window off the screen (it hands the keyboard on itself as it does), at
// once where the manager minimises nothing (a tiling one), and no focus
// moves inside a window that is going away: its page takes the focus once
// it is back. GUI thread only.
class KeyboardOwner : public QObject
{
    Q_OBJECT
public:
    // Who asked for the cast that is being started.
    enum class CastRoad {
        Person,   // a button, the hotkey, a launch word, an invitation accepted
        Receiver, // the receiver's own request, an invitation the setting accepts
        Restart,  // the client sets a lost session up again
    };
    // Who ended a cast: the person (the bar, the page, the hotkey) or the
    // receiver (its stop, a failure).
    enum class StopRoad { Person, Receiver };

    // `pageFocus` puts the focus on the shown page's first control.
    KeyboardOwner(QWidget *mainWindow, QWidget *castingBar, std::function<void()> pageFocus);
    ~KeyboardOwner() override;

    // Whether the main window may move its focus now: not while minimised.
    // When not, the page's focus follows once the window is shown again.
    bool mayMoveFocus();

    // The next cast to start is asked for by `road` (every start that no
    // call names counts as the person's).
    void castAsked(CastRoad road);
    // A cast starts: it takes the road asked for last.
    void castStarted();
    // The window to be cast is brought forward (a manager may hand it the
    // keyboard as it does), unless the client sets the cast up again or the
    // receiver asked for it while the person works in another program: the
    // screen stays theirs then.
    void bringCastWindowForward(HWND castWindow);
    // Its first frame went out; `castWindow` is the window cast, 0 for a
    // screen.
    void castLive(HWND castWindow);
    // The cast pauses; true when the casting bar takes the keyboard.
    bool castPaused();
    void castResumed();
    // The cast failed or the receiver ended it; the main window comes back.
    void castFailed();
    void castStopped(StopRoad road);
    // The cast ended: nothing planned is handed over any more.
    void castEnded();

    // The main window back on screen with the keyboard, as the person asked.
    void bringBack();
    // The main window back on screen, the keyboard left where it is.
    void showWithoutKeyboard();
    void hideToTray();
    // Hidden while another window of the client stands in for it (the
    // update offer), which has the keyboard.
    void hideWhileAsked();
    void minimise();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Where { Client, Elsewhere, Nowhere };
    struct Target {
        enum Kind { None, Window, Bar, Main } kind = None;
        quintptr window = 0;
    };

    Where where() const;
    quintptr holder() const;
    bool isOurs(quintptr window) const;
    Target lastOtherOr(Target::Kind fallback) const;
    void noteActiveWindow(quintptr window);
    void minimiseMain();
    void keepMainBelowWhileCasting();
    void leaveAboveLayer(quintptr active);
    void unminimiseMain();
    void handOver(Target target);
    void step();
    void perform(bool mainHidden);
    void checkKept();
    void refuseKeyboard(bool refuse);
    void refuseStep();
    void questionShown(QWidget *question);
    void questionHidden(QWidget *question);
    void giveBackAfterQuestions();
    bool isQuestion(const QWidget *window) const;

    QPointer<QWidget> m_main;
    QPointer<QWidget> m_bar;
    std::function<void()> m_pageFocus;
    QTimer *m_wait = nullptr;
    QTimer *m_kept = nullptr;
    // While the main window, shown without the keyboard, refuses it.
    QTimer *m_refuse = nullptr;
    int m_refusing = 0;
    // Until the keyboard goes back after the last question closed.
    QTimer *m_giveBack = nullptr;
    Target m_plan;
    int m_steps = 0;
    bool m_pageFocusPending = false;
    CastRoad m_asked = CastRoad::Person;
    CastRoad m_road = CastRoad::Person;
    // The last window of another program that the person used.
    quintptr m_lastOther = 0;
    // Whether the failure's bring-back found the main window minimised and
    // left the keyboard with another program: the session set up again puts
    // it back, unless the person went into it since.
    bool m_minimiseAfterRestart = false;
    // Whether the main window left the above layer for the cast (it stays
    // on screen where the manager minimises nothing).
    bool m_mainBelow = false;
    // Until another window is the manager's active one.
    bool m_belowPending = false;
    // The questions on screen, where the keyboard was before the first, and
    // whether the main window was minimised then (a manager may bring it up
    // with a question over it).
    QVector<QPointer<QWidget>> m_questions;
    Target m_beforeQuestions;
    bool m_minimisedBeforeQuestions = false;
    // Looks taken, after the last question closed, for the manager to hand
    // the keyboard back to the main window itself.
    int m_giveBackLooks = 0;
};
