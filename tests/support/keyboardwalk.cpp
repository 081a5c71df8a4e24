/*
 * Types keys on the X server and confirms each one by watching the application's own events.
 * chord() notes the key code and the window it is meant for, types the key and waits, while
 * eventFilter() sees the press arrive and records who took it. The tab methods build on that and
 * on the accessible tree, which names the focused control. Call activate() before a walk, since
 * keys go wherever the server's focus is. chord(), activate(), tabTo() and focusLandsOn() report a
 * test failure themselves before they return false.
 */
#include "tests/support/keyboardwalk.h"

#include "tests/support/waituntil.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status
#undef KeyPress

namespace
{
// Long enough for a loaded machine to hand a typed key over; a key that
// went elsewhere never comes.
constexpr int kKeyTakenMs = 5000;
// The most Tabs that tabTo() types before it gives up; a window with a longer tab chain needs a
// larger value.
constexpr int kRound = 40;
} // namespace

// On the application, the filter sees events before their receivers do. The QApplication must
// therefore exist before this object and outlive it.
KeyboardWalk::KeyboardWalk()
{
    qApp->installEventFilter(this);
}

KeyboardWalk::~KeyboardWalk()
{
    qApp->removeEventFilter(this);
}

QAccessibleInterface *KeyboardWalk::focused(QWidget *top)
{
    QAccessibleInterface *face = top ? QAccessible::queryAccessibleInterface(top) : nullptr;
    QAccessibleInterface *child = face ? face->focusChild() : nullptr;
    return child && child->state().focused ? child : nullptr;
}

QString KeyboardWalk::focusedName(QWidget *top)
{
    QAccessibleInterface *face = focused(top);
    return face ? face->text(QAccessible::Name) : QString();
}

unsigned long KeyboardWalk::serverFocusWindow() const
{
    if (!m_x.display()) {
        return 0;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_x.display(), &focus, &revert);
    return focus;
}

bool KeyboardWalk::isViewable(QWidget *top) const
{
    XWindowAttributes attributes{};
    return m_x.display() && XGetWindowAttributes(m_x.display(), top->winId(), &attributes) &&
           attributes.map_state == IsViewable;
}

std::string KeyboardWalk::serverFocus() const
{
    const unsigned long focus = serverFocusWindow();
    std::string text = std::to_string(focus);
    char *name = nullptr;
    // 0 (no focus) and 1 (the focus follows the pointer) are not windows, and asking the server
    // for their name would raise an X error.
    if (focus > 1 && XFetchName(m_x.display(), focus, &name) && name) {
        text += std::string(" \"") + name + '"';
        XFree(name);
    }
    return text;
}

bool KeyboardWalk::holdsKeyboard(QWidget *top) const
{
    return top->isActiveWindow() && serverFocusWindow() == top->winId();
}

// Goes from the plain request to ever more clicks and stops as soon as Qt and the server agree
// that the window has the keyboard. Without a neutral spot the clicks are left out, and only the
// waiting remains.
bool KeyboardWalk::activate(QWidget *top, QWidget *other)
{
    top->raise();
    top->activateWindow();
    const auto holds = [this, top] { return holdsKeyboard(top); };
    if (waitUntil(holds, 3000)) {
        return true;
    }
    const QPoint spot = neutralSpot(top);
    const auto clickAt = [this](const QPoint &at) {
        m_x.moveTo(at.x(), at.y());
        m_x.click(1);
    };
    if (!spot.isNull()) {
        clickAt(top->mapToGlobal(spot));
    }
    if (waitUntil(holds, 3000)) {
        return true;
    }
    // The server may give the window the keyboard while Qt still counts
    // another window active (the server's focus did not move, so Qt was
    // told nothing): a click on the other window and one on this again, as
    // a person does, move the keyboard there anew.
    if (!spot.isNull() && other) {
        clickAt(other->mapToGlobal(other->rect().center()));
        waitUntil([other] { return other->isActiveWindow(); }, 3000);
        clickAt(top->mapToGlobal(spot));
    }
    if (!waitUntil(holds)) {
        QWidget *activeNow = QApplication::activeWindow();
        ADD_FAILURE() << "the window " << top->objectName().toStdString()
                      << " does not take the keyboard, not even by a click at " << spot.x() << ","
                      << spot.y() << "; active: "
                      << (activeNow ? activeNow->windowTitle().toStdString() : "none")
                      << "; the server's focus: " << serverFocus()
                      << "; the window: " << top->winId();
        return false;
    }
    return true;
}

bool KeyboardWalk::chord(std::initializer_list<unsigned long> modifiers, unsigned long keysym,
                         QWidget *target)
{
    if (!m_x.isOpen()) {
        ADD_FAILURE() << "no connection to the X server for the keys";
        return false;
    }
    // Compared only: a key may close the window it was meant for.
    m_wanted = target ? target->window()->windowHandle() : nullptr;
    m_taken = false;
    m_others.clear();
    // Set before the key is typed, so that the filter already knows the code when the event comes
    // in; the zero after the wait makes it ignore later presses.
    m_awaited = m_x.code(keysym);
    m_x.chord(modifiers, keysym);
    const bool taken = waitUntil([this] { return m_taken; }, kKeyTakenMs);
    m_awaited = 0;
    if (!taken) {
        const char *key = XKeysymToString(keysym);
        ADD_FAILURE() << "the key " << (key ? key : "?") << " did not reach "
                      << (target ? target->window()->objectName().toStdString()
                                 : std::string("any window of the program"))
                      << "; the server's focus: " << serverFocus() << "; taken by "
                      << (m_others.isEmpty() ? QStringLiteral("none of the program's windows")
                                             : m_others.join(QStringLiteral(", ")))
                             .toStdString();
    }
    return taken;
}

// The focused widget and the accessible name are both noted before the key is typed: the name
// shows a move between items inside one widget, the widget a move between two controls of the same
// name. False without a failure from chord() means that the key arrived but the focus stayed put
// for 3 s.
bool KeyboardWalk::tab(QWidget *top, bool back)
{
    QWidget *before = QApplication::focusWidget();
    const QString was = focusedName(top);
    const bool typed = back ? chord({XK_Shift_L}, XK_Tab, top) : chord({}, XK_Tab, top);
    return typed &&
           waitUntil(
               [&] { return QApplication::focusWidget() != before || focusedName(top) != was; },
               3000);
}

bool KeyboardWalk::tabTo(QWidget *top, const QString &name, bool back)
{
    QStringList met;
    for (int i = 0; i < kRound; ++i) {
        const QString now = focusedName(top);
        if (now == name) {
            return true;
        }
        met << now;
        if (!tab(top, back)) {
            break;
        }
    }
    // The loop looks before each Tab, so where the 40th one led is seen only here.
    if (focusedName(top) == name) {
        return true;
    }
    ADD_FAILURE() << "Tab never reached \"" << name.toStdString() << "\" in "
                  << met.join(QStringLiteral(" > ")).toStdString();
    return false;
}

bool KeyboardWalk::focusLandsOn(QWidget *top, const QString &name, int timeoutMs)
{
    if (!waitUntil([&] { return focusedName(top) == name; }, timeoutMs)) {
        ADD_FAILURE() << "the focus is on \"" << focusedName(top).toStdString() << "\", not on \""
                      << name.toStdString() << '"';
        return false;
    }
    return true;
}

QPoint KeyboardWalk::neutralSpot(QWidget *top)
{
    // Scans from the top left, 12 pixels apart across and 6 down. A window of 100 by 40 is tried
    // at x 24 to 72 and y 6 to 24; one at most 48 wide or 18 high offers no point. The scan never
    // yields (0, 0), so a null point can stand for "none".
    for (int y = 6; y < top->height() - 12; y += 6) {
        for (int x = 24; x < top->width() - 24; x += 12) {
            bool control = false;
            // Climbs the parents because a label inside a button takes no focus itself, yet a
            // click on it can travel up and press the button.
            for (QWidget *w = top->childAt(x, y); w && w != top; w = w->parentWidget()) {
                if (w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton *>(w)) {
                    control = true;
                    break;
                }
            }
            if (!control) {
                return QPoint(x, y);
            }
        }
    }
    return QPoint();
}

bool KeyboardWalk::eventFilter(QObject *watched, QEvent *event)
{
    // Only windows count as receivers: Qt hands a key to the window first and then to a widget
    // inside it, and that second event says nothing about where the server sent the key.
    if (m_awaited != 0 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->nativeScanCode() == m_awaited) {
        if (auto *window = qobject_cast<QWindow *>(watched)) {
            if (!m_wanted || window == m_wanted) {
                m_taken = true;
            } else {
                m_others << QStringLiteral("%1 (%2)").arg(window->title()).arg(window->winId());
            }
        }
    }
    // The press goes on to its receiver, so the program still reacts to it.
    return false;
}
