#include "mainwindow/castkeyboard.h"

#include "platform/windowfront.h"
#include "platform/windowgeometry.h"

#include <QEvent>
#include <QTimer>

#include <utility>

namespace
{
constexpr int kStepMs = 50;
// Long enough for a loaded manager to minimise; where none runs nothing
// ever minimises, and the keyboard is handed over after it.
constexpr int kMaxSteps = 60;
} // namespace

CastKeyboard::CastKeyboard(QWidget *mainWindow, QWidget *castingBar,
                           std::function<void()> pageFocus)
    : QObject(mainWindow), m_main(mainWindow), m_bar(castingBar), m_pageFocus(std::move(pageFocus)),
      m_wait(new QTimer(this))
{
    m_wait->setInterval(kStepMs);
    connect(m_wait, &QTimer::timeout, this, &CastKeyboard::step);
    mainWindow->installEventFilter(this);
    if (castingBar) {
        castingBar->installEventFilter(this);
    }
}

bool CastKeyboard::mayMoveFocus()
{
    if (m_main && m_main->isMinimized()) {
        m_pageFocusPending = true;
        return false;
    }
    return true;
}

void CastKeyboard::castStarted(HWND castWindow)
{
    handOverWhenHidden(castWindow != 0 ? Target::CastWindow : Target::None, castWindow);
}

void CastKeyboard::clientHidesWindow()
{
    // Only where the person was in the client: a pause by a hotkey, typed
    // in another program, leaves the keyboard there.
    if (m_main && m_main->isActiveWindow()) {
        handOverWhenHidden(Target::Bar, 0);
    }
}

void CastKeyboard::castEnded()
{
    m_wait->stop();
    m_target = Target::None;
}

void CastKeyboard::handOverWhenHidden(Target target, HWND castWindow)
{
    m_target = target;
    m_castWindow = castWindow;
    m_steps = 0;
    if (target == Target::None) {
        m_wait->stop();
    } else {
        m_wait->start();
    }
}

void CastKeyboard::step()
{
    const bool hidden = !m_main || !WindowGeometry::isWindowShown(HWND(m_main->internalWinId()));
    if (!hidden && ++m_steps < kMaxSteps) {
        return;
    }
    m_wait->stop();
    const Target target = std::exchange(m_target, Target::None);
    if (target == Target::CastWindow) {
        activateWindow(m_castWindow);
    } else if (target == Target::Bar && hidden && m_bar && m_bar->isVisible()) {
        // A manager that minimises nothing (a tiling one) leaves the window
        // on screen, the keyboard in it: the person is in the client still.
        giveWindowKeyboard(m_bar->winId());
    }
}

bool CastKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the bar's body (its items and handle keep theirs): the
    // person asks for the bar, and the client hands it the keyboard.
    if (watched == m_bar && event->type() == QEvent::MouseButtonPress) {
        giveWindowKeyboard(m_bar->winId());
        return false;
    }
    if (watched == m_main && m_pageFocusPending &&
        (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) &&
        !m_main->isMinimized()) {
        m_pageFocusPending = false;
        QTimer::singleShot(0, m_main, [pageFocus = m_pageFocus] { pageFocus(); });
    }
    return false;
}
