#pragma once

#include "tests/support/xtestclient.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>

class QAccessibleInterface;
class QWidget;
class QWindow;

// A keyboard-only user's hands on the private X server: keys typed through
// XTest, so that the server and the window manager route them as they route
// a person's, and the control that has the focus read from the accessible
// tree as a screen reader reads it. A key counts as pressed only once the
// window it was meant for took it from the server: a key that the server
// hands to another window (its focus elsewhere, a grab) fails the walk.
// GUI thread only; DISPLAY names the server.
class KeyboardWalk : public QObject
{
public:
    KeyboardWalk();
    ~KeyboardWalk() override;

    XTestClient &x() { return m_x; }
    bool isOpen() const { return m_x.isOpen(); }

    // The control of `top` that holds the keyboard focus (null when none of
    // its controls does, `top` not active included) and its name.
    static QAccessibleInterface *focused(QWidget *top);
    static QString focusedName(QWidget *top);
    // The window that has the keyboard on the server: its number and name.
    unsigned long serverFocusWindow() const;
    // Whether the server shows the top-level window (mapped, and its
    // parents): a manager's minimise takes it off the screen.
    bool isViewable(QWidget *top) const;
    std::string serverFocus() const;
    // Qt counts `top` active and the server gives it the keys.
    bool holdsKeyboard(QWidget *top) const;

    // Brings `top` to the keyboard as a person does: asked for; where the
    // window manager turns the request down, a click of the real pointer on
    // a spot of it that presses nothing; where the server gave it the keys
    // while Qt still counted another window active, a click on `other` and
    // one back. False, with what holds the keyboard, when none of it works.
    bool activate(QWidget *top, QWidget *other = nullptr);

    // The key (with the modifiers held, in order) typed on the server; true
    // once a window of `target`'s (any of this program's when null) took it.
    bool tap(unsigned long keysym, QWidget *target = nullptr) { return chord({}, keysym, target); }
    bool chord(std::initializer_list<unsigned long> modifiers, unsigned long keysym,
               QWidget *target = nullptr);
    // Tab (Shift+Tab when `back`) typed on `top`; true once the focus moved
    // on from where it was.
    bool tab(QWidget *top, bool back = false);
    // Tab (or back) until the control of that name has the focus in `top`;
    // false, with the names met, when a whole round never reaches it.
    bool tabTo(QWidget *top, const QString &name, bool back = false);
    // The focus reaches the control of that name in `top`.
    bool focusLandsOn(QWidget *top, const QString &name, int timeoutMs = 15000);

    // A point of `top` whose click reaches no control: no widget there up
    // to the window takes the focus (every control the keys reach does) or
    // is a button. Clear of the edges and their rounded corners; a null
    // point when there is none.
    static QPoint neutralSpot(QWidget *top);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    XTestClient m_x;
    // The key code awaited, the window it is meant for, whether that one
    // took it and which others did.
    quint32 m_awaited = 0;
    const QWindow *m_wanted = nullptr;
    bool m_taken = false;
    QStringList m_others;
};
